// Small helpers shared by the end-to-end benchmark: failing loudly, a clock,
// percentiles and medians, the kernel's memory figures of a process, a
// watchdog that ends a run that hangs, and the writes and line reads of
// bridge_harness made to fail the run rather than return a value.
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
#include <string_view>
#include <thread>
#include <vector>

#include "harness/line_reader.h"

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

// The next line of `reader`, waiting as long as it takes (the Watchdog
// bounds the wait); fails the run where the output ends instead.
std::string_view required_line(harness::LineReader& reader);

// The first size of a line reader's buffer: room for most replies without
// growing it while they arrive.
inline constexpr std::size_t kLineBufferBytes = std::size_t{1} << 20;

// The name the benchmark's temporary directories start with.
inline constexpr const char* kTempDirPrefix = "e2e-bench";

}  // namespace bridge::bench
