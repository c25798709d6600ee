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

}  // namespace
}  // namespace quorvane::json
