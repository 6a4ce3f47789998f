// The report's lines on the bridge itself: its version, its own path, and
// the application bundle it belongs to (or why none was found), with the
// executable the bundle names where the bridge starts that one itself.
#pragma once

#include <optional>
#include <string>

#include "check/check_line.h"
#include "core/config.h"

namespace bridge {

CheckLine version_line();
// `executable_path` is the bridge's own path as the platform gives it.
CheckLine executable_line(const std::optional<std::string>& executable_path);
CheckReport bundle_lines(const BridgeConfig& config, const std::optional<std::string>& executable_path);

}  // namespace bridge
