/*
 * Pins how JSON text becomes a tree of nodes and how typed readers take values out of it,
 * including the exact error wording with line and column. Parsing keeps number kinds, repeated
 * keys and positions; the readers then refuse a wrong kind or range. `parse` records positions,
 * while `parse_value` and the nlohmann conversion serve callers without a text to point into. Many
 * tests therefore parse first and read second, and it matters which of the two steps fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "util/json_node.hpp"
#include "util/json_read.hpp"

namespace quorvane::json {
namespace {

// Returns the message of a JSON error thrown by `read`. Other exceptions pass through and fail the
// test, and the fixed text for success can't be mistaken for a real message.
template <class F>
std::string read_error(F read) {
  try {
    read();
  } catch (const Error& e) {
    return e.what();
  }
  return "<no error>";
}

std::string parse_error(std::string_view text) {
  try {
    parse(text);
  } catch (const Error& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(JsonParse, SyntaxErrorsNameWhatAndWhere) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"{\"a\":1}x", "trailing characters at line 1 column 8"},
      {"{\"a\":1}\n\n  }", "trailing characters at line 3 column 3"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1,2,]", "trailing comma at line 1 column 6"},
      {"{a:1}", "key must be a string at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\qb\"", "invalid escape at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"nul1", "expected ident at line 1 column 4"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 7"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
}

// A number too large or too small for a double is still a number: whether it is too large is told from its
// magnitude, not from how it is written, and only a reader that reads it refuses it.
TEST(JsonParse, OutOfRangeNumbersByMagnitude) {
  // Long runs of zeros make the written exponent and the real magnitude disagree. A 1 with 310
  // zeros is 1e310, and `e-1` brings it only to 1e309, still above the largest double of about
  // 1.8e308.
  const std::string zeros310(310, '0');
  const std::string zeros400(400, '0');
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string text;
    double value;
  } cases[] = {
      {"1e999", inf},
      {"-1e999", -inf},
      {"1" + zeros310 + "e-1", inf},          // 1e309: a negative exponent, still too large
      {"-1" + zeros310 + ".5e-2", -1e308},    // long mantissa brought into range
      {"0.000001e400", inf},                  // 1e394
      {"1e99999999999999999999999999", inf},  // an exponent past 64 bits
      {"0." + zeros400 + "1", 0.0},           // 1e-401: no exponent, too small
      {"-0." + zeros400 + "1", -0.0},
      {"0." + zeros400 + "1e+100", 1e-301},  // brought into range
      {"1e-999", 0.0},
      {"123.456e-99999999999999999999999999", 0.0},
  };
  for (const auto& c : cases) {
    Node n;
    ASSERT_NO_THROW(n = parse(c.text)) << c.text.substr(0, 40);
    EXPECT_EQ(n.kind, Kind::Float) << c.text.substr(0, 40);
    EXPECT_EQ(n.float_value, c.value) << c.text.substr(0, 40);
    // -0.0 and 0.0 compare equal, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(n.float_value), std::signbit(c.value)) << c.text.substr(0, 40);
    // Infinity marks a number that was too large. Each reader tried here reports the range, even
    // the string reader, for which the kind would be wrong as well. The number is the whole text,
    // so its end column equals the text's length. Numbers too small became zero and are refused
    // like ordinary floats, by type.
    if (std::isinf(c.value)) {
      EXPECT_EQ(read_error([&] { read_i64(n); }),
                "number out of range at line 1 column " + std::to_string(c.text.size()));
      EXPECT_EQ(read_error([&] { read_string(n); }),
                "number out of range at line 1 column " + std::to_string(c.text.size()));
    } else {
      EXPECT_EQ(read_error([&] { read_i64(n); }).rfind("invalid type: floating point", 0), 0u);
    }
  }

  // Skipped where no reader knows the key, in an object and inside a skipped array.
  const std::string doc =
      R"({"huge":1)" + zeros310 + R"(e-1,"tiny":0.)" + zeros400 + R"(1,"list":[-1e999],"s":"x"})";
  // Parsing must get past all three extreme numbers to reach `s`, the only value that is read.
  Node n = parse(doc);
  EXPECT_EQ(n.members.size(), 4u);
  EXPECT_EQ(read_string(n.members[3].value), "x");
}

TEST(JsonParse, NestingIsBounded) {
  // The text is also unfinished, but depth is noticed first: the error comes at column 129, long
  // before the end. The 100 closed levels below must pass.
  std::string deep(200, '[');
  EXPECT_EQ(parse_error(deep), "recursion limit exceeded at line 1 column 129");
  std::string fine = std::string(100, '[') + std::string(100, ']');
  EXPECT_NO_THROW(parse(fine));
}

TEST(JsonParse, KeepsNumberKindsAndDecodesStrings) {
  Node n = parse(R"([0, -0, 9223372036854775807, 18446744073709551615, -9223372036854775808, 1.0, 5e3,
                    18446744073709551616, "a\"\\\/\b\f\n\r\t\u00e9\ud83c\udf89", "🎉"])");
  ASSERT_EQ(n.items.size(), 10u);
  EXPECT_EQ(n.items[0].kind, Kind::PosInt);
  EXPECT_EQ(n.items[1].kind, Kind::PosInt);
  EXPECT_EQ(n.items[2].uint_value, 9223372036854775807u);
  EXPECT_EQ(n.items[3].uint_value, 18446744073709551615u);
  EXPECT_EQ(n.items[4].int_value, INT64_MIN);
  EXPECT_EQ(n.items[5].kind, Kind::Float);
  EXPECT_EQ(n.items[6].kind, Kind::Float);
  EXPECT_EQ(n.items[7].kind, Kind::Float);
  EXPECT_EQ(n.items[8].text, "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x8E\x89");
  EXPECT_EQ(n.items[9].text, "🎉");
}

TEST(JsonParse, KeepsRepeatedKeysInOrderWithPositions) {
  Node n = parse("{\n  \"a\": 1,\n  \"a\": [true]\n}");
  ASSERT_EQ(n.members.size(), 2u);
  EXPECT_EQ(n.members[1].key_end.line, 3u);
  EXPECT_EQ(n.members[1].key_end.column, 5u);
  EXPECT_EQ(n.members[1].value.begin.column, 8u);
  EXPECT_EQ(n.members[1].value.end.column, 13u);
  EXPECT_EQ(n.end.line, 4u);
  EXPECT_EQ(n.end.column, 1u);
}

TEST(JsonParse, ParsedValuesCarryNoPositions) {
  Node n = parse_value(R"({"a": [1]})");
  EXPECT_FALSE(n.from_text());
  EXPECT_FALSE(n.members[0].value.items[0].begin.valid());
  // Nor do their syntax errors.
  for (const char* text : {"", "{", "[1,]", "{\"a\":1}x", "\"\\q\""}) {
    try {
      parse_value(text);
      ADD_FAILURE() << text;
    } catch (const Error& e) {
      EXPECT_FALSE(e.pos().valid()) << text;
      // Without a position, the full text is just the message, with no "at line" ending.
      EXPECT_EQ(std::string(e.what()), e.message()) << text;
    }
  }
}

TEST(JsonParse, FromNlohmannKeepsKinds) {
  auto v = nlohmann::json::parse(
      R"({"i": -3, "u": 18446744073709551615, "f": 1.0, "s": "x", "b": false, "n": null})");
  Node n = from_nlohmann(v);
  ASSERT_EQ(n.members.size(), 6u);
  // Throws on an unknown key, so a member lost in the conversion fails the test instead of
  // returning a dangling reference.
  auto member = [&](std::string_view key) -> const Node& {
    for (const auto& m : n.members)
      if (m.key == key) return m.value;
    throw std::out_of_range(std::string(key));
  };
  auto kind_of = [&](std::string_view key) { return member(key).kind; };
  EXPECT_EQ(kind_of("i"), Kind::NegInt);
  EXPECT_EQ(kind_of("u"), Kind::PosInt);
  EXPECT_EQ(kind_of("f"), Kind::Float);
  EXPECT_EQ(kind_of("s"), Kind::String);
  EXPECT_EQ(kind_of("b"), Kind::Bool);
  EXPECT_EQ(describe(member("f")), "floating point `1.0`");
}

TEST(JsonRead, ScalarRulesAndMessages) {
  struct Case {
    const char* text;
    const char* type;   // "string", "bool", "i64", "u64", "u16"
    // "Invalid type" means the wrong kind; "invalid value" means an integer outside the target's
    // range, such as 9223372036854775808, one above the i64 maximum. `5e3` is a float to the i64
    // reader, even though it equals 5000. Scalars are reported at their last character, lists and
    // maps at their opening bracket, hence column 1 for `[1]`.
    const char* error;  // empty: reads
  } cases[] = {
      {"\"x\"", "string", ""},
      {"null", "string", "invalid type: null, expected a string at line 1 column 4"},
      {"5", "string", "invalid type: integer `5`, expected a string at line 1 column 1"},
      {"true", "bool", ""},
      {"1", "bool", "invalid type: integer `1`, expected a boolean at line 1 column 1"},
      {"\"1\"", "i64", "invalid type: string \"1\", expected i64 at line 1 column 3"},
      {"1.0", "i64", "invalid type: floating point `1.0`, expected i64 at line 1 column 3"},
      {"5e3", "i64", "invalid type: floating point `5000.0`, expected i64 at line 1 column 3"},
      {"50.5", "i64", "invalid type: floating point `50.5`, expected i64 at line 1 column 4"},
      {"-3", "i64", ""},
      {"9223372036854775807", "i64", ""},
      {"9223372036854775808", "i64",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
      {"-9223372036854775808", "i64", ""},
      {"[1]", "i64", "invalid type: sequence, expected i64 at line 1 column 1"},
      {"{}", "i64", "invalid type: map, expected i64 at line 1 column 1"},
      {"65535", "u16", ""},
      {"0", "u16", ""},
      {"70000", "u16", "invalid value: integer `70000`, expected u16 at line 1 column 5"},
      {"-1", "u16", "invalid value: integer `-1`, expected u16 at line 1 column 2"},
      {"\"1920\"", "u16", "invalid type: string \"1920\", expected u16 at line 1 column 6"},
      {"18446744073709551615", "u64", ""},
      {"-5", "u64", "invalid value: integer `-5`, expected u64 at line 1 column 2"},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      Node n = parse(c.text);
      std::string t = c.type;
      // One line for each type name in the table. A new name needs its own line, since an
      // unmatched one reads nothing and leaves `got` empty.
      if (t == "string") read_string(n);
      if (t == "bool") read_bool(n);
      if (t == "i64") read_i64(n);
      if (t == "u64") read_u64(n);
      if (t == "u16") read_u16(n);
    } catch (const Error& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.error) << c.text << " as " << c.type;
  }
}

TEST(JsonRead, StringsInMessagesAreEscaped) {
  // The parser decodes the quote and the newline, so the message has to escape them again to stay
  // on one line.
  Node n = parse_value(R"("a\"b\n")");
  try {
    read_bool(n);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "invalid type: string \"a\\\"b\\n\", expected a boolean");
  }
}

// One item of another kind refuses the whole list; there is no partial result. Null isn't taken
// for an empty list.
TEST(JsonRead, StringListsAreStrict) {
  EXPECT_EQ(read_string_list(parse_value(R"(["a","b"])")), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(read_string_list(parse_value("[]")).empty());
  EXPECT_THROW(read_string_list(parse_value(R"(["a", 1])")), Error);
  EXPECT_THROW(read_string_list(parse_value("null")), Error);
}

}  // namespace
}  // namespace quorvane::json
