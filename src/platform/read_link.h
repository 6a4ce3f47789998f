// Reading the target of a symbolic link, whatever its length (POSIX).
#pragma once

#include <optional>
#include <string>

namespace bridge {

// The link's own target, without following it; nothing when the entry is
// missing, is not a link, cannot be read, or the path holds a NUL byte.
std::optional<std::string> read_link(const std::string& path);

}  // namespace bridge
