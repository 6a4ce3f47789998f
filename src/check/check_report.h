// `mcp-bridge --check`: a report for a person on everything the bridge
// depends on, one line per item (see check_line.h), built by one small
// function per item and printed separately. It reads the same environment
// as the bridge, starts nothing, writes nothing, and sends the application
// one "ping" at most, so it is safe to run beside a running bridge.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "check/check_line.h"
#include "core/config.h"

namespace bridge {

// The report for `environment` and the bridge's own path; the language line
// reads the process's environment, like the messages do.
CheckReport check_report(const EnvironmentLookup& environment, const std::optional<std::string>& executable_path,
                         std::time_t now);

// Prints the report for this process to standard output; the exit status:
// 0 when no line reports a problem (the settings are well formed and the
// application answered the ping), 1 otherwise.
int run_check();

}  // namespace bridge
