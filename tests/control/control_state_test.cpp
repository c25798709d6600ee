/*
 * Checks that the shared control state keeps its initial values and that its token can be read and
 * replaced while other threads use it.
 */
#include "control/control_state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

TEST(ControlState, HoldsWhatItWasMadeWith) {
  auto state = new_control_state(1920, true, "abc");
  EXPECT_EQ(state->port, 1920);
  EXPECT_TRUE(state->enabled.load());
  EXPECT_EQ(control_token(*state), "abc");
  set_control_token(*state, "");
  EXPECT_EQ(control_token(*state), "");
}

// Readers on other threads see either the old or the new token, never a torn one.
TEST(ControlState, TokenSwapsAreSafeAcrossThreads) {
  // Each token repeats one letter, so a mix of old and new bytes would equal neither string.
  const std::string a(64, 'a'), b(64, 'b');
  auto state = new_control_state(1920, false, a);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Thread 0 writes and the other three read. The loop counter is captured by value because it
    // changes while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if (t == 0) {
          set_control_token(*state, i % 2 ? a : b);
        } else {
          const std::string seen = control_token(*state);
          EXPECT_TRUE(seen == a || seen == b);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
}

}  // namespace
}  // namespace quorvane
