// Executable paths of this process and of other processes. macOS and Linux
// implementations live side by side; each compiles only on its own system.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace bridge {

// The absolute path of the running executable (macOS: _NSGetExecutablePath;
// Linux: /proc/self/exe).
std::optional<std::string> current_executable_path();

// The path of process `pid`'s executable (macOS: proc_pidpath; Linux:
// readlink of /proc/PID/exe); nothing when it cannot be read.
std::optional<std::string> process_executable_path(pid_t pid);

}  // namespace bridge
