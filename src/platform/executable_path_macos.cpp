/*
 * macOS lookups of executable paths: this process's through dyld, sized by a first call that
 * reports the room needed, and another process's through libproc into a fixed 4096-byte buffer;
 * both cut the result at its first NUL.
 */
#ifdef __APPLE__

#include <libproc.h>
#include <mach-o/dyld.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/executable_path.h"

namespace bridge {

std::optional<std::string> current_executable_path() {
  // The first call fails and reports the size the path needs.
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  // A size of zero leaves nothing to allocate, so no path is returned.
  if (size == 0) return std::nullopt;
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::nullopt;
  // Cut at the first NUL, so the terminator and any unused room drop out of the string.
  buffer.resize(::strnlen(buffer.data(), buffer.size()));
  return buffer;
}

std::optional<std::string> process_executable_path(pid_t pid) {
  char buffer[4096] = {};
  const int length = ::proc_pidpath(pid, buffer, sizeof buffer);
  // A length of zero or less is libproc's failure, so no path is returned.
  if (length <= 0) return std::nullopt;
  return std::string(buffer, ::strnlen(buffer, sizeof buffer));
}

}  // namespace bridge

#endif  // __APPLE__
