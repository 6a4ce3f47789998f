// run_to_end: a program run to its end, as a person runs it in a terminal:
// a little standard input, then everything it writes and its exit status.
// The run is bounded: a program that does not end in time is killed. For
// the bridge's command-line options ("--check", "--version", "--help").
// Plain function; any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "harness/child_process.h"
#include "harness/deadline.h"

namespace bridge::harness {

struct FinishedRun {
  bool started = false;
  // False when the program had not closed its output or exited by the
  // limit (it was then killed).
  bool in_time = false;
  std::optional<ExitStatus> exit;  // nothing when not started or not in time
  std::string output;
  std::string errors;  // only when `errors` is Stream::Pipe
};

// Reads `output` and `errors` (an empty one counts as ended) into the two
// texts until both have ended, closing each as it ends; false when
// `deadline` passes first.
[[nodiscard]] bool read_until_both_end(UniqueFd& output, UniqueFd& errors, std::string& output_text,
                                       std::string& errors_text, const Deadline& deadline);

// Starts the program of `options` (its input and output always on pipes),
// writes `input` and closes its input, and collects what it writes until it
// exits or `limit` passes.
FinishedRun run_to_end(ChildOptions options, std::string_view input, std::chrono::milliseconds limit);

}  // namespace bridge::harness
