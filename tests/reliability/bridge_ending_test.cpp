// The end-to-end fixture itself: a bridge that dies in the middle of a test
// (a crash, or a sanitizer stopping it) must fail that test even when the
// test never looks at the bridge again, and the sanitizer settings of the
// test run must reach the bridge so that a report stops it at once.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/bridge_fixture.h"

namespace bridge::testing {
namespace {

TEST_F(EndToEndTest, ABridgeThatDiesFailsTheTest) {
  ClosedPort down;
  const auto environment = environment_for(down.port());
  EXPECT_NONFATAL_FAILURE(
      {
        BridgeProcess bridge(environment);
        ::kill(bridge.pid(), SIGABRT);
      },
      "the bridge was ended by signal");
}

TEST_F(EndToEndTest, SanitizerSettingsReachTheBridge) {
  ClosedPort down;
  ::setenv("UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1", 0);
  const std::string expected = std::string("UBSAN_OPTIONS=") + std::getenv("UBSAN_OPTIONS");
  auto bridge = start_bridge(down.port());
  // Once it answers, the bridge's environment is in place (the spawn may
  // return while the new program is still being set up).
  ASSERT_TRUE(bridge->sync());
  std::ifstream file("/proc/" + std::to_string(bridge->pid()) + "/environ", std::ios::binary);
  if (!file) GTEST_SKIP() << "no /proc on this system";
  const std::string environ_bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(environ_bytes.find(expected + '\0'), std::string::npos);
}

}  // namespace
}  // namespace bridge::testing
