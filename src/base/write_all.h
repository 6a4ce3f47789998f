// write_all: all of a text to a descriptor, continuing after short writes and
// signals. Any thread.
#pragma once

#include <string_view>

namespace bridge {

// False on the first real failure (or a write that makes no progress).
bool write_all(int fd, std::string_view bytes);

}  // namespace bridge
