#ifndef __APPLE__

#include <unistd.h>

#include <string>

#include "platform/executable_path.h"

namespace bridge {
namespace {

// The target of a symbolic link, whatever its length.
std::optional<std::string> read_link(const std::string& path) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return std::nullopt;
    // readlink truncates silently; a full buffer may mean a longer target.
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::optional<std::string> current_executable_path() { return read_link("/proc/self/exe"); }

std::optional<std::string> process_executable_path(pid_t pid) {
  return read_link("/proc/" + std::to_string(pid) + "/exe");
}

}  // namespace bridge

#endif  // !__APPLE__
