#pragma once
// When a page whose web process has ended loads again. The first end reloads at once; ends that follow the
// reload closely wait longer each time (1 s, 2 s, 4 s ... up to 30 s), so that a page that cannot stay up
// does not keep the program relaunching it; a page that has stayed up for a minute since its reload counts
// as recovered and its next end reloads at once again.
//
// No clock of its own: the caller says when each end happened. One page's; the thread that owns the page.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::shell {

class ReloadBackoff {
 public:
  using Clock = std::chrono::steady_clock;

  struct Limits {
    Clock::duration first_delay = std::chrono::seconds(1);  // before the second reload in a row
    Clock::duration max_delay = std::chrono::seconds(30);
    // Up this long since its reload, a page has recovered.
    Clock::duration steady_after = std::chrono::minutes(1);
  };

  ReloadBackoff() = default;
  explicit ReloadBackoff(Limits limits) : limits_(limits) {}

  // The page's web process ended at `now`: how long to wait before loading the page again. The reload is
  // taken to start once that wait is over.
  Clock::duration ended(Clock::time_point now);

 private:
  Limits limits_;
  int ends_in_a_row_ = 0;
  std::optional<Clock::time_point> reloaded_at_;
};

// The start-up log's line for an end: "web process ended ({reason}); reloading the page", with " in {n} s"
// at the end when the reload waits (whole seconds, rounded up).
std::string page_process_ended_text(std::string_view reason, ReloadBackoff::Clock::duration delay);

}  // namespace quorvane::shell
