// Template expansion: the fixed placeholders, then the variables, each step over the previous one's output.

#include <gtest/gtest.h>

#include "chat/template.hpp"

namespace quorvane {
namespace {

TEST(ExpandTemplate, Cases) {
  const ChatMessage ann{.login = "ann", .display_name = "Ann"};
  const std::vector<CustomVariable> vars = {
      {"1", "count", "7"}, {"2", "greet", "hi ${user}"}, {"3", "x", "${count}"}};
  struct Case {
    const char* tmpl;
    ChatMessage context;
    const char* expected;
  };
  const Case cases[] = {
      {"Hi ${user} (${login}) in ${channel}: ${uptime}", ann, "Hi Ann (ann) in StreamerX: live"},
      {"${user}${user}${login}", ann, "AnnAnnann"},
      {"${missing} ${Count} ${count} ${ count}", ann, "${missing} ${Count} 7 ${ count}"},
      // a display name holding a placeholder is itself replaced by the later steps
      {"${user}", {.login = "bob", .display_name = "${login} ${channel}"}, "bob StreamerX"},
      // a variable value holding an earlier step's placeholder stays; a later variable's is replaced
      {"${greet} / ${x}", ann, "hi ${user} / ${count}"},
      {"$${user}} ${${user}}", ann, "$Ann} ${Ann}"},
      {"", ann, ""},
      {"${user", ann, "${user"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(expand_template(c.tmpl, c.context, "StreamerX", vars), c.expected) << c.tmpl;
}

TEST(ExpandTemplate, VariablesApplyInListOrder) {
  const ChatMessage none;
  // "a" comes first in the list: its value "${b}" is then replaced by "b"'s value.
  EXPECT_EQ(expand_template("${a}", none, "", {{"1", "a", "${b}"}, {"2", "b", "B"}}), "B");
  EXPECT_EQ(expand_template("${b}", none, "", {{"1", "a", "A"}, {"2", "b", "${a}"}}), "${a}");
}

TEST(ReplaceAll, NonOverlappingLeftToRight) {
  EXPECT_EQ(replace_all("aaaa", "aa", "b"), "bb");
  EXPECT_EQ(replace_all("aaa", "aa", "a"), "aa");
  EXPECT_EQ(replace_all("abc", "", "x"), "abc");
}

}  // namespace
}  // namespace quorvane
