// DiagnosticsLog: the log a user turns on to find out why the bridge does not
// do what they expect. Off unless VANTELO_MCP_LOG names a file (appended to)
// or is "stderr"; off, it writes nothing anywhere and costs one test per
// event.
//
// One line per event: a UTC timestamp with milliseconds, the process id,
// then the event's text. Callers write what happened (methods, ids, how a
// request was served, sizes, times, error texts), never message contents or
// the token. A file that grows past kRotateBytes is renamed with ".1" (one
// older file is kept) and started afresh. A log that cannot be opened or
// written is silently dropped: it can never disturb the bridge.
//
// Thread rules: `write` may be called from any thread; each line is one
// write under the log's own lock (taken under no other lock).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace bridge {

class DiagnosticsLog {
 public:
  static constexpr std::uint64_t kRotateBytes = 10 << 20;

  // The log that `setting` (the value of VANTELO_MCP_LOG) asks for: off when
  // unset or empty, standard error for "stderr", else the file at that path.
  explicit DiagnosticsLog(const std::optional<std::string>& setting);
  DiagnosticsLog(const DiagnosticsLog&) = delete;
  DiagnosticsLog& operator=(const DiagnosticsLog&) = delete;

  // Whether anything is written; callers test it before they build a line.
  bool enabled() const { return enabled_; }
  // Writes one line for `event` (which holds no line break).
  void write(std::string_view event);

 private:
  void open_file();
  void rotate();

  bool enabled_ = false;
  std::mutex mutex_;
  std::string path_;         // empty for standard error
  UniqueFd file_;            // guarded by mutex_; the log file when path_ is set
  std::uint64_t size_ = 0;   // guarded by mutex_: the file's size as written
};

// "2026-12-13T00:12:34.567Z": the current time for a log line.
std::string log_timestamp();

}  // namespace bridge
