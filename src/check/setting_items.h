// The report's lines on the settings, one per environment variable, each
// named by the variable: unset, well formed, or malformed and why. The
// token's line tells its length and whether it is well formed, never any of
// its characters.
#pragma once

#include "check/check_line.h"
#include "core/config.h"

namespace bridge {

CheckLine endpoint_setting_line(const EnvironmentLookup& environment);
CheckLine authorization_setting_line(const EnvironmentLookup& environment);
// `config` is the configuration loaded from the same environment.
CheckLine profile_setting_line(const EnvironmentLookup& environment, const BridgeConfig& config);
CheckLine launch_timeout_setting_line(const EnvironmentLookup& environment, const BridgeConfig& config);
CheckLine max_in_flight_setting_line(const EnvironmentLookup& environment, const BridgeConfig& config);
CheckLine max_message_setting_line(const EnvironmentLookup& environment, const BridgeConfig& config);
CheckLine log_setting_line(const EnvironmentLookup& environment);

}  // namespace bridge
