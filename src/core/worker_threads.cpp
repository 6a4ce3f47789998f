#include "core/worker_threads.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>


namespace bridge {
namespace {

// A thread waiting for work; lives on that thread's stack.
struct Waiter {
  std::condition_variable wake;
  std::function<void()> work;  // set, with has_work, by `start`
  bool has_work = false;
  bool released = false;  // the owner went away: end now
};

}  // namespace

struct WorkerThreads::Shared {
  std::mutex mutex;
  std::vector<Waiter*> waiters;  // guarded by mutex; the latest to finish is reused first
  bool closed = false;           // guarded by mutex
};

namespace {

// The body of every worker thread: its first piece of work, then whatever
// it is handed while it waits.
void serve(const std::shared_ptr<WorkerThreads::Shared>& shared, std::function<void()> work) {
  Waiter self;
  for (;;) {
    work();
    work = nullptr;  // what the work holds (its request, its cancel handle) goes now, as when a thread ends
    std::unique_lock lock(shared->mutex);
    if (shared->closed || shared->waiters.size() >= WorkerThreads::kMaxWaiting) return;
    shared->waiters.push_back(&self);
    self.wake.wait_for(lock, WorkerThreads::kLinger, [&] { return self.has_work || self.released; });
    if (!self.has_work) {
      std::erase(shared->waiters, &self);  // timed out (a released waiter is already out)
      return;
    }
    self.has_work = false;
    work = std::move(self.work);
  }
}

}  // namespace

WorkerThreads::WorkerThreads(Starter starter) : shared_(std::make_shared<Shared>()), starter_(std::move(starter)) {}

WorkerThreads::~WorkerThreads() {
  std::lock_guard lock(shared_->mutex);
  shared_->closed = true;
  for (Waiter* waiter : shared_->waiters) {
    waiter->released = true;
    waiter->wake.notify_one();
  }
  shared_->waiters.clear();
}

int WorkerThreads::start(std::function<void()> work) {
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->waiters.empty()) {
      Waiter* waiter = shared_->waiters.back();
      shared_->waiters.pop_back();
      waiter->work = std::move(work);
      waiter->has_work = true;
      // Under the lock: the waiter cannot see its work, run it and end
      // (taking its condition variable with it) before this call is done.
      waiter->wake.notify_one();
      return 0;
    }
  }
  return starter_([shared = shared_, work = std::move(work)]() mutable { serve(shared, std::move(work)); });
}

std::size_t WorkerThreads::waiting() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->waiters.size();
}

}  // namespace bridge
