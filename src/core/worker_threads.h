// WorkerThreads: the threads that serve the client's requests and
// notifications. Every piece of work starts at once on a thread of its own,
// as with spawn_detached: nothing is queued here (the message loop bounds how
// much work runs at once). Only a thread's end differs: a thread whose work is done
// waits a while for another piece of work before it ends (at most
// kMaxWaiting threads wait at a time, each for at most kLinger). A client
// that sends message after message thus pays for starting a thread (clone,
// stack set-up, first page faults) once, not per message.
//
// Thread rules: `start` may be called from any thread. The object may go
// away while work still runs; waiting threads then end at once, and running
// ones end when their work is done.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "base/detached_thread.h"

namespace bridge {

class WorkerThreads {
 public:
  static constexpr std::size_t kMaxWaiting = 16;
  static constexpr std::chrono::seconds kLinger{10};

  // Starts a thread for `work`: 0, or the system's error number.
  using Starter = std::function<int(std::function<void()>)>;

  // `starter` is spawn_detached; tests pass one that fails at will.
  explicit WorkerThreads(Starter starter = spawn_detached);
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Runs `work` on a waiting thread, or on a new detached one when none
  // waits: 0, or the system's error number when no thread could be started
  // (`work` is then dropped without running).
  [[nodiscard]] int start(std::function<void()> work);

  // Threads waiting for work right now (for tests).
  std::size_t waiting() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  Starter starter_;
};

}  // namespace bridge
