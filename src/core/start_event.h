// start_event: the diagnostics log's first line, the settings in force: the
// version, the endpoint, whether the token is well formed (never the token),
// the profile directory, the application bundle, the launch timeout and the
// limits. Pure function; any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/config.h"

namespace bridge {

std::string start_event(const BridgeConfig& config, std::string_view version);

}  // namespace bridge
