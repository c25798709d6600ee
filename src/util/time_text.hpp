#pragma once
// Times as text: RFC 3339 in UTC for everything stored or emitted, local time only for the start-up log.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

using SystemTime = std::chrono::system_clock::time_point;

// UTC as RFC 3339: date, "T", time, a fraction of 3, 6 or 9 digits (the fewest that hold the sub-second part
// exactly; none when it is zero) and the offset "+00:00", e.g. "2026-12-17T04:08:39.523918700+00:00".
std::string rfc3339_utc(SystemTime t);
std::string rfc3339_utc_now();

// Local time in the same form with the local offset (a zero offset is "+00:00", never "Z"),
// e.g. "2025-03-07T19:04:11.523918700+01:00".
std::string rfc3339_local(SystemTime t);
std::string rfc3339_local_now();

// Reads an RFC 3339 timestamp (any offset or "Z", optional fraction). Nothing for text that does not read.
std::optional<SystemTime> parse_rfc3339(std::string_view text);

// Whole seconds since the Unix epoch, UTC.
std::int64_t unix_seconds_now();

}  // namespace quorvane
