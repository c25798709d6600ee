/*
 * Converts between system clock times and RFC 3339 text. Formatting splits a time into whole
 * seconds and a nanosecond remainder, breaks the seconds into calendar fields by chrono arithmetic
 * for UTC or by localtime_r for local time, and joins them in one shared formatter. Parsing walks
 * the text left to right with a cursor, then checks the ranges, takes off the offset and refuses
 * times the clock cannot hold.
 */
#include "util/time_text.hpp"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace quorvane {

namespace {

using namespace std::chrono;

struct Clock {
  long long year;
  unsigned month, day, hour, minute, second;
};

// Pads with zeros to at least `width` characters: 7 at width 2 gives "07", while a wider value is
// written whole.
void append_number(std::string& out, long long value, int width) {
  char buf[24];
  const int n = std::snprintf(buf, sizeof buf, "%0*lld", width, value);
  out.append(buf, static_cast<std::size_t>(n));
}

// The sub-second part with the fewest of 3, 6 or 9 digits that hold it exactly; nothing when it is zero.
void append_fraction(std::string& out, long long nanos) {
  if (nanos == 0) return;
  out.push_back('.');
  // The padding keeps leading zeros of the fraction: 1,500,000 ns gives ".001500" and 1,500 ns
  // gives ".000001500".
  if (nanos % 1'000'000 == 0) {
    append_number(out, nanos / 1'000'000, 3);
  } else if (nanos % 1'000 == 0) {
    append_number(out, nanos / 1'000, 6);
  } else {
    append_number(out, nanos, 9);
  }
}

// Always "±HH:MM": a zero offset is "+00:00", never "Z".
void append_offset(std::string& out, long offset_seconds) {
  // The sign is written on its own because the hour part can be zero: -1800 seconds must give
  // "-00:30".
  out.push_back(offset_seconds < 0 ? '-' : '+');
  const long minutes = std::labs(offset_seconds) / 60;
  append_number(out, minutes / 60, 2);
  out.push_back(':');
  append_number(out, minutes % 60, 2);
}

std::string format(const Clock& c, long long nanos, long offset_seconds) {
  std::string out;
  // 35 characters hold a four-digit year with nine fraction digits and the offset.
  out.reserve(35);
  append_number(out, c.year, 4);
  out.push_back('-');
  append_number(out, c.month, 2);
  out.push_back('-');
  append_number(out, c.day, 2);
  out.push_back('T');
  append_number(out, c.hour, 2);
  out.push_back(':');
  append_number(out, c.minute, 2);
  out.push_back(':');
  append_number(out, c.second, 2);
  append_fraction(out, nanos);
  append_offset(out, offset_seconds);
  return out;
}

struct Split {
  sys_seconds seconds;
  long long nanos;  // 0 to 999,999,999, also before 1970
};

Split split(SystemTime t) {
  // floor rounds towards the past, so 1 ns before the epoch becomes second -1 plus 999,999,999 ns;
  // a plain cast would give second 0 and -1 ns.
  const auto secs = floor<seconds>(t);
  return {secs, duration_cast<nanoseconds>(t - secs).count()};
}

// A cursor over the text being parsed; every reader consumes only on success.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool done() const { return pos_ == text_.size(); }

  // Reads exactly `count` digits; `out` and the position change only after all of them have been
  // checked.
  bool digits(int count, unsigned& out) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i) {
      if (!is_digit(pos_ + i)) return false;
      value = value * 10 + static_cast<unsigned>(text_[pos_ + i] - '0');
    }
    pos_ += static_cast<std::size_t>(count);
    out = value;
    return true;
  }

  // One of the given characters, or '\0' when the next one is not among them.
  char one_of(std::string_view allowed) {
    if (done() || allowed.find(text_[pos_]) == std::string_view::npos) return '\0';
    return text_[pos_++];
  }

  // One or more digits read as a fraction of a second; digits past the ninth are checked but not used.
  bool fraction(long long& nanos) {
    const std::size_t start = pos_;
    long long value = 0;
    while (is_digit(pos_)) {
      if (pos_ - start < 9) value = value * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    if (pos_ == start) return false;
    // Scales a short fraction up to nanoseconds: ".5" reads as 5 and is multiplied by ten eight
    // times, giving 500,000,000.
    for (std::size_t used = pos_ - start; used < 9; ++used) value *= 10;
    nanos = value;
    return true;
  }

 private:
  bool is_digit(std::size_t at) const { return at < text_.size() && text_[at] >= '0' && text_[at] <= '9'; }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string rfc3339_utc(SystemTime t) {
  const Split s = split(t);
  // Flooring to the day keeps the time of day non-negative before 1970 too, which the unsigned
  // casts below rely on.
  const auto day = floor<days>(s.seconds);
  const year_month_day ymd{day};
  const hh_mm_ss hms{s.seconds - day};
  const Clock c{static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()),
                static_cast<unsigned>(hms.hours().count()),
                static_cast<unsigned>(hms.minutes().count()),
                static_cast<unsigned>(hms.seconds().count())};
  return format(c, s.nanos, 0);
}

std::string rfc3339_utc_now() {
  return rfc3339_utc(system_clock::now());
}

std::string rfc3339_local(SystemTime t) {
  const Split s = split(t);
  const time_t tt = static_cast<time_t>(s.seconds.time_since_epoch().count());
  tm local{};
  // If no local calendar time can be worked out, the UTC form still names the same instant.
  if (localtime_r(&tt, &local) == nullptr) return rfc3339_utc(t);
  const Clock c{local.tm_year + 1900LL,
                static_cast<unsigned>(local.tm_mon + 1),
                static_cast<unsigned>(local.tm_mday),
                static_cast<unsigned>(local.tm_hour),
                static_cast<unsigned>(local.tm_min),
                static_cast<unsigned>(local.tm_sec)};
  // tm_gmtoff is the offset in force at that instant, daylight saving included.
  return format(c, s.nanos, local.tm_gmtoff);
}

std::string rfc3339_local_now() {
  return rfc3339_local(system_clock::now());
}

std::optional<SystemTime> parse_rfc3339(std::string_view text) {
  Reader r(text);
  unsigned y, mo, d, h, mi, sec;
  // The chain stops at the first mismatch, so each reader starts where the last one ended. Ranges
  // are checked later, once the whole text has been read.
  if (!r.digits(4, y) || !r.one_of("-") || !r.digits(2, mo) || !r.one_of("-") || !r.digits(2, d) ||
      !r.one_of("Tt ") || !r.digits(2, h) || !r.one_of(":") || !r.digits(2, mi) || !r.one_of(":") ||
      !r.digits(2, sec)) {
    return std::nullopt;
  }
  long long nanos = 0;
  // A point must be followed by at least one digit; without a point the nanoseconds stay zero.
  if (r.one_of(".") && !r.fraction(nanos)) return std::nullopt;

  seconds offset{0};
  if (!r.one_of("Zz")) {
    const char sign = r.one_of("+-");
    unsigned oh, om;
    if (!sign || !r.digits(2, oh) || !r.one_of(":") || !r.digits(2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset = hours{oh} + minutes{om};
    if (sign == '-') offset = -offset;
  }
  if (!r.done()) return std::nullopt;

  // A second of 60 is the leap second RFC 3339 allows; the arithmetic below carries it into the next minute.
  const year_month_day ymd{year{static_cast<int>(y)}, month{mo}, day{d}};
  // ok() refuses days the month does not have, such as 30 February.
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  const sys_seconds local_secs = sys_days{ymd} + hours{h} + minutes{mi} + seconds{sec};
  // The text shows UTC plus the offset, so the offset is subtracted: 10:00+02:00 is 08:00 UTC.
  const sys_seconds utc_secs = local_secs - offset;

  // Years 0000-9999 reach past what the clock's 64-bit nanosecond count can hold.
  if (utc_secs < ceil<seconds>(SystemTime::min()) || utc_secs >= floor<seconds>(SystemTime::max())) {
    return std::nullopt;
  }
  // The upper bound above is exclusive, so there is still room to add up to 999,999,999 ns without
  // overflow.
  return SystemTime{duration_cast<SystemTime::duration>(utc_secs.time_since_epoch() + nanoseconds{nanos})};
}

std::int64_t unix_seconds_now() {
  return floor<seconds>(system_clock::now()).time_since_epoch().count();
}

}  // namespace quorvane
