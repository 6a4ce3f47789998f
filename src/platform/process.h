// The platform calls about processes: executable paths, starting the
// application, and SIGPIPE handling. macOS and Linux implementations live
// side by side in this folder; each is compiled only on its own system.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace bridge {

// The absolute path of the running executable (macOS: _NSGetExecutablePath;
// Linux: /proc/self/exe).
std::optional<std::string> current_executable_path();

// The path of process `pid`'s executable (macOS: proc_pidpath; Linux:
// /proc/PID/exe); nothing when it cannot be read.
std::optional<std::string> process_executable_path(pid_t pid);

// Makes writes to closed pipes and sockets fail with EPIPE instead of killing
// the process. Called once at start-up; children get the default back.
void ignore_sigpipe();

// Prepares a new socket so that sending to a closed peer yields an error
// (SO_NOSIGPIPE on macOS; nothing to do on Linux, see send_flags).
void suppress_sigpipe_on_socket(int fd);
// The flags for send(): MSG_NOSIGNAL on Linux, 0 on macOS.
int send_flags();

// Starts the application bundle in the background without waiting for it
// (macOS: "/usr/bin/open -g BUNDLE"; Linux: the bundle's CFBundleExecutable
// under Contents/MacOS). Failures are ignored.
void start_application(const std::string& bundle);

// The user's preferred languages as lines of text, most preferred first
// (macOS: the output of "/usr/bin/defaults read -g AppleLanguages"; Linux:
// LANGUAGE, then LC_ALL, LC_MESSAGES or LANG). Nothing when unavailable.
std::optional<std::string> preferred_languages_text();

}  // namespace bridge
