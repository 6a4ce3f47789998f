#include "harness/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "harness/deadline.h"
#include "harness/descriptors.h"

namespace bridge::harness {
namespace {

// The spawn's file actions and attributes, released whatever happens.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// NUL-terminated pointers into `texts`, for posix_spawn.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A pipe whose `child_end` becomes the child's descriptor `target`; the
// other end is kept in `own_end`. Both are close-on-exec, and dup2 clears
// that flag on the child's copy only.
bool pipe_into(SpawnSetup& setup, int target, bool child_reads, UniqueFd& child_end, UniqueFd& own_end) {
  UniqueFd read_end;
  UniqueFd write_end;
  if (!open_pipe(read_end, write_end)) return false;
  child_end = std::move(child_reads ? read_end : write_end);
  own_end = std::move(child_reads ? write_end : read_end);
  posix_spawn_file_actions_adddup2(&setup.actions, child_end.get(), target);
  return true;
}

// Makes the child's descriptor `target` what `stream` asks for; false when
// a pipe cannot be made.
bool arrange(SpawnSetup& setup, Stream stream, int target, UniqueFd& child_end, UniqueFd& own_end) {
  switch (stream) {
    case Stream::Pipe: return pipe_into(setup, target, /*child_reads=*/target == 0, child_end, own_end);
    case Stream::Inherit: return true;
    case Stream::Closed: return posix_spawn_file_actions_addclose(&setup.actions, target) == 0;
  }
  return false;
}

}  // namespace

ChildProcess::ChildProcess(const ChildOptions& options) {
  if (options.arguments.empty()) return;
  SpawnSetup setup;
  // The child's ends close in this process once the child has its copies.
  UniqueFd child_input;
  UniqueFd child_output;
  UniqueFd child_errors;
  if (!arrange(setup, options.input, 0, child_input, input_) ||
      !arrange(setup, options.output, 1, child_output, output_) ||
      !arrange(setup, options.errors, 2, child_errors, errors_)) {
    return;
  }
  if (!options.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&setup.actions, options.working_directory.c_str());
  }
  if (options.unblock_signals) {
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK);
  }
  std::vector<std::string> arguments = options.arguments;
  std::vector<std::string> environment = options.environment;
  const std::vector<char*> argv = pointers_to(arguments);
  const std::vector<char*> envp = pointers_to(environment);
  if (posix_spawn(&pid_, argv[0], &setup.actions, &setup.attributes, argv.data(), envp.data()) != 0) pid_ = -1;
}

ChildProcess::~ChildProcess() { kill_and_reap(); }

std::optional<ExitStatus> ChildProcess::record_exit(int status) {
  reaped_ = true;
  ExitStatus exit;
  if (WIFEXITED(status)) exit.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
  return exit;
}

std::optional<ExitStatus> ChildProcess::wait_exit(std::chrono::milliseconds timeout) {
  if (!started() || reaped_) return std::nullopt;
  const Deadline deadline(timeout);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) return record_exit(status);
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (deadline.passed()) return std::nullopt;
    // Waiting for a child's exit has no descriptor to poll: look again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::optional<ExitStatus> ChildProcess::wait_exit() {
  if (!started() || reaped_) return std::nullopt;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, 0);
    if (done == pid_) return record_exit(status);
    if (done < 0 && errno != EINTR) return std::nullopt;
  }
}

bool ChildProcess::send_signal(int signal) const {
  return started() && !reaped_ && ::kill(pid_, signal) == 0;
}

pid_t ChildProcess::release() {
  reaped_ = true;  // from here on, someone else's to reap
  return pid_;
}

void ChildProcess::kill_and_reap() {
  if (!started() || reaped_) return;
  ::kill(pid_, SIGKILL);
  wait_exit();
}

}  // namespace bridge::harness
