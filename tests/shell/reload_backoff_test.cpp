// When a page whose web process ended loads again, on a clock the test moves by hand; and the start-up log's
// line for each end. No display needed.

#include "shell/reload_backoff.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quorvane::shell {
namespace {

using Clock = ReloadBackoff::Clock;
using namespace std::chrono_literals;

TEST(ReloadBackoff, EndsInARowWaitLongerEachTimeUpToTheCapAndASteadyPageStartsOver) {
  struct Step {
    Clock::duration up;  // since the previous reload started (or since the start, for the first end)
    Clock::duration delay;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"the first end reloads at once, even right after the start", {{0s, 0s}}},
      {"a page that keeps ending waits 1, 2, 4 ... 30 s and no longer",
       {{1s, 0s}, {0s, 1s}, {0s, 2s}, {0s, 4s}, {0s, 8s}, {0s, 16s}, {0s, 30s}, {0s, 30s}, {0s, 30s}}},
      {"the wait counts from the reload, not from the end",
       {{10s, 0s}, {59s, 1s}, {59s, 2s}, {59'999ms, 4s}}},
      {"a page up a minute since its reload has recovered",
       {{0s, 0s}, {1s, 1s}, {1s, 2s}, {60s, 0s}, {1s, 1s}}},
      {"after a long streak, recovering starts over from nothing",
       {{0s, 0s}, {0s, 1s}, {0s, 2s}, {0s, 4s}, {0s, 8s}, {0s, 16s}, {0s, 30s}, {5min, 0s}, {2s, 1s}}},
  };
  for (const Case& c : cases) {
    ReloadBackoff backoff;
    Clock::time_point reload_at{};  // the clock's own start: any point will do
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Clock::time_point end = reload_at + c.steps[i].up;
      const Clock::duration delay = backoff.ended(end);
      EXPECT_EQ(delay, c.steps[i].delay) << c.name << ", end " << i + 1;
      reload_at = end + delay;
    }
  }
}

TEST(ReloadBackoff, TheLogLineNamesTheReasonAndAWaitInWholeSeconds) {
  struct Case {
    Clock::duration delay;
    const char* text;
  };
  for (const Case& c : std::initializer_list<Case>{
           {0s, "web process ended (crashed); reloading the page"},
           {1s, "web process ended (crashed); reloading the page in 1 s"},
           {30s, "web process ended (crashed); reloading the page in 30 s"},
           {1ms, "web process ended (crashed); reloading the page in 1 s"},
           {1500ms, "web process ended (crashed); reloading the page in 2 s"},
       }) {
    EXPECT_EQ(page_process_ended_text("crashed", c.delay), c.text);
  }
}

}  // namespace
}  // namespace quorvane::shell
