// The bridge's command-line options. An MCP client starts the bridge without
// arguments; a person may run it with "--check", "--version" or "--help" to
// learn about it. Only the first argument is looked at, and any other
// argument changes nothing: the bridge runs as usual.
#pragma once

#include <optional>
#include <string>

namespace bridge {

// Carries out the option named by the first argument and gives the exit
// status; nothing when there is no such option, and the bridge should run.
std::optional<int> run_command_line_option(int argc, const char* const* argv);

// "mcp-bridge X.Y.Z" and a line feed.
std::string version_text();
// What the bridge is, how it is started, its settings and options.
std::string usage_text();

}  // namespace bridge
