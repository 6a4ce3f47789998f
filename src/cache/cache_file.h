// File-system steps of the tools cache: reading a small file whole, creating
// a directory with its parents, and replacing a file atomically through a
// private temporary file. Each reports success or failure as a value; the
// tools cache holds `cache_lock` around every call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bridge {

// The whole content of the regular file at `path`; nothing when it is
// missing, is not a regular file (a FIFO would block) or cannot be read.
std::optional<std::string> read_whole_file(const std::string& path);

// Creates `directory` and any missing parents, like "mkdir -p" (mode 0777
// before the umask). Existing directories are fine.
bool make_directories(const std::string& directory);

// Writes `content` to `temporary` (whatever is under that name removed first,
// then created exclusively with mode 0600 and set to exactly 0600), and
// renames it onto `target` in one step. On any failure the temporary file is
// removed and `target` is left as it was.
[[nodiscard]] bool replace_file(const std::string& temporary, const std::string& target, std::string_view content);

}  // namespace bridge
