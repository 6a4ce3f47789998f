// The temporary files of cache stores: "mcp-bridge-cache.<pid>.tmp" in the
// profile directory, one name per process, so that bridges sharing the
// directory never write the same temporary file. A bridge killed in the
// middle of a store leaves its file behind; stores clear away those of
// processes that no longer run. Plain functions; the tools cache calls them
// under `cache_lock`.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace bridge {

// "mcp-bridge-cache.<pid>.tmp", the pid in unsigned decimal.
std::string temporary_file_name(pid_t pid);

// The process id in a temporary file's name: nothing unless the name is
// exactly "mcp-bridge-cache.", a decimal number from 1 to the largest pid_t
// without sign or leading zero, and ".tmp".
std::optional<pid_t> temporary_file_pid(std::string_view name);

// Removes from `directory` (the current directory when empty) every
// temporary file whose process is not running (kill(pid, 0) fails with
// ESRCH). Other names and `own_pid`'s are never touched; a symbolic link
// under such a name is removed itself, never what it points to. Failures
// are silent.
void remove_stale_temporary_files(const std::string& directory, pid_t own_pid);

}  // namespace bridge
