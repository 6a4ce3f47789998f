// The bridge's command-line options through the real binary: "--version"
// and "--help" print and exit with 0; any other argument leaves the bridge
// running for a client as without arguments.
#include <gtest/gtest.h>

#include <regex>

#include "check/version.h"
#include "support/bridge_process.h"
#include "support/finished_process.h"

namespace bridge::testing {
namespace {

const std::map<std::string, std::string> kEnvironment = {{"LANG", "C"}};

TEST(CommandLine, VersionIsTheBuildsProjectVersion) {
  const FinishedProcess run = run_to_end({MCP_BRIDGE_BINARY, "--version"}, kEnvironment);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "mcp-bridge " + std::string(bridge_version()) + "\n");
  EXPECT_TRUE(std::regex_match(run.output, std::regex("mcp-bridge [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << run.output;
  EXPECT_EQ(run.errors, "");
}

TEST(CommandLine, HelpNamesTheOptionsAndEverySetting) {
  const FinishedProcess run = run_to_end({MCP_BRIDGE_BINARY, "--help"}, kEnvironment);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.errors, "");
  for (const char* text : {"without arguments", "--check", "--version", "--help", "VANTELO_MCP_ENDPOINT",
                           "VANTELO_MCP_AUTHORIZATION", "VANTELO_MCP_PROFILE_DIR", "VANTELO_MCP_LAUNCH_TIMEOUT",
                           "VANTELO_MCP_MAX_IN_FLIGHT", "VANTELO_MCP_MAX_MESSAGE_MIB"}) {
    EXPECT_NE(run.output.find(text), std::string::npos) << text;
  }
}

TEST(CommandLine, OtherArgumentsLeaveTheBridgeRunningForAClient) {
  // Only the first argument names an option.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{MCP_BRIDGE_BINARY, "--verbose"},
        std::vector<std::string>{MCP_BRIDGE_BINARY, "stdio", "--version"},
        std::vector<std::string>{MCP_BRIDGE_BINARY, "--CHECK"}}) {
    SCOPED_TRACE(arguments[1]);
    const FinishedProcess run = run_to_end(arguments, kEnvironment, "x\n[]\n");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, std::string(kParseErrorReply) + "\n" + kInvalidRequestReply + "\n");
  }
}

}  // namespace
}  // namespace bridge::testing
