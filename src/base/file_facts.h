// What the file system says of a path: whether it is a regular file (links
// followed), and the path with every link and "." or ".." resolved.
// Plain functions; any thread.
#pragma once

#include <string>

namespace bridge {

bool is_regular_file(const std::string& path);
// `path` itself when it cannot be resolved (it does not exist, say).
std::string resolved_path(const std::string& path);

}  // namespace bridge
