#include "core/state.h"

#include <cassert>

namespace bridge {

void LaunchAttempt::publish(Outcome outcome) {
  assert(outcome != Outcome::Pending);
  {
    std::lock_guard lock(mutex_);
    // The first outcome is final; a second publication changes nothing.
    if (outcome_ != Outcome::Pending) return;
    outcome_ = outcome;
  }
  wake_up_.notify_all();
}

LaunchAttempt::Outcome LaunchAttempt::wait() {
  std::unique_lock lock(mutex_);
  wake_up_.wait(lock, [this] { return outcome_ != Outcome::Pending; });
  return outcome_;
}

}  // namespace bridge
