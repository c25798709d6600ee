#pragma once
// The engine's clock, sleep and random source, behind one seam so that tests control time and draws. Every
// member left empty means the real thing: the system clock, the runtime's timers and the operating system's
// random numbers.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>

#include "util/saturating.hpp"
#include "util/time_text.hpp"

namespace quorvane {

struct EngineSeams {
  // The current UTC time.
  std::function<SystemTime()> now;
  // Waits `duration` inside a task (the engine loop's schedule).
  std::function<boost::asio::awaitable<void>(std::chrono::milliseconds)> sleep;
  // A number drawn uniformly from 0 to bound - 1; bound is at least 1.
  std::function<std::uint64_t(std::uint64_t bound)> random_below;
};

SystemTime seam_now(const EngineSeams& seams);
std::int64_t seam_unix_seconds(const EngineSeams& seams);
boost::asio::awaitable<void> seam_sleep(const EngineSeams& seams, std::chrono::milliseconds duration);
std::uint64_t seam_random_below(const EngineSeams& seams, std::uint64_t bound);

// Uniform in 0..bound-1 from the operating system's random source, without modulo bias. Throws
// std::system_error when the source cannot be read: a draw must never fall back to something predictable.
std::uint64_t os_random_below(std::uint64_t bound);

}  // namespace quorvane
