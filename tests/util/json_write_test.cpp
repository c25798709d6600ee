#include <gtest/gtest.h>

#include "util/json_write.hpp"

namespace quorvane::json {
namespace {

TEST(JsonWrite, EscapesExactlyTheControlCharacters) {
  Value v = Value::object();
  v["s"] = std::string("q\" b\\ \b\f\n\r\t \x01\x1f \x7f é🎉");
  EXPECT_EQ(write_compact(v), "{\"s\":\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001\\u001f \x7f é🎉\"}");
}

TEST(JsonWrite, InvalidUtf8NeverThrows) {
  Value v = std::string(
      "a\xff"
      "b");
  EXPECT_EQ(write_compact(v),
            "\"a\xEF\xBF\xBD"
            "b\"");
}

TEST(JsonWrite, PrettyLayoutIndentsByTwoAndShiftsByDepth) {
  Value v = Value::object();
  v["a"] = 1;
  v["list"] = Value::array();
  v["obj"] = Value::object();
  v["obj"]["k"] = nullptr;
  EXPECT_EQ(write_pretty(v), "{\n  \"a\": 1,\n  \"list\": [],\n  \"obj\": {\n    \"k\": null\n  }\n}");
  Value small = Value::object();
  small["x"] = true;
  EXPECT_EQ(write_pretty(small, 2), "{\n      \"x\": true\n    }");
}

// A parsed document written again: member order, number kinds and the two documented rules.
TEST(JsonWrite, ParsedNodeWritesBackAsRead) {
  const struct {
    const char* text;
    const char* written;
  } cases[] = {
      {R"({"b":1,"a":[true,null,"x"],"c":{}})", R"({"b":1,"a":[true,null,"x"],"c":{}})"},
      {"[18446744073709551615,-9223372036854775808,0.5]", "[18446744073709551615,-9223372036854775808,0.5]"},
      {R"({"k":1,"m":2,"k":3})", R"({"k":3,"m":2})"},  // a repeated key: the last value, first place
      {"[1e999,-1e999,1]", "[null,null,1]"},           // too large for a double: null
  };
  for (const auto& c : cases)
    EXPECT_EQ(write_compact(node_to_value(parse(c.text))), c.written) << c.text;
}

}  // namespace
}  // namespace quorvane::json
