// The surroundings the Linux launcher gives the application: a session of
// its own, default signal dispositions and nothing blocked, standard streams
// on /dev/null, no descriptor of the bridge, and the open-file limit it is
// handed. The started program waits on a gate, so the test can look at it
// in /proc while it runs.
#ifdef __linux__  // the Linux launcher, seen through /proc
#ifndef __APPLE__

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/launcher.h"
#include "base/unique_fd.h"
#include "reliability/gated_bundle.h"
#include "support/process_stats.h"

namespace bridge::testing {
namespace {

namespace fs = std::filesystem;

std::string proc_file(pid_t pid, const std::string& entry) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + entry, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The value after "NAME:" in /proc/PID/status.
std::string status_field(pid_t pid, const std::string& name) {
  std::istringstream status(proc_file(pid, "status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", name.size() + 1));
  }
  return {};
}

// The soft "Max open files" of /proc/PID/limits, as written there.
std::string soft_open_file_limit(pid_t pid) {
  std::istringstream limits(proc_file(pid, "limits"));
  for (std::string line; std::getline(limits, line);) {
    if (line.rfind("Max open files", 0) == 0) {
      std::istringstream fields(line.substr(14));
      std::string soft;
      fields >> soft;
      return soft;
    }
  }
  return {};
}

// The session id, the sixth field of /proc/PID/stat.
long session_of(pid_t pid) {
  const std::string stat = proc_file(pid, "stat");
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string state;
  long parent = 0;
  long group = 0;
  long session = 0;
  rest >> state >> parent >> group >> session;
  return session;
}

TEST(LinuxLauncherTest, StartsTheApplicationInASessionOfItsOwnWithNothingOfTheBridge) {
  GatedBundle bundle;
  // What the bridge has and the application must not get: an ignored
  // SIGPIPE, a blocked signal, a descriptor that is not close-on-exec.
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  sigset_t previous;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
  constexpr int kInheritable = 200;
  const UniqueFd null_device(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  UniqueFd inheritable(::dup2(null_device.get(), kInheritable));
  ASSERT_EQ(inheritable.get(), kInheritable);

  start_application(bundle.path(), 100);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  inheritable.reset();

  const auto app = bundle.started_by(::getpid());
  ASSERT_TRUE(app) << "the application did not start";
  EXPECT_EQ(session_of(*app), *app);
  EXPECT_EQ(status_field(*app, "SigIgn"), "0000000000000000");
  EXPECT_EQ(status_field(*app, "SigBlk"), "0000000000000000");
  for (const int fd : {0, 1, 2}) {
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(*app) + "/fd/" + std::to_string(fd)), "/dev/null") << fd;
  }
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(*app) + "/fd/" + std::to_string(kInheritable)));
  EXPECT_EQ(soft_open_file_limit(*app), "100");

  bundle.release();
  EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + std::to_string(*app)); }))
      << "the application was not reaped";
}

TEST(LinuxLauncherTest, WithoutALimitTheApplicationKeepsTheBridgesOwn) {
  GatedBundle bundle;
  start_application(bundle.path(), std::nullopt);
  const auto app = bundle.started_by(::getpid());
  ASSERT_TRUE(app);
  EXPECT_EQ(soft_open_file_limit(*app), soft_open_file_limit(::getpid()));
  bundle.release();
  EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + std::to_string(*app)); }));
}

TEST(LinuxLauncherTest, AnExecutableThatCannotRunLeavesNoZombie) {
  GatedBundle bundle;
  fs::permissions(bundle.executable(), fs::perms::owner_read | fs::perms::owner_write);
  start_application(bundle.path(), 100);
  // The child that could not execute has been reaped (children that other
  // tests started may still be on their way out).
  std::vector<ChildProcess> zombies;
  EXPECT_TRUE(eventually([&] {
    zombies.clear();
    for (const ChildProcess& child : children_of(::getpid()).value_or(std::vector<ChildProcess>{})) {
      if (child.state == 'Z') zombies.push_back(child);
    }
    return zombies.empty();
  })) << zombies.size() << " children left unreaped";
}

}  // namespace
}  // namespace bridge::testing

#endif  // __APPLE__

#endif  // __linux__
