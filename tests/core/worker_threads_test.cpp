#include "core/worker_threads.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <thread>

namespace bridge {
namespace {

constexpr auto kPatience = std::chrono::seconds(20);

// Counts events and lets a test wait until enough have happened.
class Counter {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  bool wait_for(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// A gate that blocks work until it is opened.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

TEST(WorkerThreads, EveryPieceOfWorkStartsAtOnceWithoutLimit) {
  // Many pieces of work that all block until every one of them runs: with
  // any queue or limit, they would never all have started.
  constexpr int kPieces = 200;
  WorkerThreads workers;
  Counter started;
  Gate gate;
  Counter finished;
  for (int i = 0; i < kPieces; ++i) {
    ASSERT_EQ(workers.start([&] {
      started.add();
      gate.pass();
      finished.add();
    }),
              0);
  }
  EXPECT_TRUE(started.wait_for(kPieces));
  gate.open();
  EXPECT_TRUE(finished.wait_for(kPieces));
}

// Polls a condition that no event announces (a thread parking itself).
template <typename Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(WorkerThreads, AFinishedThreadWaitsAndServesTheNextPiece) {
  WorkerThreads workers;
  Counter done;
  std::thread::id first;
  std::thread::id second;
  ASSERT_EQ(workers.start([&] {
    first = std::this_thread::get_id();
    done.add();
  }),
            0);
  ASSERT_TRUE(done.wait_for(1));
  ASSERT_TRUE(eventually([&] { return workers.waiting() == 1; }));
  ASSERT_EQ(workers.start([&] {
    second = std::this_thread::get_id();
    done.add();
  }),
            0);
  ASSERT_TRUE(done.wait_for(2));
  EXPECT_EQ(first, second);
  EXPECT_NE(first, std::this_thread::get_id());
}

TEST(WorkerThreads, WorkIsReleasedAsSoonAsItIsDone) {
  // What a piece of work holds (a request's cancel handle, say) must go when
  // the work ends, not when its thread does.
  WorkerThreads workers;
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  Counter done;
  ASSERT_EQ(workers.start([held = std::move(held), &done] { done.add(); }), 0);
  ASSERT_TRUE(done.wait_for(1));
  EXPECT_TRUE(eventually([&] { return watch.expired(); }));
}

TEST(WorkerThreads, WaitingThreadsEndWhenTheOwnerGoes) {
  {
    WorkerThreads workers;
    Counter done;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(workers.start([&] { done.add(); }), 0);
    ASSERT_TRUE(done.wait_for(3));
  }
  // Nothing to observe but the absence of a crash or hang under the
  // sanitizers: the waiting threads were released and ended.
  SUCCEED();
}

TEST(WorkerThreads, AThreadThatCannotStartIsReportedAndItsWorkDropped) {
  WorkerThreads workers([](std::function<void()>) { return EAGAIN; });
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  EXPECT_EQ(workers.start([held = std::move(held)] { ADD_FAILURE() << "dropped work ran"; }), EAGAIN);
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace bridge
