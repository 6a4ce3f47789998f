// RecordingSink: a waiter sees messages delivered by another thread, in
// order, and gives up when fewer than it waits for arrive in time.
#include "harness/recording_sink.h"

#include <gtest/gtest.h>

#include <thread>

namespace bridge::harness {
namespace {

using namespace std::chrono_literals;

TEST(RecordingSinkTest, WaiterSeesMessagesFromAnotherThreadInOrder) {
  RecordingSink sink;
  EXPECT_FALSE(sink.wait_for_count(1, 20ms));
  std::thread deliverer([&] {
    sink.deliver("first");
    sink.deliver("second");
  });
  EXPECT_TRUE(sink.wait_for_count(2, 20s));
  deliverer.join();
  EXPECT_EQ(sink.messages(), (std::vector<std::string>{"first", "second"}));
  EXPECT_FALSE(sink.wait_for_count(3, 20ms));
}

}  // namespace
}  // namespace bridge::harness
