#include "demo/bridge_check.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/unique_fd.h"

namespace bridge::demo {
namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// The child's output until it closes it; false when `deadline` passes first.
bool read_until_end(int fd, std::string& output, Clock::time_point deadline) {
  while (true) {
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char block[16384];
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    output.append(block, static_cast<std::size_t>(got));
  }
}

// The child's exit status; nothing when it ended by a signal or is still
// running at `deadline` (it is then killed and reaped).
std::optional<int> wait_for_exit(pid_t child, Clock::time_point deadline) {
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      return std::nullopt;
    }
    // Polling the child's state is the only portable way to bound the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

CheckRun run_bridge_check(const std::string& bridge, const std::vector<std::string>& environment,
                          std::chrono::milliseconds limit) {
  CheckRun run;
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return run;
  UniqueFd from_check(pipe_ends[0]);
  UniqueFd check_output(pipe_ends[1]);
  ::fcntl(from_check.get(), F_SETFD, FD_CLOEXEC);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, check_output.get(), 1);
  posix_spawn_file_actions_addclose(&actions, check_output.get());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  std::vector<std::string> entries = environment;
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char* const argv[] = {const_cast<char*>(bridge.c_str()), const_cast<char*>("--check"), nullptr};
  pid_t child = -1;
  const int spawned = posix_spawn(&child, bridge.c_str(), &actions, &attributes, argv, envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  check_output.reset();  // the end of the output is seen once the child's copy closes
  if (spawned != 0) return run;

  const auto deadline = Clock::now() + limit;
  if (!read_until_end(from_check.get(), run.report, deadline)) {
    wait_for_exit(child, Clock::now());  // kills it
    return run;
  }
  run.exit_status = wait_for_exit(child, deadline);
  return run;
}

std::optional<ReportLine> report_line(std::string_view report, std::string_view item) {
  while (!report.empty()) {
    const std::size_t end = report.find('\n');
    const std::string_view line = report.substr(0, end);
    report = end == std::string_view::npos ? std::string_view() : report.substr(end + 1);
    const std::size_t close = line.find(']');
    if (!line.starts_with('[') || close == std::string_view::npos) continue;
    const std::size_t start = line.find_first_not_of(' ', close + 1);
    if (start == std::string_view::npos || line.substr(start, item.size()) != item) continue;
    if (line.substr(start + item.size(), 2) != ": ") continue;
    return ReportLine{std::string(line.substr(1, close - 1)), std::string(line.substr(start + item.size() + 2))};
  }
  return std::nullopt;
}

}  // namespace bridge::demo
