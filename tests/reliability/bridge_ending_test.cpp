// The end-to-end fixture itself: a bridge that dies in the middle of a test
// (a crash, or a sanitizer stopping it) must fail that test even when the
// test never looks at the bridge again, and the sanitizer settings of the
// test run must reach the bridge so that a report stops it at once.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "e2e/bridge_fixture.h"
#include "support/process_stats.h"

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
  const auto environment = environment_of(bridge->pid());
  if (!environment) GTEST_SKIP() << "the system does not show a process's environment";
  EXPECT_NE(std::find(environment->begin(), environment->end(), expected), environment->end());
}

}  // namespace
}  // namespace bridge::testing
