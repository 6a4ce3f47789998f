#include "app/activity_log.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/unique_fd.h"

namespace bridge::standin {

void ActivityLog::write(std::string_view line) const {
  if (path_.empty()) return;
  const UniqueFd file(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600));
  // Non-blocking, so that a log that is a pipe nobody reads (or a full one)
  // drops the line instead of stopping the stand-in.
  if (!file) return;
  // One write call per line: O_APPEND keeps lines of concurrent writers whole.
  const std::string text = "[stand-in " + std::to_string(::getpid()) + "] " + std::string(line) + "\n";
  [[maybe_unused]] const auto written = ::write(file.get(), text.data(), text.size());
}

}  // namespace bridge::standin
