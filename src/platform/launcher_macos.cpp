// On macOS the application is opened in the background by "/usr/bin/open -g
// BUNDLE", with the standard streams on /dev/null, the working directory
// inherited and the environment without the token (child_environment.h).
// The bridge neither waits for the tool nor looks at its exit status; a
// reaper thread collects it.
//
// The open-file limit is not given back here: posix_spawn has no attribute
// for limits, so "open" keeps the bridge's raised one; the application it
// opens is started by the system launcher with limits of its own.
#ifdef __APPLE__

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "core/detached_thread.h"
#include "platform/child_environment.h"
#include "platform/launcher.h"

extern char** environ;

namespace bridge {

void start_application(const std::string& bundle, std::optional<std::uint64_t> /*open_file_limit*/) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_CLOEXEC_DEFAULT);

  char* const argv[] = {const_cast<char*>("/usr/bin/open"), const_cast<char*>("-g"),
                        const_cast<char*>(bundle.c_str()), nullptr};
  const ChildEnvironment environment(environ);
  pid_t pid = 0;
  const int result = posix_spawn(&pid, "/usr/bin/open", &actions, &attributes, argv, environment.get());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) return;
  spawn_detached([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  });
}

}  // namespace bridge

#endif  // __APPLE__
