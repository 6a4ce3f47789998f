/*
 * Tests LaunchAttempt, whose first publish fixes one outcome that every waiter receives, whether
 * it waits before or after, and checks the starting values of a new BridgeState.
 */
#include "core/state.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace bridge {
namespace {

TEST(LaunchAttempt, EveryWaiterSeesTheOneOutcome) {
  auto attempt = std::make_shared<LaunchAttempt>();
  // Each thread writes only its own slot, and join orders those writes before the checks.
  std::vector<LaunchAttempt::Outcome> seen(4, LaunchAttempt::Outcome::Pending);
  std::vector<std::thread> waiters;
  for (auto& slot : seen) {
    waiters.emplace_back([attempt, &slot] { slot = attempt->wait(); });
  }
  attempt->publish(LaunchAttempt::Outcome::NotResponding);
  // A second publication cannot change what was published.
  attempt->publish(LaunchAttempt::Outcome::Ready);
  for (auto& waiter : waiters) waiter.join();

  for (auto outcome : seen) EXPECT_EQ(outcome, LaunchAttempt::Outcome::NotResponding);
  // A late waiter returns at once.
  EXPECT_EQ(attempt->wait(), LaunchAttempt::Outcome::NotResponding);
}

TEST(BridgeState, StartsEmpty) {
  BridgeState state(BridgeConfig{});
  // With no descriptor given, output goes to descriptor 1, standard output.
  EXPECT_EQ(state.output_fd, 1);
  EXPECT_FALSE(state.tools_snapshot.has_value());
  EXPECT_TRUE(state.in_flight.empty());
  EXPECT_EQ(state.launch_in_progress, nullptr);
  EXPECT_FALSE(state.tools_from_cache);
  // fetch_add returns the old value, so the counter starts at 0.
  EXPECT_EQ(state.internal_id_counter.fetch_add(1), 0u);
}

}  // namespace
}  // namespace bridge
