// Starting the application bundle in the background.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace bridge {

// Starts the application in `bundle` without waiting for it (macOS:
// "/usr/bin/open -g BUNDLE"; Linux: the bundle's CFBundleExecutable under
// Contents/MacOS, in a new session). The started program's standard streams
// are on /dev/null and its environment is the bridge's without the token
// (child_environment.h). On Linux the application gets `open_file_limit`, when
// given, as its soft limit on open descriptors; on macOS the system launcher
// starts it with limits of its own, and "/usr/bin/open" keeps the bridge's
// (a spawn there cannot set limits). No shell is involved; failures are
// ignored; the started process is reaped when it ends.
void start_application(const std::string& bundle, std::optional<std::uint64_t> open_file_limit);

}  // namespace bridge
