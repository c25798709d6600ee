#include "util/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

TEST(TrimUnicode, RemovesWhiteSpaceAtBothEndsOnly) {
  const Case cases[] = {
      {"  hello  ", "hello"},
      {"\t\n hi \r\n", "hi"},
      {"\u00A0x\u00A0", "x"},              // no-break space
      {"\u3000全角\u3000", "全角"},        // ideographic space
      {"\u2003a  b\u2003", "a  b"},        // em space; inner blanks stay
      {"\u0085x\u2028", "x"},              // next line, line separator
      {"\u200Bx\uFEFF", "\u200Bx\uFEFF"},  // zero width space and BOM are not white space
      {" \t\u00A0\u3000\u2003 ", ""},
      {"", ""},
      {"\xFF abc \xFE", "\xFF abc \xFE"},  // invalid bytes are not white space
      {" \xC3 ", "\xC3"},                  // truncated sequence stays, blanks around it go
      {"\xE3\x80 x", "\xE3\x80 x"},        // half of U+3000 is not a blank
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode(c.input), c.expected) << c.input;
}

TEST(ToLowerUnicode, LowerCasesFullyAndKeepsInvalidBytes) {
  const Case cases[] = {
      {"ÄBC", "äbc"},
      {"İ", "i\u0307"},  // full mapping: i + combining dot above
      {"Hello WORLD 123!", "hello world 123!"},
      {"😀 OK", "😀 ok"},
      {"", ""},
      {"AB\xFF"
       "CD",
       "ab\xFF"
       "cd"},
      {"\xC3"
       "X",
       "\xC3"
       "x"},                                 // lone lead byte of Ä
      {"É\xED\xA0\x80É", "é\xED\xA0\x80é"},  // encoded surrogate
      {"\xF0\x9F\x98"
       "ÄÖ\x80",
       "\xF0\x9F\x98"
       "äö\x80"},  // truncated emoji, stray trail byte
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower_unicode(c.input), c.expected) << c.input;
}

TEST(EqIgnoreAsciiCase, FoldsOnlyAsciiLetters) {
  struct EqCase {
    std::string a, b;
    bool equal;
  };
  const EqCase cases[] = {
      {"Hello", "hELLO", true}, {"", "", true},    {"abc", "abd", false},
      {"abc", "abcd", false},   {"Ä", "Ä", true},  {"Ä", "ä", false},
      {"@", "`", false},        {"[", "{", false}, {"!Cmd", "!cMD", true},
  };
  for (const auto& c : cases) EXPECT_EQ(eq_ignore_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(AsciiLower, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("ÄBC-xyz_@[Z]"), "Äbc-xyz_@[z]");
  EXPECT_EQ(ascii_lower(std::string("A\0B", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace quorvane
