// Deadline: a point in time a wait must not pass, handed from one wait to the
// next so that a series of reads shares one allowance. A plain value; any
// thread.
#pragma once

#include <chrono>

namespace bridge::harness {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Deadline(std::chrono::milliseconds allowance) : end_(Clock::now() + allowance) {}

  bool passed() const { return Clock::now() >= end_; }
  // What is left, never negative; for poll().
  int remaining_ms() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
  }
  std::chrono::milliseconds remaining() const { return std::chrono::milliseconds(remaining_ms()); }

 private:
  Clock::time_point end_;
};

}  // namespace bridge::harness
