// ChildProcess: a program started with exactly the arguments and environment
// given, its standard input, output and error each on a pipe, inherited or
// closed. The owner writes to `input()`, reads `output()` and `errors()`
// (with a LineReader, say), closes them when it likes, and waits for the
// exit with or without a bound. A child still running when its owner goes
// is killed and reaped (unless released to code that reaps it), so no test,
// demo or benchmark leaves one behind.
//
//   ChildProcess child({.arguments = {path}, .environment = entries});
//   if (!child.started()) ...
//   write_all(child.input().get(), "line\n");
//   auto status = child.wait_exit(std::chrono::seconds(20));
//
// One owner thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.h"

namespace bridge::harness {

// What one of the child's standard descriptors is.
enum class Stream {
  Pipe,     // a pipe to or from this process
  Inherit,  // this process's own
  Closed,   // no descriptor at all
};

struct ChildOptions {
  std::vector<std::string> arguments{};    // the program's path first
  std::vector<std::string> environment{};  // "NAME=value" entries, nothing else
  std::string working_directory{};        // empty: this process's
  Stream input = Stream::Pipe;
  Stream output = Stream::Pipe;
  Stream errors = Stream::Inherit;
  // Starts the child with no signal blocked, whatever this process blocks
  // (a program that waits for its stop signals blocks them).
  bool unblock_signals = false;
};

// How a child ended: its exit code, or the signal that ended it.
struct ExitStatus {
  std::optional<int> code;  // nothing when a signal ended it
  int signal = 0;
  bool succeeded() const { return code == 0; }
};

class ChildProcess {
 public:
  explicit ChildProcess(const ChildOptions& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Whether its exit has been seen (by a wait or at a kill).
  bool reaped() const { return reaped_; }
  pid_t pid() const { return pid_; }

  // The ends of its pipes in this process; empty where not piped or closed.
  UniqueFd& input() { return input_; }
  UniqueFd& output() { return output_; }
  UniqueFd& errors() { return errors_; }

  // Waits for the exit; nothing when `timeout` passes first (the child runs
  // on) or it was never started.
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout);
  // Waits for the exit without bound.
  std::optional<ExitStatus> wait_exit();
  // Sends `signal`; false when it cannot be sent.
  bool send_signal(int signal) const;
  // Kills a child still running and reaps it.
  void kill_and_reap();
  // Hands the child over to code that reaps it itself: it is then neither
  // waited for nor killed here. Its id, or -1 when none was started.
  pid_t release();

 private:
  std::optional<ExitStatus> record_exit(int status);

  pid_t pid_ = -1;
  bool reaped_ = false;
  UniqueFd input_;
  UniqueFd output_;
  UniqueFd errors_;
};

}  // namespace bridge::harness
