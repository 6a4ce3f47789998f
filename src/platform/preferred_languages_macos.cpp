#ifdef __APPLE__

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/child_output.h"
#include "platform/preferred_languages.h"
#include "base/unique_fd.h"

extern char** environ;

namespace bridge {
namespace {

constexpr const char* kDefaultsTool = "/usr/bin/defaults";
// A slow "defaults" must not hold an error reply: past this, English.
constexpr std::chrono::seconds kDefaultsTimeout{2};

// Spawn settings that own their POSIX objects for the length of one spawn.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    ::posix_spawnattr_destroy(&attributes_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Standard input and error on the null device, standard output into
  // `pipe_write`; the child inherits no other descriptor, and gets the default
  // disposition of SIGPIPE back (the bridge ignores it).
  bool prepare(int pipe_write) {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    return ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
           ::posix_spawn_file_actions_adddup2(&actions_, pipe_write, STDOUT_FILENO) == 0 &&
           ::posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
           ::posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0 &&
           ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_CLOEXEC_DEFAULT) == 0;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

bool make_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  // No pipe2 here; children spawned by other threads meanwhile use
  // POSIX_SPAWN_CLOEXEC_DEFAULT or close-on-exec spawns as well.
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return true;
}

}  // namespace

// The output of "defaults read -g AppleLanguages": the preferred languages as
// an array in the tool's text form. The exit status is not examined. A tool
// that has not finished within kDefaultsTimeout is killed, and the list is
// then missing (English).
std::optional<std::string> preferred_languages_text() {
  UniqueFd read_end;
  UniqueFd write_end;
  if (!make_pipe(read_end, write_end)) return std::nullopt;

  SpawnSetup setup;
  if (!setup.prepare(write_end.get())) return std::nullopt;

  char read_arg[] = "read";
  char global_arg[] = "-g";
  char key_arg[] = "AppleLanguages";
  char tool_arg[] = "/usr/bin/defaults";
  char* arguments[] = {tool_arg, read_arg, global_arg, key_arg, nullptr};
  pid_t child = 0;
  if (::posix_spawn(&child, kDefaultsTool, setup.actions(), setup.attributes(), arguments, environ) != 0) {
    return std::nullopt;
  }
  // Only the child may hold the write end now, so the read ends with its exit.
  write_end.reset();
  return read_child_output(read_end.get(), child, std::chrono::steady_clock::now() + kDefaultsTimeout);
}

std::string preferred_languages_origin() {
  return "the system's preferred languages (/usr/bin/defaults read -g AppleLanguages)";
}

}  // namespace bridge

#endif  // __APPLE__
