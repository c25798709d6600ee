#include "util/uuid.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <unordered_set>

namespace quorvane {
namespace {

// Matches `text` against a shape where 'x' is a lower-case hex digit, 'y' the variant digit 8, 9, a or b, and
// any other character stands for itself.
bool has_shape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool ok = shape[i] == 'x'   ? std::string_view("0123456789abcdef").find(c) != std::string_view::npos
                    : shape[i] == 'y' ? std::string_view("89ab").find(c) != std::string_view::npos
                                      : c == shape[i];
    if (!ok) return false;
  }
  return true;
}

TEST(Uuid, HasVersion4FormAndDoesNotRepeat) {
  std::unordered_set<std::string> seen;
  for (int i = 0; i < 3000; ++i) {
    const std::string a = new_uuid_v4();
    const std::string b = new_uuid_v4_simple();
    ASSERT_TRUE(has_shape(a, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx")) << a;
    ASSERT_TRUE(has_shape(b, "xxxxxxxxxxxx4xxxyxxxxxxxxxxxxxxx")) << b;
    ASSERT_TRUE(seen.insert(a).second) << a;
    ASSERT_TRUE(seen.insert(b).second) << b;
  }
}

}  // namespace
}  // namespace quorvane
