#pragma once
// The clock of the ad-break code and its timing rules. Every wait (keepalive window, back-off, reconnect
// wait, poll period, ad duration, call deadlines) is counted in the clock's seconds, so tests shorten them
// all at once instead of sleeping for real seconds.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

namespace quorvane {

struct AdsClock {
  // The length of one second of every wait.
  std::chrono::milliseconds second{1000};
  // Whole seconds since the Unix epoch, for the ad-start de-duplication; empty: the system clock (0 before
  // the epoch).
  std::function<std::uint64_t()> now;

  std::uint64_t epoch_seconds() const;
  // `seconds` of this clock as a duration for a timer; saturates instead of overflowing.
  std::chrono::milliseconds span(std::uint64_t seconds) const;
};

// The keepalive window: twice the keepalive, saturating, and never under 20 seconds.
std::uint64_t keepalive_window_secs(std::uint64_t keepalive_secs);

// The supervisor's wait after a failed session: 60 seconds when the text names the scope, the authorization
// or the streamer (letter case significant), 5 seconds otherwise.
std::uint64_t eventsub_backoff_secs(std::string_view failure);

inline constexpr std::uint64_t kDefaultKeepaliveSecs = 10;
inline constexpr std::uint64_t kReconnectWelcomeSecs = 15;
inline constexpr std::uint64_t kAdsPollSecs = 15;
// Opening a WebSocket (resolve, TCP, TLS and WebSocket handshakes) must finish within this.
inline constexpr std::uint64_t kConnectDeadlineSecs = 15;
// One Helix request (subscription calls, ads schedule) must be answered within this.
inline constexpr std::uint64_t kHelixDeadlineSecs = 20;
// The streamer-token lookup (up to a validation, a renewal and a second validation) within this.
inline constexpr std::uint64_t kTokenDeadlineSecs = 45;

}  // namespace quorvane
