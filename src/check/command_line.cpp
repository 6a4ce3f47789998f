/*
 * Handles the options a person may give the bridge. run_command_line_option looks only at the
 * first argument and matches it exactly: "--check" runs the report, "--version" and "--help" print
 * their text. Any other first argument, or none, gives nothing and the caller runs the bridge as
 * usual. For the two printing options the exit status reports only whether standard output took
 * the text.
 */
#include "check/command_line.h"

#include <string_view>

#include "check/check_report.h"
#include "check/standard_output.h"
#include "check/version.h"

namespace bridge {
namespace {

// The defaults in this text are written out by hand and are not taken from kDefaultMaxInFlight or
// the other constants, so a changed default needs this text changed too.
constexpr std::string_view kUsage = R"(mcp-bridge lets an MCP client use the tools of Vantelo VIP. The client starts
it without arguments and speaks JSON-RPC over its standard input and output,
one message per line; the bridge carries each message to the application's MCP
endpoint and the replies back, and starts the application when it is needed.

Usage:
  mcp-bridge             run for an MCP client (how clients start it)
  mcp-bridge --check     check the settings and the application and print a
                         report; exit status 0 when all is well, 1 otherwise
  mcp-bridge --version   print the version
  mcp-bridge --help      print this text

Settings, read from the environment (the client's configuration sets them):
  VANTELO_MCP_ENDPOINT         http://127.0.0.1:PORT/mcp or http://localhost:PORT/mcp,
                               as shown in Vantelo VIP's MCP settings
  VANTELO_MCP_AUTHORIZATION    "Bearer " followed by the 64 hexadecimal digits of
                               the token shown there
  VANTELO_MCP_PROFILE_DIR      the application's profile directory (default:
                               $HOME/Library/Application Support/Vantelo VIP)
  VANTELO_MCP_LAUNCH_TIMEOUT   seconds to wait for the application after starting
                               it (default 90)
  VANTELO_MCP_MAX_IN_FLIGHT    requests worked on at once (default 1024)
  VANTELO_MCP_MAX_MESSAGE_MIB  the largest message, in MiB (default 256)
  VANTELO_MCP_LOG              a diagnostics log: a file path (appended to) or
                               "stderr"; one line per event, never the token
                               or message contents (default: no log)

Run the bridge that lies inside Vantelo VIP.app/Contents/MacOS/: that is how it
finds the application to start.
)";

}  // namespace

std::string version_text() { return "mcp-bridge " + std::string(bridge_version()) + "\n"; }

std::string usage_text() { return std::string(kUsage); }

// The null test covers an argv whose second entry is missing even though argc counts it. A near
// match such as "--check=1" is not an option, so the bridge runs.
std::optional<int> run_command_line_option(int argc, const char* const* argv) {
  if (argc < 2 || argv[1] == nullptr) return std::nullopt;
  const std::string_view option = argv[1];
  if (option == "--check") return run_check();
  if (option == "--version") return print_to_standard_output(version_text()) ? 0 : 1;
  if (option == "--help") return print_to_standard_output(usage_text()) ? 0 : 1;
  return std::nullopt;
}

}  // namespace bridge
