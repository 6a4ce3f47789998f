/*
 * Checks the test for a running application instance. The test reads the SingletonLock symbolic
 * link in the profile directory and takes the process id after the last dash of its target. When a
 * bundle is configured, that process's executable must also lie inside the bundle. Live ids come
 * from real child processes, and a dead id comes from a child that was forked and reaped.
 */
#include "lifecycle/instance.h"

#include "core/config.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "harness/child_process.h"
#include "harness/environment.h"
#include "harness/temp_dir.h"


namespace bridge {
namespace {

namespace fs = std::filesystem;

// Passes the configured profile directory and optional bundle to the check.
bool running(const BridgeConfig& config) { return app_instance_running(config.profile_dir, config.app_bundle); }
using harness::TempDir;

struct PidCase {
  const char* target;
  std::optional<pid_t> expected;
};

// An optional plus sign and leading zeros are accepted. Empty text, trailing spaces, letters, zero
// and values above 2147483647 are rejected. host--5 gives 5 because only the text after the last
// dash is read, and a target with no dash is read whole.
TEST(PidFromLockTarget, ReadsTheTextAfterTheLastDash) {
  const PidCase cases[] = {
      {"host-1234", 1234},     {"1234", 1234},         {"my-host-name-1234", 1234}, {"host-+1234", 1234},
      {"host-001234", 1234},   {"host-", std::nullopt}, {"host-1234 ", std::nullopt}, {"host-12a4", std::nullopt},
      {"host-0", std::nullopt}, {"host-+", std::nullopt}, {"host-2147483648", std::nullopt},
      {"host-2147483647", 2147483647}, {"host--5", 5},   {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(pid_from_lock_target(c.target), c.expected);
  }
}

// A child process that lives until the test ends it (killed as it goes).
class LiveChild {
 public:
  // The argument 1000 keeps a copy of sleep alive far longer than the test, which ends it when the
  // child is destroyed.
  explicit LiveChild(const std::string& program)
      : child_({.arguments = {program, "1000"},
                .environment = harness::inherited_environment_without(""),
                .input = harness::Stream::Inherit,
                .output = harness::Stream::Inherit}) {}
  // Gives -1 when the child did not start, which the tests' ASSERT_GT catches.
  pid_t pid() const { return child_.started() ? child_.pid() : -1; }

 private:
  harness::ChildProcess child_;
};

// The child exits at once and is reaped, so the returned id belonged to a process that no longer
// exists.
pid_t dead_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

class InstanceTest : public ::testing::Test {
 protected:
  // The link target is only text and need not exist; the first test's made-up host name shows
  // this.
  void lock_to(const std::string& target) {
    fs::remove(profile_.file("SingletonLock"));
    fs::create_symlink(target, profile_.file("SingletonLock"));
  }
  BridgeConfig config(std::optional<std::string> bundle = std::nullopt) {
    BridgeConfig c;
    c.profile_dir = profile_.path();
    c.app_bundle = std::move(bundle);
    return c;
  }
  harness::TempDir profile_;
};

TEST_F(InstanceTest, LiveProcessWithoutBundleIsRunning) {
  LiveChild child("/bin/sleep");
  ASSERT_GT(child.pid(), 0);
  lock_to("some-host-" + std::to_string(child.pid()));
  EXPECT_TRUE(running(config()));
}

// Three cases count as not running: no marker, a marker naming a reaped process, and a regular
// file holding this test's own live id. The last shows the marker has to be a link.
TEST_F(InstanceTest, MissingOrUnusableMarkerMeansNotRunning) {
  EXPECT_FALSE(running(config()));
  lock_to("host-" + std::to_string(dead_pid()));
  EXPECT_FALSE(running(config()));
  fs::remove(profile_.file("SingletonLock"));
  harness::write_file(profile_.file("SingletonLock"), "host-" + std::to_string(::getpid()));
  EXPECT_FALSE(running(config())) << "a regular file is not the marker";
}

// The copied sleep runs from inside X.app. A sibling whose name is a prefix, an unrelated bundle
// and a path below the executable must all fail, so the match is by whole path components.
TEST_F(InstanceTest, ExecutableMustLieInsideTheBundle) {
  harness::TempDir apps;
  const std::string bundle = apps.file("X.app");
  fs::create_directories(bundle + "/Contents/MacOS");
  fs::copy_file("/bin/sleep", bundle + "/Contents/MacOS/X");
  LiveChild child(bundle + "/Contents/MacOS/X");
  ASSERT_GT(child.pid(), 0);
  lock_to("host-" + std::to_string(child.pid()));

  EXPECT_TRUE(running(config(bundle)));
  EXPECT_FALSE(running(config(apps.file("X.ap"))));
  EXPECT_FALSE(running(config(apps.file("Other.app"))));
  EXPECT_FALSE(running(config(bundle + "/Contents/MacOS/X/deeper")));
}

}  // namespace
}  // namespace bridge
