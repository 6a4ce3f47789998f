// What the system says about a running process, read from /proc (Linux): its
// open descriptors, resident memory and children. The load tests use these
// to show that the bridge gives back what it takes. On systems without /proc
// every figure is absent and the tests that need them skip themselves. Plain
// functions; any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bridge::testing {

// Entries of /proc/PID/fd.
std::optional<std::size_t> open_descriptor_count(pid_t pid);
// "VmRSS" of /proc/PID/status, in KiB.
std::optional<std::size_t> resident_kib(pid_t pid);
// "Threads" of /proc/PID/status.
std::optional<std::size_t> thread_count(pid_t pid);

struct ChildProcess {
  pid_t pid = 0;
  char state = '?';               // R, S, Z, ...
  std::vector<std::string> argv;  // from /proc/PID/cmdline
};
// Every process whose parent is `pid`, zombies included.
std::vector<ChildProcess> children_of(pid_t pid);

// Checks `done` until it holds or `limit` passes; for states that no event
// announces (a thread ending, a child being reaped). True when it held.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace bridge::testing
