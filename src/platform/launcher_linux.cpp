// Linux has no system launcher for application bundles: the bridge starts
// the bundle's main executable itself. No shell is involved.
//
// posix_spawn cannot set resource limits, and the application must get back
// the open-file limit the bridge inherited (the bridge raised its own), so
// the child is made with fork and set up by hand before execve: a new
// session, every signal at its default disposition (the bridge ignores
// SIGPIPE; the application must not inherit that) and none blocked, standard
// streams on /dev/null, no other descriptor inherited, the inherited
// open-file limit, and the bridge's environment without its token.
//
// The bridge has many threads, so between fork and execve the child makes
// only async-signal-safe calls (plain system calls; everything it needs is
// prepared before fork). A close-on-exec pipe tells the parent whether
// execve succeeded, so a start has happened, or failed, by the time
// start_application returns, as with posix_spawn.
#ifndef __APPLE__

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include <cerrno>

#include "base/detached_thread.h"
#include "platform/bundle_executable.h"
#include "platform/child_environment.h"
#include "platform/launcher.h"
#include "base/unique_fd.h"

extern char** environ;

namespace bridge {
namespace {

// What the child needs, prepared by the parent before fork.
struct ChildSetUp {
  const char* path;
  char* const* argv;
  char* const* envp;
  std::optional<rlimit> open_file_limit;
  int report_fd;  // write end of the pipe that carries an execve failure
};

// Reports `error` to the parent and ends the child.
[[noreturn]] void fail_in_child(int report_fd, int error) {
  while (::write(report_fd, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// Every signal back to its default disposition, then nothing blocked (the
// child starts with everything blocked, see start_application).
void reset_signals_in_child() {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    // Fails harmlessly for SIGKILL, SIGSTOP and the C library's own signals.
    ::sigaction(signal_number, &default_action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Descriptors 0, 1 and 2 on /dev/null; an errno value on failure.
int null_standard_streams_in_child() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) return errno;
    if (opened == fd) continue;
    if (::dup2(opened, fd) < 0) return errno;
    ::close(opened);
  }
  return 0;
}

// Closes every descriptor above 2 but `keep` (itself close-on-exec). The
// bridge opens its own descriptors close-on-exec; this also keeps back those
// the client let the bridge inherit. Kernels before 5.9 lack close_range:
// there such descriptors pass on, as they did with posix_spawn.
void close_other_descriptors_in_child(int keep) {
#ifdef SYS_close_range
  if (keep > STDERR_FILENO + 1) ::syscall(SYS_close_range, STDERR_FILENO + 1, keep - 1, 0);
  ::syscall(SYS_close_range, keep + 1, ~0U, 0);
#else
  (void)keep;
#endif
}

[[noreturn]] void become_application(const ChildSetUp& setup) {
  if (::setsid() < 0) fail_in_child(setup.report_fd, errno);
  reset_signals_in_child();
  if (const int error = null_standard_streams_in_child(); error != 0) fail_in_child(setup.report_fd, error);
  close_other_descriptors_in_child(setup.report_fd);
  // A limit that cannot be set leaves the bridge's: no reason not to start.
  if (setup.open_file_limit) ::setrlimit(RLIMIT_NOFILE, &*setup.open_file_limit);
  ::execve(setup.path, setup.argv, setup.envp);
  fail_in_child(setup.report_fd, errno);
}

// The soft limit `soft` under the bridge's current hard limit.
std::optional<rlimit> open_file_limit_for_child(std::optional<std::uint64_t> soft) {
  rlimit limit{};
  if (!soft || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  limit.rlim_cur = static_cast<rlim_t>(*soft);
  return limit;
}

// A close-on-exec pipe whose write end is above 2, so that setting up the
// child's standard streams never touches it.
bool make_report_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  read_end.reset(ends[0]);
  write_end.reset(ends[1]);
  if (write_end.get() <= STDERR_FILENO) write_end.reset(::fcntl(write_end.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
  return static_cast<bool>(write_end);
}

// True when the child reached execve; false when it reported a failure.
bool child_started(int report_read_fd) {
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(report_read_fd, &error, sizeof error);
    if (n < 0 && errno == EINTR) continue;
    return n == 0;  // end of file: closed by a successful execve
  }
}

void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

void start_application(const std::string& bundle, std::optional<std::uint64_t> open_file_limit) {
  std::optional<std::string> executable = bundle_executable_path(bundle);
  if (!executable) return;
  char* const argv[] = {executable->data(), nullptr};
  const ChildEnvironment environment(environ);
  UniqueFd report_read;
  UniqueFd report_write;
  if (!make_report_pipe(report_read, report_write)) return;
  const ChildSetUp setup{executable->c_str(), argv, environment.get(), open_file_limit_for_child(open_file_limit),
                         report_write.get()};

  // Everything blocked across fork, so that no handler of the bridge can run
  // in the child before it has reset the dispositions.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::fork();
  if (pid == 0) become_application(setup);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  report_write.reset();
  if (pid < 0) return;

  if (!child_started(report_read.get())) {
    reap(pid);
    return;
  }
  // Reap the child whenever it ends, without making the request wait.
  spawn_detached([pid] { reap(pid); });
}

}  // namespace bridge

#endif  // __APPLE__
