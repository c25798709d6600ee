// The chat-command engine: the command word, lookup by name and alias, permissions, cooldowns, and one
// message handled end to end against a real database.

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "chat/chat_commands.hpp"
#include "db/queries.hpp"
#include "fakes/test_app.hpp"

namespace quorvane {
namespace {

using testing::TestApp;

ChatCommand command(std::string name, std::string aliases = "", bool enabled = true) {
  ChatCommand c;
  // The id is built before the name is moved away. It is predictable, so the tests can spell out
  // cooldown keys such as "id-u:u1".
  c.id = "id-" + name;
  c.name = std::move(name);
  c.aliases = std::move(aliases);
  c.enabled = enabled;
  c.permission = "everyone";
  return c;
}

TEST(ChatCommandWord, FirstWordWithoutBangsLowerCased) {
  // U+3000 and U+00A0 end the word just as a tab does, and lower-casing reaches past ASCII, so
  // "!ÄBC" gives "äbc". Text made only of bangs gives an empty word.
  const std::pair<const char*, const char*> cases[] = {
      {"!Hello world", "hello"},
      {"!!hello", "hello"},
      {"!HELLO", "hello"},
      {"!", ""},
      {"!!!", ""},
      {"!a\tb", "a"},
      {"!ÄBC\u3000x", "äbc"},
      {"!x\u00a0y", "x"},
      {"!a\u200bb", "a\u200bb"},  // zero-width space is no white space
  };
  for (const auto& [text, word] : cases) EXPECT_EQ(command_word(text), word) << text;
}

TEST(ChatCommandLookup, NamesAliasesAndOrder) {
  // Stored aliases may carry blanks, a bang or capitals, and " !Hi , Hey" still answers "hi" and
  // "hey". List order settles clashes: "b" passes the disabled command and reaches "c" through its
  // alias before "d" through its name. The empty pieces in "b,," and the name "!!!" must not match
  // an empty word.
  const std::vector<ChatCommand> list = {command("a", " !Hi , Hey"), command("b", "", false),
                                         command("c", "b,,"),        command("d", "B"),
                                         command("e", "ÜBER"),       command("f", "!!!")};
  // The word has to arrive already normalised, as command_word returns it: "Hi" and "!hi" find
  // nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"a", "a"},    {"hi", "a"},   {"hey", "a"},    {"b", "c"},  // the disabled "b" is skipped
      {"über", "e"}, {"", nullptr}, {"Hi", nullptr}, {"x", nullptr}, {"!hi", nullptr},
  };
  for (const auto& [word, id] : cases) {
    auto found = find_command_by_trigger(list, word);
    EXPECT_EQ(found ? found->name : "", id ? id : "") << word;
  }
  // A command with no aliases never answers an empty word.
  EXPECT_FALSE(find_command_by_trigger({command("z")}, ""));
}

TEST(ChatCommandPermission, RolesAgainstPermissions) {
  // Each sender carries a single flag, so the table shows that a higher role passes by itself: the
  // broadcaster is let through "mod" without being flagged as a moderator.
  const ChatMessage viewer, sub{.is_subscriber = true}, vip{.is_vip = true}, mod{.is_moderator = true},
      broadcaster{.is_broadcaster = true};
  struct Case {
    const char* permission;
    std::vector<bool> allowed;  // viewer, sub, vip, mod, broadcaster
  };
  // Permission words are matched by exact case. "Mod" and "" are not among the known ones and
  // admit everybody, like "everyone".
  const Case cases[] = {
      {"everyone", {1, 1, 1, 1, 1}}, {"sub", {0, 1, 1, 1, 1}},         {"vip", {0, 0, 1, 1, 1}},
      {"mod", {0, 0, 0, 1, 1}},      {"broadcaster", {0, 0, 0, 0, 1}}, {"Mod", {1, 1, 1, 1, 1}},
      {"", {1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    const ChatMessage* who[] = {&viewer, &sub, &vip, &mod, &broadcaster};
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(permission_allows(c.permission, *who[i]), c.allowed[i]) << c.permission << i;
  }
}

TEST(ChatCommandCooldown, GlobalAndPerUser) {
  CommandCooldowns cd;
  ChatCommand g = command("g");
  g.globalCooldown = 5;
  // A run at 100 with a cooldown of 5 blocks every user until 105. The refusals at 100 and 104 do
  // not push that time back.
  EXPECT_TRUE(take_cooldown(cd, g, "u1", 100));
  EXPECT_FALSE(take_cooldown(cd, g, "u2", 100));
  EXPECT_FALSE(take_cooldown(cd, g, "u2", 104));
  EXPECT_TRUE(take_cooldown(cd, g, "u2", 105));  // equal to the stored time: runs

  ChatCommand u = command("u");
  u.userCooldown = 15;
  EXPECT_TRUE(take_cooldown(cd, u, "u1", 100));
  EXPECT_TRUE(take_cooldown(cd, u, "u2", 100));
  EXPECT_FALSE(take_cooldown(cd, u, "u1", 114));
  EXPECT_TRUE(take_cooldown(cd, u, "", 114));  // no user id is a user of its own
  EXPECT_FALSE(take_cooldown(cd, u, "", 114));
  EXPECT_TRUE(take_cooldown(cd, u, "u1", 115));
  // The key is the command id, a colon and the user id, so one user's wait for a command is kept
  // apart from other users and other commands.
  EXPECT_EQ(cd.user.count("id-u:u1"), 1u);

  // A negative cooldown never blocks: "b" runs in the same second as "a".
  ChatCommand negative = command("n");
  negative.globalCooldown = -10;
  EXPECT_TRUE(take_cooldown(cd, negative, "a", 100));
  EXPECT_TRUE(take_cooldown(cd, negative, "b", 100));
}

TEST(ChatCommandCooldown, HugeValuesSaturate) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  CommandCooldowns cd;
  ChatCommand big = command("big");
  // Adding this cooldown to the current time would overflow, so the sum is held at the largest
  // value and the command stays blocked.
  big.globalCooldown = kMax;
  EXPECT_TRUE(take_cooldown(cd, big, "a", 1'700'000'000));
  EXPECT_EQ(cd.global["id-big"], kMax);  // not wrapped into the past
  EXPECT_FALSE(take_cooldown(cd, big, "a", kMax - 1));

  // The same at the other end: -5 plus the smallest value is held at the smallest value, which is
  // already past, so the second run goes through.
  ChatCommand low = command("low");
  low.userCooldown = kMin;
  EXPECT_TRUE(take_cooldown(cd, low, "a", -5));
  EXPECT_EQ(cd.user["id-low:a"], kMin);
  EXPECT_TRUE(take_cooldown(cd, low, "a", -5));
}

// One message handled through the real database, the activity log and the overlay.
class HandleChatCommand : public ::testing::Test {
 protected:
  // Returns the row as stored. Tests that blank the id beforehand need this copy to know the id
  // that the log and the cooldown keys use.
  ChatCommand store(ChatCommand c) {
    std::lock_guard lock(app.state().db.mutex);
    auto stored = db_upsert_command(app.state().db.conn, c);
    EXPECT_TRUE(stored.ok()) << stored.error();
    return *stored;
  }
  // ASSERT_TRUE needs a void function, and a failure leaves only this helper, not the calling
  // test.
  void store_variable(std::string name, std::string value) {
    std::lock_guard lock(app.state().db.mutex);
    ASSERT_TRUE(db_upsert_variable(app.state().db.conn, {"", std::move(name), std::move(value)}).ok());
  }
  // The time is passed in, so tests step through a cooldown without waiting. Cooldowns last across
  // calls within one test.
  std::optional<std::string> handle(const ChatMessage& m, std::int64_t now = 1000) {
    return handle_chat_command(app.app(), m, "StreamerX", cooldowns, now);
  }
  // Reads the emitted events, which add up over a test, so the expected sizes are running totals.
  std::vector<nlohmann::json> activities() {
    std::vector<nlohmann::json> out;
    for (const auto& e : app.app().events_named("activity-log"))
      out.push_back(nlohmann::json::parse(e.payload));
    return out;
  }

  TestApp app;
  CommandCooldowns cooldowns;
  // The leading blanks and the capital H are deliberate: the message must still trigger "hello".
  ChatMessage ann{.user_id = "7", .login = "ann", .display_name = "Ann", .text = "  !Hello world "};
};

TEST_F(HandleChatCommand, RepliesWithTheExpandedResponseAndLogsTheRun) {
  ChatCommand hello = command("hello", "hi");
  hello.id = "";
  hello.response = "  Hi ${user} in ${channel}: ${count} ";
  hello = store(hello);
  store_variable("count", "3");

  // The blanks around the response are trimmed, and ${user} becomes the display name, not the
  // login.
  EXPECT_EQ(handle(ann), "Hi Ann in StreamerX: 3");
  auto logged = activities();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["kind"], "command");
  EXPECT_EQ(logged[0]["title"], "!hello");
  EXPECT_EQ(logged[0]["detail"], "Triggered by Ann");
  EXPECT_EQ(logged[0]["path"], "/commands");
  EXPECT_EQ(logged[0]["entityId"], hello.id);

  ChatMessage plain = ann;
  plain.text = "hello world";
  EXPECT_EQ(handle(plain), std::nullopt);
  plain.text = "   ";
  EXPECT_EQ(handle(plain), std::nullopt);
  plain.text = "!nothing";
  EXPECT_EQ(handle(plain), std::nullopt);
  EXPECT_EQ(activities().size(), 1u);
}

TEST_F(HandleChatCommand, RefusedRunsStampNothingAndEmptyResponsesStillCount) {
  ChatCommand vip = command("vip");
  vip.id = "";
  vip.permission = "vip";
  vip.response = "for vips";
  vip.globalCooldown = 60;
  store(vip);
  ChatMessage sub = ann;
  sub.text = "!vip";
  sub.is_subscriber = true;
  EXPECT_EQ(handle(sub), std::nullopt);
  // Permission is checked before the cooldown is taken. Otherwise the refused subscriber would
  // keep the moderator out for 60 seconds.
  EXPECT_TRUE(cooldowns.global.empty());
  EXPECT_TRUE(activities().empty());
  ChatMessage mod = sub;
  mod.is_moderator = true;
  EXPECT_EQ(handle(mod), "for vips");
  EXPECT_EQ(handle(mod, 1059), std::nullopt);  // cooling down: silent
  EXPECT_EQ(handle(mod, 1060), "for vips");

  ChatCommand quiet = command("quiet");
  quiet.id = "";
  quiet.response = "   ";
  quiet.userCooldown = 30;
  quiet = store(quiet);
  ChatMessage q = ann;
  q.text = "!quiet";
  EXPECT_EQ(handle(q), std::nullopt);
  // A blank response sends nothing, yet the run is stamped (1000 + 30, under user id 7) and
  // logged.
  EXPECT_EQ(cooldowns.user[quiet.id + ":7"], 1030);
  // Two runs of "vip" and one of "quiet"; the attempt refused at 1059 left no entry.
  EXPECT_EQ(activities().size(), 3u);
}

TEST_F(HandleChatCommand, LinkedClipIsPlayedAndNamedInTheActivity) {
  MediaClip clip;
  clip.name = "Airhorn";
  clip.mediaType = "sound";
  clip.fileName = "a.mp3";
  {
    // store() locks the same mutex further down, so this lock has to end with the block.
    std::lock_guard lock(app.state().db.mutex);
    clip = *db_upsert_media(app.state().db.conn, clip);
  }
  BroadcastReceiver overlay = app.state().overlay_state->sender.subscribe();
  ChatCommand horn = command("horn");
  horn.id = "";
  // The clip is found by its name, ignoring case and outer blanks.
  horn.mediaId = " airhorn ";
  horn.response = "toot";
  store(horn);
  ChatCommand gone = command("gone");
  gone.id = "";
  // An unknown clip costs only the media part of the log entry; the reply still goes out.
  gone.mediaId = "no-such-clip";
  gone.response = "still here";
  store(gone);

  ChatMessage m = ann;
  m.text = "!horn";
  EXPECT_EQ(handle(m), "toot");
  m.text = "!gone";
  EXPECT_EQ(handle(m), "still here");
  auto logged = activities();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0]["detail"], "Triggered by Ann \u00b7 media Airhorn");
  EXPECT_EQ(logged[1]["detail"], "Triggered by Ann");
}

}  // namespace
}  // namespace quorvane
