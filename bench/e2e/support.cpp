/*
 * Holds the benchmark's failure path and helpers. fail ends the process at once with status 2, and
 * the write and line helpers turn harness errors into fail. Watchdog runs a thread that calls fail
 * when an armed deadline passes.
 */
#include "support.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "harness/descriptors.h"

namespace bridge::bench {

void fail(const std::string& message) {
  std::fprintf(stderr, "e2e_benchmark: %s\n", message.c_str());
  // _exit skips the flushing of stdio buffers, so the message is flushed by hand first.
  std::fflush(stderr);
  ::_exit(2);
}

double percentile(std::vector<double>& samples, double fraction) {
  if (samples.empty()) return 0;
  // Example: 1000 samples at 0.99 give rank 990, and the clamp keeps a fraction of 1 in range.
  // nth_element only puts that one element in its sorted place.
  std::size_t rank = static_cast<std::size_t>(fraction * static_cast<double>(samples.size()));
  rank = std::min(rank, samples.size() - 1);
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(rank), samples.end());
  return samples[rank];
}

std::uint64_t process_memory_kib(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(status, line);) {
    // A line such as "VmRSS:   1234 kB" yields 1234, because strtoull skips the spaces and stops
    // at the unit.
    if (line.compare(0, prefix.size(), prefix) == 0) return std::strtoull(line.c_str() + prefix.size(), nullptr, 10);
  }
  fail("cannot read " + std::string(field) + " of process " + std::to_string(pid));
}

// thread_ is the last member, so the mutex, condition variable and flags exist before watch
// starts.
Watchdog::Watchdog() : thread_([this] { watch(); }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Watchdog::arm(std::chrono::seconds allowance, std::string step) {
  {
    std::lock_guard lock(mutex_);
    armed_ = true;
    deadline_ = Clock::now() + allowance;
    step_ = std::move(step);
  }
  changed_.notify_all();
}

void Watchdog::disarm() {
  std::lock_guard lock(mutex_);
  armed_ = false;
}

void Watchdog::watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!armed_) {
      changed_.wait(lock);
      continue;
    }
    const Clock::time_point deadline = deadline_;
    // A wait can also end by a notify or spuriously, and arm may have moved the deadline
    // meanwhile. Only a timeout while still armed with the same deadline fails the run. After
    // disarm, the thread sleeps until the old deadline, then waits for the next change.
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && armed_ && deadline_ == deadline) {
      fail("timed out in " + step_);
    }
  }
}

void write_all(int fd, const char* bytes, std::size_t size) {
  if (!harness::write_all(fd, std::string_view(bytes, size))) fail(std::string("write failed: ") + std::strerror(errno));
}

std::string_view required_line(harness::LineReader& reader) {
  const auto line = reader.next_line();
  if (!line) fail("the output ended where a line was expected");
  return *line;
}

}  // namespace bridge::bench
