// The install rules, run from this very build folder into a temporary
// prefix. `cmake --install --component bridge` gives bin/mcp-bridge and
// nothing else, and the installed bridge runs there: it reports the
// project's version and answers a request. Installing every component adds
// the stand-in, the demo client and the demo bundle, where the demo client
// looks for it, laid out so that the bundle's bridge knows its bundle.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "demo/bundle_location.h"
#include "support/bridge_process.h"
#include "support/finished_process.h"
#include "support/loopback_ports.h"
#include "support/shell_command.h"
#include "harness/temp_dir.h"

#if !defined(BRIDGE_BUILD_DIR) || !defined(BRIDGE_CMAKE_COMMAND) || !defined(BRIDGE_PROJECT_VERSION)
#error "BRIDGE_BUILD_DIR, BRIDGE_CMAKE_COMMAND and BRIDGE_PROJECT_VERSION must describe this build"
#endif
#if !defined(DEMO_BUNDLE_NAME) || !defined(DEMO_INSTALLED_BUNDLE)
#error "DEMO_BUNDLE_NAME and DEMO_INSTALLED_BUNDLE must say where the demo bundle is installed"
#endif

namespace bridge::testing {
namespace {

namespace fs = std::filesystem;

const std::string kToken = "Bearer " + std::string(64, 'e');

class InstallTest : public ::testing::Test {
 protected:
  // `cmake --install` of this build folder into the prefix; its output on failure.
  void install(const std::string& component_option) {
    const ShellResult run = run_shell(shell_quoted(BRIDGE_CMAKE_COMMAND) + " --install " +
                                      shell_quoted(BRIDGE_BUILD_DIR) + " --prefix " + shell_quoted(prefix_.path()) +
                                      " " + component_option + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
  }

  // Every file under the prefix, by its path relative to it.
  std::set<std::string> installed_files() const {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(prefix_.path())) {
      if (!entry.is_directory()) files.insert(fs::relative(entry.path(), prefix_.path()).string());
    }
    return files;
  }

  std::string installed(const std::string& relative) const { return prefix_.file(relative); }

  harness::TempDir prefix_;
};

TEST_F(InstallTest, TheBridgeComponentIsTheBridgeAloneAndItRunsFromThePrefix) {
  ASSERT_NO_FATAL_FAILURE(install("--component bridge"));
  EXPECT_EQ(installed_files(), std::set<std::string>{"bin/mcp-bridge"});
  const std::string bridge = installed("bin/mcp-bridge");

  const FinishedProcess version = run_to_end({bridge, "--version"}, {{"LANG", "C"}});
  EXPECT_EQ(version.exit_status, 0) << version.errors;
  EXPECT_EQ(version.output, "mcp-bridge " BRIDGE_PROJECT_VERSION "\n");

  // Nothing listens at the endpoint and the installed bridge is in no
  // bundle: it answers the ping itself. (Its exit status at the end of
  // input is checked when the process goes.)
  const ClosedPort port;
  const harness::TempDir profile;
  BridgeProcess client({{"VANTELO_MCP_ENDPOINT", "http://127.0.0.1:" + std::to_string(port.port()) + "/mcp"},
                        {"VANTELO_MCP_AUTHORIZATION", kToken},
                        {"VANTELO_MCP_PROFILE_DIR", profile.path()},
                        {"VANTELO_MCP_LAUNCH_TIMEOUT", "0"},
                        {"LANG", "C"}},
                       bridge);
  ASSERT_TRUE(client.send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"));
  EXPECT_EQ(client.read_line(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
}

TEST_F(InstallTest, EveryComponentAddsTheStandInTheDemoClientAndABundleItFinds) {
  ASSERT_NO_FATAL_FAILURE(install(""));
  // Where the installed demo client looks for its bundle.
  const std::string bin = installed("bin");
  const std::string bundle =
      demo::find_demo_bundle(demo::bundle_candidates(bin, DEMO_BUNDLE_NAME, DEMO_INSTALLED_BUNDLE));
  ASSERT_TRUE(bundle.starts_with(prefix_.path() + "/")) << bundle;
  const std::string bundle_dir = fs::relative(bundle, prefix_.path()).string();
  EXPECT_EQ(installed_files(), (std::set<std::string>{
                                   "bin/mcp-bridge",
                                   "bin/vantelo-standin",
                                   "bin/demo-client",
                                   bundle_dir + "/Contents/Info.plist",
                                   bundle_dir + "/Contents/MacOS/mcp-bridge",
                                   bundle_dir + "/Contents/MacOS/vantelo-standin",
                               }));

  // The bundle's bridge finds its bundle and the executable the bundle names.
  const FinishedProcess check =
      run_to_end({bundle + "/Contents/MacOS/mcp-bridge", "--check"}, {{"LANG", "C"}, {"HOME", prefix_.path()}});
  EXPECT_NE(check.output.find("[ok]       application bundle: " + bundle + "\n"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("[ok]       application executable: " + bundle + "/Contents/MacOS/vantelo-standin"),
            std::string::npos)
      << check.output;
}

}  // namespace
}  // namespace bridge::testing
