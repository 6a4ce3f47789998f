#include "platform/read_link.h"

#include <unistd.h>

namespace bridge {

std::optional<std::string> read_link(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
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

}  // namespace bridge
