#include "platform/child_output.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

namespace bridge {
namespace {

using Clock = std::chrono::steady_clock;

// How long a killed child may take to be reaped.
constexpr std::chrono::seconds kReapGrace{1};
// Waiting for an exit has no descriptor to poll in POSIX: the child's state
// is looked at with pauses that grow from this to kLongestPause.
constexpr std::chrono::milliseconds kFirstPause{1};
constexpr std::chrono::milliseconds kLongestPause{20};

int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left, 0, INT_MAX));
}

enum class Reaped { Yes, NotYet, Failed };

Reaped try_reap(pid_t child) {
  for (;;) {
    const pid_t done = ::waitpid(child, nullptr, WNOHANG);
    if (done == child) return Reaped::Yes;
    if (done == 0) return Reaped::NotYet;
    if (errno != EINTR) return Reaped::Failed;
  }
}

// Yes once the child is reaped; NotYet when `deadline` passes first; Failed
// when it cannot be waited for (then it must not be signalled either: its
// process id may already belong to another process).
Reaped reap_before(pid_t child, Clock::time_point deadline) {
  auto pause = kFirstPause;
  for (;;) {
    const Reaped reaped = try_reap(child);
    if (reaped != Reaped::NotYet) return reaped;
    if (Clock::now() >= deadline) return Reaped::NotYet;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
    pause = std::min(pause * 2, kLongestPause);
  }
}

// For a child that is still ours (not reaped yet).
std::nullopt_t kill_and_reap(pid_t child) {
  ::kill(child, SIGKILL);
  (void)reap_before(child, Clock::now() + kReapGrace);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> read_child_output(int fd, pid_t child, Clock::time_point deadline) {
  std::string output;
  char buffer[4096];
  for (;;) {
    const int wait_ms = milliseconds_until(deadline);
    if (wait_ms == 0) return kill_and_reap(child);
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, wait_ms);
    if (ready < 0 && errno != EINTR) return kill_and_reap(child);
    if (ready <= 0) continue;
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
      output.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      break;  // the end of the output; after a read error, what came so far is used
    }
  }
  switch (reap_before(child, deadline)) {
    case Reaped::Yes:
      return output;
    case Reaped::NotYet:
      return kill_and_reap(child);
    case Reaped::Failed:
      break;
  }
  return std::nullopt;
}

}  // namespace bridge
