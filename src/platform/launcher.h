// Starting the application bundle in the background.
#pragma once

#include <string>

namespace bridge {

// Starts the application in `bundle` without waiting for it (macOS:
// "/usr/bin/open -g BUNDLE"; Linux: the bundle's CFBundleExecutable under
// Contents/MacOS, in a new session). Its environment is the bridge's without
// the token (child_environment.h). No shell is involved; failures are
// ignored; the started process is reaped when it ends.
void start_application(const std::string& bundle);

}  // namespace bridge
