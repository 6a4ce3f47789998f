/*
 * Writes timestamped event lines either to standard error or to a file opened for appending and
 * rotated by size. The constructor fixes the destination once. write builds each line before
 * taking mutex_, then under the lock writes it, adds the bytes written to size_ and rotates once
 * size_ passes kRotateBytes.
 */
#include "log/diagnostics_log.h"

#include "base/write_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace bridge {
namespace {

}  // namespace

std::string log_timestamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  // The millisecond part of the same instant, e.g. 1234567 ms since the epoch gives 567.
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return text;
}

DiagnosticsLog::DiagnosticsLog(const std::optional<std::string>& setting) {
  if (!setting || setting->empty()) return;
  enabled_ = true;
  if (*setting == "stderr") return;
  path_ = *setting;
  open_file();
}

void DiagnosticsLog::open_file() {
  file_.reset(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
  // size_ starts at the existing file's size, so appending to a large file still rotates on time;
  // a failed open or fstat leaves it at 0.
  struct stat info {};
  size_ = file_ && ::fstat(file_.get(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

void DiagnosticsLog::rotate() {
  file_.reset();
  ::rename(path_.c_str(), (path_ + ".1").c_str());
  open_file();
}

void DiagnosticsLog::write(std::string_view event) {
  if (!enabled_) return;
  // The line is built before locking, so the lock covers only the write itself.
  std::string line = log_timestamp();
  line += " mcp-bridge[";
  line += std::to_string(::getpid());
  line += "] ";
  line += event;
  line += '\n';
  std::lock_guard lock(mutex_);
  if (path_.empty()) {
    write_all(STDERR_FILENO, line);
    return;
  }
  // A file that never opened drops every event.
  if (!file_) return;
  // Only bytes that were written count toward rotation.
  if (write_all(file_.get(), line)) size_ += line.size();
  if (size_ > kRotateBytes) rotate();
}

}  // namespace bridge
