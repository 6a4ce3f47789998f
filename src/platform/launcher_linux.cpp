// Linux has no system launcher for application bundles: the bridge starts
// the bundle's main executable itself, in a new session, with its standard
// streams on /dev/null and default signal dispositions (the bridge ignores
// SIGPIPE; the application must not inherit that). No shell is involved.
#ifndef __APPLE__

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "core/detached_thread.h"
#include "platform/bundle_executable.h"
#include "platform/launcher.h"

extern char** environ;

namespace bridge {
namespace {

// Spawn attributes: new session, every signal back to its default, nothing
// blocked.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Standard input, output and error of the child on /dev/null.
class NullStreams {
 public:
  NullStreams() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
  }
  ~NullStreams() { posix_spawn_file_actions_destroy(&actions_); }
  NullStreams(const NullStreams&) = delete;
  NullStreams& operator=(const NullStreams&) = delete;
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

void start_application(const std::string& bundle) {
  const auto executable = bundle_executable_path(bundle);
  if (!executable) return;
  char* const argv[] = {const_cast<char*>(executable->c_str()), nullptr};
  SpawnAttributes attributes;
  NullStreams streams;
  pid_t pid = 0;
  if (posix_spawn(&pid, executable->c_str(), streams.get(), attributes.get(), argv, environ) != 0) return;
  // Reap the child whenever it ends, without making the request wait.
  spawn_detached([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  });
}

}  // namespace bridge

#endif  // __APPLE__
