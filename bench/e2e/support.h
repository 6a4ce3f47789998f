// Small helpers shared by the end-to-end benchmark: failing loudly, a clock,
// percentiles and medians, the kernel's memory figures of a process, a
// temporary directory and a watchdog that ends a run that hangs.
//
// The benchmark is single-purpose and not part of the bridge: a failure (a
// wrong byte, a missing reply, a timeout) ends the whole run with a message
// rather than a value, since any later figure would be meaningless.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bridge::bench {

using Clock = std::chrono::steady_clock;

// Prints "e2e_benchmark: <message>" on standard error and ends the process.
[[noreturn]] void fail(const std::string& message);

inline double seconds_between(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double>(end - start).count();
}
inline double micros_between(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double, std::micro>(end - start).count();
}

// The `fraction` percentile (0.5 for the median) of `samples`, by the
// nearest-rank rule; `samples` is reordered.
double percentile(std::vector<double>& samples, double fraction);
inline double median(std::vector<double> samples) { return percentile(samples, 0.5); }

// A "Vm..." field of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"); fails the
// run when it cannot be read.
std::uint64_t process_memory_kib(pid_t pid, const char* field);

// A fresh directory under the system's temporary directory, removed with its
// content when the owner goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Ends the run when a step takes longer than its allowance: reads and writes
// in the benchmark block without timeouts (a poll before every read would be
// measured too), so this is what turns a hang into a failure.
class Watchdog {
 public:
  Watchdog();
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Starts the allowance for `step`; replaces an earlier one.
  void arm(std::chrono::seconds allowance, std::string step);
  void disarm();

 private:
  void watch();

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool armed_ = false;
  Clock::time_point deadline_;
  std::string step_;
  std::thread thread_;
};

// Writes all of `bytes` to `fd`; fails the run on an error.
void write_all(int fd, const char* bytes, std::size_t size);

}  // namespace bridge::bench
