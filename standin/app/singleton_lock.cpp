/*
 * Creates and removes the single-instance link. acquire makes the profile directory and then tries
 * to create the link. An existing link counts as stale when no live process id can be read from
 * it. The destructor removes the link only if it still points at this process's target. A
 * moved-from lock has an empty path, so it never removes the link.
 */
#include "app/singleton_lock.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/config.h"
#include "lifecycle/instance.h"
#include "platform/read_link.h"

namespace bridge::standin {
namespace {

std::string host_name() {
  char name[256] = {};
  // One byte is kept back so that the buffer stays terminated even if the name is cut short. On
  // failure the name falls back to "localhost".
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

// mkdir -p: every missing directory of `path`, with mode 0700.
bool make_directories(const std::string& path) {
  if (path.empty()) return true;
  // Starting the search at 1 skips a leading '/': "/a/b" creates "/a" and then "/a/b". The last
  // round uses the whole path, because substr with npos takes everything.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// Signal 0 only checks that the process exists. EPERM means the process exists but belongs to
// another user, so it counts as alive.
bool process_alive(int pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

SingletonLock::Result SingletonLock::acquire(const std::string& profile_dir) {
  if (!make_directories(profile_dir)) {
    return {std::nullopt, "cannot create the profile directory " + profile_dir + ": " + std::strerror(errno)};
  }
  const std::string path = join_path(profile_dir, kSingletonLockName);
  const std::string target = host_name() + "-" + std::to_string(::getpid());
  // Two tries: the second after removing a link that a dead process left.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (::symlink(target.c_str(), path.c_str()) == 0) return {SingletonLock(path, target), {}};
    if (errno != EEXIST) return {std::nullopt, "cannot create " + path + ": " + std::strerror(errno)};
    const auto existing = read_link(path);
    // A link that cannot be read, or whose target gives no process id, is removed as stale, just
    // like the link of a dead process.
    const auto pid = existing ? pid_from_lock_target(*existing) : std::nullopt;
    if (pid && process_alive(*pid)) {
      return {std::nullopt, "another instance is running (process " + std::to_string(*pid) + ", " + path + ")"};
    }
    ::unlink(path.c_str());
  }
  // Reached when the second symlink call also finds an existing link, which means another process
  // created it in between.
  return {std::nullopt, "cannot create " + path};
}

SingletonLock::SingletonLock(SingletonLock&& other) noexcept
    : path_(std::move(other.path_)), target_(std::move(other.target_)) {
  other.path_.clear();
}

SingletonLock::~SingletonLock() {
  if (path_.empty()) return;
  // Only our own link: another instance may have replaced it meanwhile.
  if (read_link(path_) == target_) ::unlink(path_.c_str());
}

}  // namespace bridge::standin
