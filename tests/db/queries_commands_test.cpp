/*
 * Tests how commands, timers, giveaways and media clips are written and read back. Most tests save
 * a value through an upsert, compare what it returns with what the list function gives, and look
 * at the raw column where the two could hide a difference. Rows that the upserts would not write,
 * such as values of the wrong type, are inserted with plain SQL.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/db_fixture.hpp"
#include "db/queries.hpp"

namespace quorvane {
namespace {

using testing::DbTest;
using testing::scalar;

// A command with everything a save needs. With the default empty id the upsert creates one; a test
// passes its own id when it has to control which row is meant.
ChatCommand command(std::string name, std::string id = "") {
  ChatCommand c;
  c.id = std::move(id);
  c.name = std::move(name);
  c.response = "hi ${user}";
  c.permission = "everyone";
  c.globalCooldown = 5;
  c.userCooldown = 15;
  return c;
}

TEST(NormalizeCommandName, TrimsDropsLeadingBangsAndLowerCases) {
  // Blanks are trimmed before the bangs are dropped and not again afterwards, so "! hi" keeps its
  // inner space and becomes " hi". Lower-casing reaches beyond ASCII, and a bang inside the name
  // stays.
  const std::pair<const char*, const char*> cases[] = {
      {" !!Hello ", "hello"}, {"! hi", " hi"}, {"ÄBC", "äbc"}, {"a!b", "a!b"}, {"   ", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_command_name(in), out) << in;
}

TEST_F(DbTest, CommandUpsertNormalisesNameAndMediaLink) {
  struct Case {
    std::optional<std::string> media_in;
    std::optional<std::string> media_out;
    const char* stored;
  };
  // A link of blanks is stored as NULL, but a link with other text keeps its outer spaces: " abc "
  // is not trimmed.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "NULL"},
      {"   ", std::nullopt, "NULL"},
      {"", std::nullopt, "NULL"},
      {" abc ", " abc ", " abc "},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The counter gives each command a name of its own, as names must be unique. It has already
    // moved on when the name is compared, hence the n - 1 below.
    ChatCommand cmd = command(" !!Hello" + std::to_string(n++) + " ");
    cmd.mediaId = c.media_in;
    auto saved = db_upsert_command(conn(), cmd);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved->name, "hello" + std::to_string(n - 1));
    EXPECT_EQ(saved->mediaId, c.media_out);
    EXPECT_EQ(saved->id.size(), 36u);
    EXPECT_EQ(scalar(conn(), "SELECT media_id FROM commands WHERE id = '" + saved->id + "'"), c.stored);
  }
  auto listed = db_list_commands(conn());
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 4u);
  EXPECT_EQ((*listed)[3].mediaId, " abc ");
}

TEST_F(DbTest, CommandRoundTripsAndUpdatesByItsOwnId) {
  ChatCommand cmd = command("hello");
  cmd.aliases = "hi,hey";
  cmd.enabled = false;
  cmd.permission = "mod";
  // Neither a negative cooldown nor the largest 64-bit value is clamped or refused; both come back
  // as they went in.
  cmd.globalCooldown = -3;
  cmd.userCooldown = INT64_MAX;
  auto saved = db_upsert_command(conn(), cmd);
  ASSERT_TRUE(saved.ok()) << saved.error();
  auto listed = db_list_commands(conn());
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0], *saved);

  // The saved copy carries the id created by the first upsert, so this call changes that row
  // instead of adding a second one.
  saved->response = "changed";
  ASSERT_TRUE(db_upsert_command(conn(), *saved).ok());
  listed = db_list_commands(conn());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].response, "changed");
}

TEST_F(DbTest, ADuplicateCommandNameFailsWithTheLibraryMessage) {
  ASSERT_TRUE(db_upsert_command(conn(), command("hello", "a")).ok());
  // "!HELLO" is normalised to "hello", the name that row a already has. The upsert replaces a row
  // only when the id matches, so the clash is an error and row a stays.
  auto clash = db_upsert_command(conn(), command("!HELLO", "b"));
  ASSERT_FALSE(clash.ok());
  EXPECT_EQ(clash.error(), "UNIQUE constraint failed: commands.name");
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM commands"), "1");
}

TEST_F(DbTest, ListsIgnoreAsciiCaseOnly) {
  for (const char* name : {"b", "A", "a"}) {
    ChatTimer t;
    t.name = name;
    ASSERT_TRUE(db_upsert_timer(conn(), t).ok());
    Giveaway g;
    g.title = name;
    ASSERT_TRUE(db_upsert_giveaway(conn(), g).ok());
  }
  auto timers = db_list_timers(conn());
  auto giveaways = db_list_giveaways(conn());
  ASSERT_TRUE(timers.ok() && giveaways.ok());
  ASSERT_EQ(timers->size(), 3u);
  ASSERT_EQ(giveaways->size(), 3u);
  // Only the place of b is checked: A and a differ in case alone, so either may come first.
  EXPECT_EQ((*timers)[2].name, "b");
  EXPECT_EQ((*giveaways)[2].title, "b");
}

TEST_F(DbTest, TimerRoundTripsAndDeleteLeavesItsPostingState) {
  ChatTimer t;
  t.name = "  spaced  ";
  t.message = "follow!";
  t.intervalMins = 10;
  t.minChatLines = 3;
  t.liveOnly = true;
  auto saved = db_upsert_timer(conn(), t);
  ASSERT_TRUE(saved.ok());
  // Unlike a command's name, a timer's name is stored untouched, outer spaces included.
  EXPECT_EQ(saved->name, "  spaced  ");
  auto listed = db_list_timers(conn());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0], *saved);

  exec("INSERT INTO timer_state (timer_id, last_fired_at) VALUES ('" + saved->id + "', 'x')");
  ASSERT_TRUE(db_delete_timer(conn(), saved->id).ok());
  // Deleting an id that does not exist counts as success, so callers cannot learn from the result
  // whether a row was there.
  ASSERT_TRUE(db_delete_timer(conn(), "no-such-id").ok());
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM timers"), "0");
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM timer_state"), "1");
}

TEST_F(DbTest, AnIdOfBlanksIsKept) {
  // Only a truly empty id is replaced by a new one. Three blanks are an id like any other, and the
  // delete has to match them exactly.
  auto saved = db_upsert_command(conn(), command("x", "   "));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->id, "   ");
  ASSERT_TRUE(db_delete_command(conn(), "   ").ok());
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM commands"), "0");
}

// Stored values are read strictly by type; the error names the column.
TEST_F(DbTest, AValueOfTheWrongTypeFailsTheWholeList) {
  // The column has integer affinity, but SQLite keeps 0.5 as a real because converting it would
  // lose the fraction. In the same way 'yes' below stays text and X'00' stays a blob.
  exec(
      "INSERT INTO media_clips (id, name, media_type, file_name, volume) VALUES ('m', 'n', 'sound', 'f', "
      "0.5)");
  auto clips = db_list_media(conn());
  ASSERT_FALSE(clips.ok());
  EXPECT_EQ(clips.error(), "Invalid column type Real at index: 5, name: volume");

  exec("INSERT INTO commands (id, name, response, enabled) VALUES ('c', 'n', 'r', 'yes')");
  auto commands = db_list_commands(conn());
  ASSERT_FALSE(commands.ok());
  EXPECT_EQ(commands.error(), "Invalid column type Text at index: 4, name: enabled");

  exec(
      "INSERT INTO media_clips (id, name, media_type, file_name, chroma_key) VALUES ('k', 'n', 'sound', 'f', "
      "X'00')");
  // Looks up one row by id, so the bad volume in row m does not get in the way. The index in the
  // message counts the query's columns from 0, not the table's: chroma_key is at 12 in the table
  // but at 11 here.
  auto found = db_get_media(conn(), "k");
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(), "Invalid column type Blob at index: 11, name: chroma_key");
}

TEST_F(DbTest, BooleansAreTrueOnlyForOneExceptAlwaysShow) {
  // The value 2 tells the two readings apart: enabled counts only 1 as true and reads false, while
  // always_show takes 2 as true.
  exec("INSERT INTO timers (id, name, message, enabled, live_only) VALUES ('t', 'n', 'm', 2, 1)");
  exec(
      "INSERT INTO media_clips (id, name, media_type, file_name, always_show) VALUES ('m', 'n', 'image', "
      "'f', 2)");
  auto timers = db_list_timers(conn());
  ASSERT_TRUE(timers.ok());
  EXPECT_FALSE((*timers)[0].enabled);
  EXPECT_TRUE((*timers)[0].liveOnly);
  auto clip = db_get_media(conn(), "m");
  // Two separate conditions: the query succeeded, and it found a row.
  ASSERT_TRUE(clip.ok() && clip->has_value());
  EXPECT_TRUE((*clip)->alwaysShow);
}

}  // namespace
}  // namespace quorvane
