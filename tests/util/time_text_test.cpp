/*
 * Checks that time stamps are written as RFC 3339 text in UTC and in local time, and that reading
 * the text back gives the same instant. The formatting tables are used in both directions, and the
 * parser has further tables for spellings the writer never produces. Local formatting depends on
 * the process-wide `TZ` variable, so those tests run in a fixture that restores it.
 */
#include "util/time_text.hpp"

#include <gtest/gtest.h>

#include <time.h>
#include <cstdlib>
#include <optional>
#include <string>

namespace quorvane {
namespace {

using namespace std::chrono;

// Converts to the clock's own tick. The nanosecond cases need a clock that fine, as a coarser one
// would cut digits off.
SystemTime at(nanoseconds since_epoch) {
  return SystemTime{duration_cast<SystemTime::duration>(since_epoch)};
}

SystemTime at(sys_days day, nanoseconds in_day) {
  return at(day.time_since_epoch() + in_day);
}

struct FormatCase {
  SystemTime time;
  std::string text;
};

TEST(Rfc3339Utc, WritesFewestFractionDigitsAndZeroOffset) {
  // The fraction has zero, three, six or nine digits, whichever is the shortest that loses
  // nothing: 500 ms gives `.500`, 1 us gives `.000001`. One nanosecond before the epoch must round
  // down to the previous second, giving 23:59:59 and `.999999999`.
  const FormatCase cases[] = {
      {at(0ns), "1970-01-01T00:00:00+00:00"},
      {at(500ms), "1970-01-01T00:00:00.500+00:00"},
      {at(523918700ns), "1970-01-01T00:00:00.523918700+00:00"},
      {at(1us), "1970-01-01T00:00:00.000001+00:00"},
      {at(1ns), "1970-01-01T00:00:00.000000001+00:00"},
      {at(-1ns), "1969-12-31T23:59:59.999999999+00:00"},
      {at(sys_days{2024y / 2 / 29}, 23h + 59min + 59s + 999ms), "2024-02-29T23:59:59.999+00:00"},
      {at(sys_days{2026y / 12 / 17}, 4h + 8min + 39s + 523918700ns), "2026-12-17T04:08:39.523918700+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rfc3339_utc(c.time), c.text);
    EXPECT_EQ(parse_rfc3339(c.text), c.time) << c.text;
  }
}

// Each case switches the process time zone; the original one comes back afterwards.
class Rfc3339Local : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept as a copy, because later `setenv` calls may invalidate the pointer that `getenv`
    // returned.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    // An unset variable must become unset again, since an empty `TZ` isn't the same as none.
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // `tzset` makes the C library read the changed variable. These zone strings carry their own
  // rules, so no zone files are needed.
  static void use_zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(Rfc3339Local, WritesLocalOffsetWithMinutes) {
  struct Case {
    const char* zone;
    SystemTime time;
    std::string text;
  };
  // POSIX zone strings count the offset westwards, so `-5:30` means +05:30 in the output. The long
  // rule has summer time from the last Sunday in March to the last Sunday in October: 18:00 UTC is
  // 19:00 on 7 March, but 20:00 on 7 July.
  const Case cases[] = {
      {"UTC0", at(0ns), "1970-01-01T00:00:00+00:00"},
      {"<+0530>-5:30", at(500ms), "1970-01-01T05:30:00.500+05:30"},
      {"<-0330>3:30", at(1us), "1969-12-31T20:30:00.000001-03:30"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", at(sys_days{2025y / 3 / 7}, 18h + 4min + 11s + 523918700ns),
       "2025-03-07T19:04:11.523918700+01:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", at(sys_days{2025y / 7 / 7}, 18h), "2025-07-07T20:00:00+02:00"},
  };
  for (const auto& c : cases) {
    use_zone(c.zone);
    EXPECT_EQ(rfc3339_local(c.time), c.text) << c.zone;
    EXPECT_EQ(parse_rfc3339(c.text), c.time) << c.text;
  }
}

TEST(ParseRfc3339, AcceptsOffsetsSeparatorsAndFractions) {
  struct Case {
    std::string text;
    SystemTime time;
  };
  // The offset is subtracted to get UTC: 12:00 on 29 February at +23:59 is 12:01 on the day
  // before. Second 60 rolls over into the next minute, here into the new year.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", at(0ns)},
      {"1970-01-01t00:00:00z", at(0ns)},
      {"1970-01-01 00:00:00-00:00", at(0ns)},
      {"1970-01-01T01:30:00+01:30", at(0ns)},
      {"1969-12-31T22:00:00-02:00", at(0ns)},
      {"1970-01-01T00:00:00.5Z", at(500ms)},
      {"1970-01-01T00:00:00.1234567891234Z", at(123456789ns)},     // digits past the ninth are dropped
      {"2016-12-31T23:59:60Z", at(sys_days{2017y / 1 / 1}, 0ns)},  // leap second
      {"2024-02-29T12:00:00+23:59", at(sys_days{2024y / 2 / 28}, 12h + 1min)},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_rfc3339(c.text), c.time) << c.text;
}

TEST(ParseRfc3339, RejectsMalformedOrOutOfRangeText) {
  // Fields have fixed widths, and nothing may come before or after the text. Days are checked
  // against month and year, so 29 February fails for 2023. The last two dates are well formed, but
  // a 64-bit count of nanoseconds reaches only from about 1677 to 2262.
  const char* cases[] = {
      "",
      "2024-01-01",
      "2024-01-01T00:00:00",    // no offset
      "2024-01-01T00:00:00.Z",  // empty fraction
      "2024-01-01T00:00:00+0100",
      "2024-01-01T00:00:00+01",
      "2024-01-01T00:00:00+24:00",
      "2024-01-01T00:00:00+01:60",
      "2024-01-01T00:00:00Z ",
      " 2024-01-01T00:00:00Z",
      "2024-1-01T00:00:00Z",
      "2024-01-01X00:00:00Z",
      "2024/01/01T00:00:00Z",
      "2024-00-10T00:00:00Z",
      "2024-13-01T00:00:00Z",
      "2024-01-00T00:00:00Z",
      "2024-02-30T00:00:00Z",
      "2023-02-29T00:00:00Z",
      "2024-04-31T00:00:00Z",
      "2024-01-01T24:00:00Z",
      "2024-01-01T23:60:00Z",
      "2024-01-01T23:59:61Z",
      "2024-01-01T+1:00:00Z",
      "0001-01-01T00:00:00Z",  // outside what the clock holds
      "9999-12-31T23:59:59Z",
  };
  for (const char* text : cases) EXPECT_EQ(parse_rfc3339(text), std::nullopt) << text;
}

TEST(TimeNow, AgreesWithTheSystemClock) {
  // The two outer readings bracket the calls between them, so the order of these lines is part of
  // the test: `utc` is taken before `local`.
  const auto before = system_clock::now();
  const auto utc = parse_rfc3339(rfc3339_utc_now());
  const auto local = parse_rfc3339(rfc3339_local_now());
  const std::int64_t secs = unix_seconds_now();
  const auto after = system_clock::now();
  ASSERT_TRUE(utc && local);
  EXPECT_LE(before, *utc);
  EXPECT_LE(*utc, *local);
  EXPECT_LE(*local, after);
  // Whole seconds have lost their fraction, so the bounds must be rounded down too: a start at
  // 10.7 s with a result of 10 would otherwise fail.
  EXPECT_LE(floor<seconds>(before).time_since_epoch().count(), secs);
  EXPECT_LE(secs, floor<seconds>(after).time_since_epoch().count());
}

}  // namespace
}  // namespace quorvane
