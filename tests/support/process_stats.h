// What the system says about a running process: its open descriptors,
// resident memory, environment and children. The load and security tests use
// these to show that the bridge gives back what it takes. Linux reads them
// from /proc (process_stats_linux.cpp); elsewhere every figure is absent and
// the tests that need one skip themselves. Plain functions; any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bridge::testing {

// The descriptor numbers the process has open (for this process, without
// the one used to list them).
std::optional<std::vector<int>> open_descriptors(pid_t pid);
// How many descriptors the process has open.
std::optional<std::size_t> open_descriptor_count(pid_t pid);
// The descriptors among them that are sockets, told without touching them
// (another thread of this process may close one meanwhile).
std::optional<std::vector<int>> open_sockets(pid_t pid);
// Its resident memory in KiB ("VmRSS").
std::optional<std::size_t> resident_kib(pid_t pid);
// "Threads" of /proc/PID/status.
std::optional<std::size_t> thread_count(pid_t pid);
// Its environment as the program was started with it, "NAME=value" each.
std::optional<std::vector<std::string>> environment_of(pid_t pid);

struct ChildProcess {
  pid_t pid = 0;
  char state = '?';               // R, S, Z, ...
  std::vector<std::string> argv;  // empty until the new program is set up
};
// Every process whose parent is `pid`, zombies included.
std::optional<std::vector<ChildProcess>> children_of(pid_t pid);

// Checks `done` until it holds or `limit` passes; for states that no event
// announces (a thread ending, a child being reaped). True when it held.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace bridge::testing
