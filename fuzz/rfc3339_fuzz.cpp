// RFC 3339 times fed any text, and any instant the clock can hold written and read back. Besides never
// crashing:
//   - a time that reads is the instant the C library's timegm gives for its fields, less its offset, plus its
//     fraction (only the first nine digits of which count);
//   - every instant writes (in UTC and in local time) and reads back as the same instant, and the UTC text of
//     what was read is stable.

#include <time.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "util/time_text.hpp"

namespace {

using quorvane::SystemTime;
using quorvane::fuzz::require;

bool digits(std::string_view text, std::size_t at, std::size_t count, long long& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// The instant an accepted text names, computed on another road: timegm for the fields, then the offset and
// the fraction by hand. Only called for texts the reader accepted, so the layout is known to be right.
std::chrono::nanoseconds expected_since_epoch(std::string_view text) {
  long long year, month, day, hour, minute, second;
  digits(text, 0, 4, year);
  digits(text, 5, 2, month);
  digits(text, 8, 2, day);
  digits(text, 11, 2, hour);
  digits(text, 14, 2, minute);
  digits(text, 17, 2, second);
  std::size_t at = 19;
  long long nanos = 0;
  if (at < text.size() && text[at] == '.') {
    long long scale = 100'000'000;
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      nanos += (text[at] - '0') * scale;
      scale /= 10;
    }
  }
  long long offset = 0;
  if (text[at] == '+' || text[at] == '-') {
    long long oh, om;
    digits(text, at + 1, 2, oh);
    digits(text, at + 4, 2, om);
    offset = (oh * 60 + om) * 60 * (text[at] == '-' ? -1 : 1);
  }
  tm fields{};
  fields.tm_year = static_cast<int>(year - 1900);
  fields.tm_mon = static_cast<int>(month - 1);
  fields.tm_mday = static_cast<int>(day);
  fields.tm_hour = static_cast<int>(hour);
  fields.tm_min = static_cast<int>(minute);
  fields.tm_sec = static_cast<int>(second);
  const long long seconds = static_cast<long long>(timegm(&fields)) - offset;
  return std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos);
}

void check_written(SystemTime t) {
  const std::string utc = quorvane::rfc3339_utc(t);
  const auto utc_back = quorvane::parse_rfc3339(utc);
  require(utc_back && *utc_back == t, "a UTC time does not read back", utc);
  // Local offsets in whole minutes hold from 1980 on; some zones' older offsets had seconds, which the
  // written form has no place for.
  if (t < SystemTime(std::chrono::sys_days(std::chrono::year(1980) / 1 / 1))) return;
  const std::string local = quorvane::rfc3339_local(t);
  const auto local_back = quorvane::parse_rfc3339(local);
  require(local_back && *local_back == t, "a local time does not read back", local);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = quorvane::fuzz::as_text(data, size);
  if (const auto t = quorvane::parse_rfc3339(text)) {
    require(t->time_since_epoch() == expected_since_epoch(text), "a time reads as another instant",
            std::string(text) + " / " + quorvane::rfc3339_utc(*t));
    check_written(*t);
    const std::string utc = quorvane::rfc3339_utc(*t);
    require(quorvane::rfc3339_utc(*quorvane::parse_rfc3339(utc)) == utc, "the UTC text is not stable", utc);
  }

  // The first eight bytes as a count of the clock's ticks: every instant it holds in whole seconds (the
  // reader refuses the part-second at either end of the clock's range).
  if (size >= 8) {
    std::int64_t ticks;
    std::memcpy(&ticks, data, sizeof ticks);
    const SystemTime t{SystemTime::duration(ticks)};
    using std::chrono::seconds;
    if (t >= std::chrono::ceil<seconds>(SystemTime::min()) &&
        t < std::chrono::floor<seconds>(SystemTime::max()))
      check_written(t);
  }
  return 0;
}
