// ActivityLog: an optional file to which the stand-in appends one line per
// notable event (a request served, a tool call cancelled, start and stop), so
// that a person or a test can see what the application did while its
// standard streams lead nowhere. Safe to use from any thread: each line is
// one append.
#pragma once

#include <string>
#include <string_view>

namespace bridge::standin {

class ActivityLog {
 public:
  // No file when `path` is empty: every write is then dropped.
  explicit ActivityLog(std::string path) : path_(std::move(path)) {}

  // Appends "[stand-in PID] " + `line` + a line feed. Failures are ignored.
  void write(std::string_view line) const;

 private:
  std::string path_;
};

}  // namespace bridge::standin
