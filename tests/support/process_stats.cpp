/*
 * Polls a condition every 2 ms until a steady-clock deadline. The condition is checked at least
 * once, even with a zero limit.
 */
#include "support/process_stats.h"

#include <thread>

namespace bridge::testing {

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace bridge::testing
