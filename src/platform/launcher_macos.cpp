// On macOS the application is opened in the background by "/usr/bin/open -g
// BUNDLE", with the standard streams on /dev/null, no other descriptor
// inherited, every signal at its default disposition, the working directory
// inherited and the environment without the token (child_environment.h). The
// bridge neither waits for the tool nor looks at its exit status; a reaper
// thread collects it. When any part of the spawn set-up fails, nothing is
// started: "open" must never run with the bridge's own standard streams.
//
// The open-file limit is not given back here: posix_spawn has no attribute
// for limits, so "open" keeps the bridge's raised one; the application it
// opens is started by the system launcher with limits of its own.
#ifdef __APPLE__

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/detached_thread.h"
#include "platform/child_environment.h"
#include "platform/launcher.h"

extern char** environ;

namespace bridge {
namespace {

constexpr const char* kOpenTool = "/usr/bin/open";

// Spawn settings that own their POSIX objects for the length of one spawn;
// only objects whose initialisation succeeded are destroyed.
class SpawnSetup {
 public:
  SpawnSetup()
      : actions_ready_(::posix_spawn_file_actions_init(&actions_) == 0),
        attributes_ready_(::posix_spawnattr_init(&attributes_) == 0) {}
  ~SpawnSetup() {
    if (attributes_ready_) ::posix_spawnattr_destroy(&attributes_);
    if (actions_ready_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Standard input, output and error on the null device, no other
  // descriptor inherited, every signal back to its default disposition (the
  // bridge ignores SIGPIPE). False when any step fails.
  bool prepare() {
    if (!actions_ready_ || !attributes_ready_) return false;
    sigset_t all;
    sigfillset(&all);
    return ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
           ::posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
           ::posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
           ::posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
           ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_CLOEXEC_DEFAULT) == 0;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  bool actions_ready_;
  bool attributes_ready_;
};

}  // namespace

void start_application(const std::string& bundle, std::optional<std::uint64_t> /*open_file_limit*/) {
  SpawnSetup setup;
  if (!setup.prepare()) return;
  const ChildEnvironment environment(environ);
  std::string tool = kOpenTool;
  std::string background = "-g";
  std::string bundle_argument = bundle;
  char* const argv[] = {tool.data(), background.data(), bundle_argument.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, kOpenTool, setup.actions(), setup.attributes(), argv, environment.get()) != 0) return;
  spawn_detached([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  });
}

}  // namespace bridge

#endif  // __APPLE__
