/*
 * Supplies the engine with time, waiting and random numbers, each from the function set in
 * EngineSeams or, when that is empty, from the system. Whole seconds are derived from seam_now, so
 * a replaced clock governs both. Unreplaced draws reduce 64-bit kernel values to the wanted range,
 * and a failed read leaves as an exception.
 */
#include "engine/engine_seams.hpp"

#include <sys/random.h>

#include <cerrno>
#include <limits>
#include <system_error>

#include "runtime/runtime.hpp"

namespace quorvane {

SystemTime seam_now(const EngineSeams& seams) {
  return seams.now ? seams.now() : std::chrono::system_clock::now();
}

std::int64_t seam_unix_seconds(const EngineSeams& seams) {
  return std::chrono::duration_cast<std::chrono::seconds>(seam_now(seams).time_since_epoch()).count();
}

boost::asio::awaitable<void> seam_sleep(const EngineSeams& seams, std::chrono::milliseconds duration) {
  if (seams.sleep)
    co_await seams.sleep(duration);
  else
    co_await sleep_for(duration);
}

std::uint64_t seam_random_below(const EngineSeams& seams, std::uint64_t bound) {
  return seams.random_below ? seams.random_below(bound) : os_random_below(bound);
}

namespace {

std::uint64_t os_random_u64() {
  std::uint64_t value = 0;
  auto* out = reinterpret_cast<unsigned char*>(&value);
  std::size_t done = 0;
  while (done < sizeof value) {
    // The call may deliver fewer bytes than asked for, so each round fills only what is still
    // missing.
    ssize_t n = ::getrandom(out + done, sizeof value - done, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      throw std::system_error(errno, std::generic_category(), "reading the system's random source");
    }
  }
  return value;
}

}  // namespace

std::uint64_t os_random_below(std::uint64_t bound) {
  if (bound <= 1) return 0;
  // Values at or above the largest multiple of bound are redrawn, so every remainder is equally likely.
  const std::uint64_t limit =
      std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % bound;
  for (;;) {
    std::uint64_t v = os_random_u64();
    // For a bound of 10 the limit ends in 610 and the largest value in 615, so the top six values
    // are redrawn.
    if (v < limit) return v % bound;
  }
}

}  // namespace quorvane
