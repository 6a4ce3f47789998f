// RecordingSink: a MessageSink that keeps every message text it is given, in
// order, and lets another thread wait until a number of them have arrived
// (how a test sees an event delivered while its stream is still open).
// Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "transport/message_sink.h"

namespace bridge::harness {

class RecordingSink : public MessageSink {
 public:
  void deliver(std::string message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(std::move(message));
    changed_.notify_all();
  }

  std::vector<std::string> messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

  // True once at least `count` messages have arrived; false after `limit`.
  bool wait_for_count(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return messages_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
};

}  // namespace bridge::harness
