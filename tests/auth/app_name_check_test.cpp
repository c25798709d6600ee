/*
 * Checks how a typed Twitch app name is judged. A precheck either settles the outcome or yields a
 * login; for a login, the check_app_name command sends a GraphQL lookup and turns the answer into
 * available, taken, unknown or a command error. The first tests call the helpers directly, the
 * later ones go through the command with the fixture's fake Twitch, so they can also assert what
 * was sent or that nothing was.
 */
#include "auth/app_name_check.hpp"

#include <gtest/gtest.h>

#include "auth/auth_fixture.hpp"

namespace quorvane {
namespace {

using testing::AuthReply;
using testing::FakeReply;
using testing::TwitchPath;

const std::string kUnchecked =
    "Twitch can\u2019t verify this style of app name ahead of time. If Create fails, try a shorter unique "
    "name "
    "(letters/numbers) that includes your channel.";

// Counts copies of the piece, not bytes, so 60 copies of the three-byte euro sign give 180 bytes.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(AppNameCheck, SlugAndLetters) {
  EXPECT_EQ(app_name_slug("My Cool-Bot_2\t\xC3\xA9!"), "my_cool_bot2");
  // The literal is split because a hex escape swallows every hex digit after it, and d is one. The
  // limit of 5 keeps a, b, C, d and 9 and drops x.
  EXPECT_EQ(app_name_alnum("a-b C\xC3\xA9"
                           "d_9 x",
                           5),
            "abCd9");
  EXPECT_EQ(app_name_alnum("__", 12), "");
}

// The outcome decided without a lookup, or the login that is looked up.
TEST(AppNameCheck, NamesDecidedBeforeAnyLookup) {
  struct Case {
    std::string name;
    std::string expected;  // "lookup {login}", or "{status} {suggested}"
  };
  const std::string thirty = "abcdefghijklmnopqrstuvwxyzABCD";
  // The length limits apply to the trimmed name and count characters: 60 euro signs are 180 bytes
  // yet pass the maximum of 100. A slug too short or too long for a login, as from abc or the 30
  // letters, is not looked up. The suggestion is then the first 12 letters or digits plus Bot, or
  // MyChannelBot when none remain.
  const Case cases[] = {
      {"ab", "invalid (null)"},
      {"  ab \t", "invalid (null)"},
      {repeat("a", 101), "invalid (null)"},
      {repeat("a", 100), "unchecked aaaaaaaaaaaaBot"},
      {"\xC3\xA9\xC3\xA8\xC3\xA0", "unchecked MyChannelBot"},
      {repeat("\xE2\x82\xAC", 60), "unchecked MyChannelBot"},
      {"abc", "unchecked abcBot"},
      {"____", "unchecked MyChannelBot"},
      {"!?.,", "unchecked MyChannelBot"},
      {"-- Bot --", "unchecked BotBot"},
      {thirty, "unchecked abcdefghijklBot"},
      {"My Cool Bot", "lookup my_cool_bot"},
      {"my_bot", "lookup mybot"},
      {"Caf\xC3\xA9 Bot", "lookup caf_bot"},
      {"  -Demo Bot-  ", "lookup demo_bot"},
  };
  for (const Case& c : cases) {
    auto decided = app_name_detail::precheck(c.name);
    std::string got;
    if (auto* login = std::get_if<std::string>(&decided)) {
      got = "lookup " + *login;
    } else {
      const AppNameCheck& check = std::get<AppNameCheck>(decided);
      got = check.status + " " + check.suggested.value_or("(null)");
      // An unchecked name is still ok, because the user may go on and try it.
      EXPECT_EQ(check.ok, check.status != "invalid") << c.name;
      EXPECT_EQ(check.message,
                check.status == "invalid" ? "Name must be between 3 and 100 characters." : kUnchecked)
          << c.name;
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

class AppNameLookupTest : public testing::AuthFixture {
 protected:
  static std::string reply_json(std::string status, std::string message,
                                std::optional<std::string> suggested) {
    // ok is fixed at true, which fits available, taken, unknown and unchecked; the invalid reply
    // is spelled out where it is expected.
    return app_name_check_to_json({true, std::move(status), std::move(message), std::move(suggested)});
  }
};

// The reply of check_app_name for the lookup of "demo_bot".
TEST_F(AppNameLookupTest, RepliesForEachLookupAnswer) {
  const std::string available =
      "No Twitch account uses \u201Cdemo_bot\u201D \u2014 good unique choice for your app name.";
  auto taken = [](const std::string& name) {
    return "\u201C" + name +
           "\u201D is already a Twitch username. App names are separate, but for uniqueness try adding your "
           "channel name.";
  };
  const std::string unknown =
      "Couldn\u2019t reach Twitch to check. You can continue \u2014 if the name is taken when you Create, "
      "pick "
      "another.";
  struct Case {
    const char* name;
    std::optional<FakeReply> reply;  // none: the transport fails
    AuthReply expected;
  };
  // A 200 without a user means available, even if it carries errors instead of data. A user that
  // is not null means taken, even the number 5, and the text quotes displayName or else the login.
  // The 429 and 500 cases give unknown whatever their body, while a 200 that cannot be read or
  // parsed fails the command: 100 bytes announced and 50 sent leave 50 remaining.
  const Case cases[] = {
      {"user null",
       FakeReply::json(200, R"({"data":{"user":null}})"),
       {true, reply_json("available", available, std::nullopt)}},
      {"only errors",
       FakeReply::json(200, R"({"errors":[{"message":"bad"}]})"),
       {true, reply_json("available", available, std::nullopt)}},
      {"user without displayName",
       FakeReply::json(200, R"({"data":{"user":{"id":"1","login":"demo_bot"}}})"),
       {true, reply_json("taken", taken("demo_bot"), "demo_bot_bot")}},
      {"user with displayName",
       FakeReply::json(200, R"({"data":{"user":{"displayName":"Demo_Bot"}}})"),
       {true, reply_json("taken", taken("Demo_Bot"), "demo_bot_bot")}},
      {"user not an object",
       FakeReply::json(200, R"({"data":{"user":5}})"),
       {true, reply_json("taken", taken("demo_bot"), "demo_bot_bot")}},
      {"429", FakeReply::json(429, "{}"), {true, reply_json("unknown", unknown, "demo_bot_bot")}},
      {"500 with HTML",
       FakeReply::text(500, "<html>"),
       {true, reply_json("unknown", unknown, "demo_bot_bot")}},
      {"200 with HTML", FakeReply::text(200, "<html>"), {false, "error decoding response body"}},
      {"500 with an endless body",
       FakeReply::misbehaving(500, {.announced = std::nullopt, .endless = true}),
       {true, reply_json("unknown", unknown, "demo_bot_bot")}},
      {"200 with an endless body",
       FakeReply::misbehaving(200, {.announced = std::nullopt, .endless = true}),
       {false, "response body larger than 1048576 bytes"}},
      {"200 cut short",
       FakeReply::misbehaving(200, {.announced = 100, .sent = 50}),
       {false, "transfer closed with 50 bytes remaining to read"}},
      {"transport failure", std::nullopt, {false, "SSL connect error"}},
  };
  for (const Case& c : cases) {
    if (c.reply) {
      twitch().once(TwitchPath::gql, *c.reply);
    } else {
      // Stays registered for the rest of the test, so the transport case has to be last: a later
      // case would fail here before reaching its queued reply.
      fail_transport("/gql", "SSL connect error");
    }
    EXPECT_EQ(invoke("check_app_name", R"({"name":"Demo Bot"})"), c.expected) << c.name;
  }
  auto request = twitch().requests(TwitchPath::gql).at(0);
  EXPECT_EQ(request.body, R"({"query":"query { user(login: \"demo_bot\") { id login displayName } }"})");
  EXPECT_EQ(request.header("Client-ID"), "q8wd2tzrp0fy6hm3bvn5cxa7le9sju");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
}

TEST_F(AppNameLookupTest, TheClientIdComesFromItsSetting) {
  twitch().on(TwitchPath::gql, FakeReply::json(200, R"({"data":{"user":null}})"));
  set_setting(kGqlClientIdSetting, "customgqlclient");
  EXPECT_TRUE(invoke("check_app_name", R"({"name":"Demo Bot"})").ok);
  // An empty setting counts as unset, so the default ID is sent.
  set_setting(kGqlClientIdSetting, "");
  EXPECT_TRUE(invoke("check_app_name", R"({"name":"Demo Bot"})").ok);
  auto requests = twitch().requests(TwitchPath::gql);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Client-ID"), "customgqlclient");
  EXPECT_EQ(requests[1].header("Client-ID"), kDefaultGqlClientId);
}

TEST_F(AppNameLookupTest, NamesDecidedByLengthSendNoRequest) {
  // Four characters as typed, but trimming leaves two, below the minimum of 3.
  EXPECT_EQ(invoke("check_app_name", R"({"name":" ab "})"),
            (AuthReply{true, R"({"ok":false,"status":"invalid","message":"Name must be between 3 and 100 )"
                             R"(characters.","suggested":null})"}));
  EXPECT_EQ(invoke("check_app_name", R"({"name":"abc"})"),
            (AuthReply{true, reply_json("unchecked", kUnchecked, "abcBot")}));
  // A missing argument fails the command itself, whereas a bad name is a successful reply whose
  // JSON says ok is false.
  EXPECT_EQ(invoke("check_app_name", "{}"),
            (AuthReply{false,
                       "invalid args `name` for command `check_app_name`: command check_app_name missing "
                       "required key name"}));
  EXPECT_TRUE(twitch().request_log().empty());
}

}  // namespace
}  // namespace quorvane
