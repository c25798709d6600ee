/*
 * Covers the chain from raw version text to the newer-or-not decision: normalising, reading up to
 * three numbers, comparing them. None of the steps reports an error; unusable parts count as zero.
 */
#include "updates/version_text.hpp"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(NormalizeVersion, TrimsThenDropsLeadingLowerCaseVs) {
  const std::pair<const char*, const char*> cases[] = {
      {" v0.2.0 ", "0.2.0"}, {"vv1", "1"},
      {"V1", "V1"},          {"v", ""},
      {" v ", ""},           {"\u00a00.1.8\u2003", "0.1.8"},  // Unicode white space counts too
      {"v 1", " 1"},                                          // only the outer ends are trimmed
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(normalize_version(text), want) << '"' << text << '"';
}

TEST(ParseVersionTriple, ReadsLeadingDigitsOfTheFirstThreeParts) {
  // A part without a leading digit gives 0, and so does one with a sign or a space in front. The
  // largest 64-bit value is kept; one more turns that part into 0, while the next part is still
  // read.
  const std::pair<const char*, VersionTriple> cases[] = {
      {"1.2", {1, 2, 0}},
      {"1.10.0-beta", {1, 10, 0}},
      {"2.rc1.3", {2, 0, 3}},
      {"1.2.3.4", {1, 2, 3}},
      {"", {0, 0, 0}},
      {"..7", {0, 0, 7}},
      {"18446744073709551615.1", {18446744073709551615ull, 1, 0}},
      {"18446744073709551616.1", {0, 1, 0}},  // beyond 64 bits
      {"+1.-2. 3", {0, 0, 0}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_version_triple(text), want) << '"' << text << '"';
}

TEST(LeadingDigits, StopsAtTheFirstOtherCharacter) {
  EXPECT_EQ(leading_digits("10-beta"), "10");
  EXPECT_EQ(leading_digits("rc1"), "");
  EXPECT_EQ(leading_digits("\u0661"), "");  // Arabic-Indic one is no ASCII digit
}

TEST(IsNewer, FirstDifferingNumberDecides) {
  auto newer = [](const char* latest, const char* current) {
    return is_newer(parse_version_triple(latest), parse_version_triple(current));
  };
  EXPECT_TRUE(newer("0.1.10", "0.1.9"));
  EXPECT_FALSE(newer("0.1.9", "0.1.10"));
  EXPECT_TRUE(newer("1.0.0", "0.99.99"));
  EXPECT_FALSE(newer("0.1.8.1", "0.1.8"));
  EXPECT_FALSE(newer("0.1.8", "0.1.8"));
}

}  // namespace
}  // namespace quorvane
