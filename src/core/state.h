// BridgeState: the one shared record of the process, and LaunchAttempt, the
// record of one launch in progress.
//
// Locks: `state_lock` guards tools_snapshot, in_flight, launch_in_progress,
// tools_from_cache and the two work counters, and is held only for short,
// non-blocking work (never during network exchanges, file access or output).
// The cache (`cache`) has a lock of its own for the cache file;
// `output_lock` makes each output line one unit.
// The only nesting is a CancelHandle's own lock taken under `state_lock`.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "cache/tools_cache.h"
#include "core/config.h"
#include "core/worker_threads.h"
#include "log/diagnostics_log.h"
#include "transport/cancel_handle.h"

namespace bridge {

// One launch-and-wait: `Pending` until the launcher publishes `Ready` or
// `NotResponding`, exactly once; waiters block on `wait`.
class LaunchAttempt {
 public:
  enum class Outcome { Pending, Ready, NotResponding };

  void publish(Outcome outcome);
  // Blocks until the outcome is published and returns it.
  Outcome wait();

 private:
  std::mutex mutex_;
  std::condition_variable wake_up_;
  Outcome outcome_ = Outcome::Pending;  // guarded by mutex_
};

struct BridgeState {
  explicit BridgeState(BridgeConfig bridge_config, int output = 1,
                       WorkerThreads::Starter starter = spawn_detached)
      : config(std::move(bridge_config)), log(config.log_target), output_fd(output), workers(std::move(starter)) {}
  BridgeState(const BridgeState&) = delete;
  BridgeState& operator=(const BridgeState&) = delete;

  const BridgeConfig config;
  DiagnosticsLog log;

  std::mutex state_lock;
  std::optional<std::string> tools_snapshot;                                 // guarded by state_lock
  std::unordered_map<std::string, std::shared_ptr<CancelHandle>> in_flight;  // guarded by state_lock
  std::shared_ptr<LaunchAttempt> launch_in_progress;                         // guarded by state_lock
  bool tools_from_cache = false;                                             // guarded by state_lock
  // Requests and notifications being worked on, each at most
  // config.max_in_flight: one request more is answered as busy, one
  // notification more waits for `notification_done`.
  std::uint64_t requests_in_flight = 0;       // guarded by state_lock
  std::uint64_t notifications_in_flight = 0;  // guarded by state_lock
  std::condition_variable notification_done;  // with state_lock

  ToolsCache cache{config.profile_dir, log};

  // Owns the process's standard output (or, in tests, any descriptor).
  // Timed, so that the end of input can wait a bounded while for a line
  // that is being written.
  std::timed_mutex output_lock;
  const int output_fd;

  std::atomic<std::uint64_t> internal_id_counter{0};

  // Starts the threads of requests and notifications.
  WorkerThreads workers;
};

}  // namespace bridge
