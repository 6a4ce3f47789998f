// CancelHandle: how the message loop reaches a request's connection.
//
// One per client request with an id, shared (std::shared_ptr) by the
// in-flight table, the request's worker and the exchange. The exchange
// registers a duplicate of its socket; `cancel` (message-loop thread only)
// sets the flag, then shuts that socket down so that a blocked receive returns
// at once. The handle's mutex is the innermost lock of the bridge: `cancel`
// may be called under `state_lock`, and no lock is taken while it is held.
#pragma once

#include <atomic>
#include <mutex>

#include "base/unique_fd.h"

namespace bridge {

class CancelHandle {
 public:
  CancelHandle() = default;
  CancelHandle(const CancelHandle&) = delete;
  CancelHandle& operator=(const CancelHandle&) = delete;

  // Stores `socket` (or none), closing a descriptor registered earlier.
  void register_socket(UniqueFd socket);
  // Takes the registered descriptor out, shuts it down both ways and closes it.
  void shutdown_socket();
  bool is_cancelled() const { return cancelled_.load(std::memory_order_acquire); }
  // Sets the flag, then shuts the registered socket down. Idempotent.
  void cancel();

 private:
  std::mutex mutex_;
  UniqueFd socket_;  // guarded by mutex_
  std::atomic<bool> cancelled_{false};
};

}  // namespace bridge
