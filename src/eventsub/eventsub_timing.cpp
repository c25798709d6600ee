/*
 * Converts the ad-break code's seconds into timer durations, clamped at both ends, and picks the
 * waits for silence and for failed sessions.
 */
#include "eventsub/eventsub_timing.hpp"

#include <limits>

namespace quorvane {

std::uint64_t AdsClock::epoch_seconds() const {
  if (now) return now();
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

std::chrono::milliseconds AdsClock::span(std::uint64_t seconds) const {
  using Rep = std::chrono::milliseconds::rep;
  // A negative unit counts as zero, which makes every span zero.
  const auto unit = static_cast<std::uint64_t>(second.count() < 0 ? 0 : second.count());
  // A year of waiting is as good as forever here, and keeps the timer arithmetic far from overflow.
  constexpr std::uint64_t kLongest = 365ULL * 24 * 3600 * 1000;
  // Dividing avoids the overflow a multiplication could cause: at 1000 ms, anything above
  // 31,536,000 seconds becomes one year.
  if (unit != 0 && seconds > kLongest / unit) return std::chrono::milliseconds(static_cast<Rep>(kLongest));
  return std::chrono::milliseconds(static_cast<Rep>(seconds * unit));
}

std::uint64_t keepalive_window_secs(std::uint64_t keepalive_secs) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Compared with half the maximum before doubling. A keepalive of 8 gives 16, raised to 20; 30
  // gives 60.
  const std::uint64_t doubled = keepalive_secs > kMax / 2 ? kMax : keepalive_secs * 2;
  return doubled < 20 ? 20 : doubled;
}

std::uint64_t eventsub_backoff_secs(std::string_view failure) {
  for (std::string_view word : {"channel:read:ads", "Authorize", "streamer"}) {
    if (failure.find(word) != std::string_view::npos) return 60;
  }
  return 5;
}

}  // namespace quorvane
