// Is an instance of the application already running for this profile? The
// answer comes from the application's "SingletonLock" link in the profile
// directory (its target ends in "-" and the process id), the process table,
// and, when the bridge knows its bundle, the path of that process's
// executable. Reads only the file system and the process table; any thread
// may call it at any time.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>


namespace bridge {

inline constexpr const char* kSingletonLockName = "SingletonLock";

// `app_bundle`, when known, must hold the running process's executable.
bool app_instance_running(const std::string& profile_dir, const std::optional<std::string>& app_bundle);

// The process id at the end of a lock link's target: the text after its last
// "-" (the whole text when there is none), as a strict signed 32-bit decimal
// with an optional "+"; nothing when it does not parse or is below 1.
std::optional<pid_t> pid_from_lock_target(std::string_view target);

}  // namespace bridge
