/*
 * Works out the wait before a reload from the number of ends in a row and the time the last reload
 * was due, and words the log line for it.
 */
#include "shell/reload_backoff.hpp"

#include <algorithm>

namespace quorvane::shell {

ReloadBackoff::Clock::duration ReloadBackoff::ended(Clock::time_point now) {
  if (!reloaded_at_ || now - *reloaded_at_ >= limits_.steady_after) ends_in_a_row_ = 0;
  Clock::duration delay = Clock::duration::zero();
  if (ends_in_a_row_ > 0) {
    delay = limits_.first_delay;
    // With the default limits, ends in quick succession wait 0, 1, 2, 4, 8, 16 and then 30 s, the
    // seventh being 32 cut to the limit.
    for (int i = 1; i < ends_in_a_row_ && delay < limits_.max_delay; ++i) delay *= 2;
    delay = std::min(delay, limits_.max_delay);
  }
  // The count only needs to reach the cap; it never runs on without end.
  if (ends_in_a_row_ < 64) ++ends_in_a_row_;
  // Counted from when the reload is due, so the wait itself does not pass for time the page stayed
  // up.
  reloaded_at_ = now + delay;
  return delay;
}

std::string page_process_ended_text(std::string_view reason, ReloadBackoff::Clock::duration delay) {
  std::string text = "web process ended (";
  text += reason;
  text += "); reloading the page";
  if (delay > ReloadBackoff::Clock::duration::zero()) {
    text += " in ";
    text += std::to_string(std::chrono::ceil<std::chrono::seconds>(delay).count());
    text += " s";
  }
  return text;
}

}  // namespace quorvane::shell
