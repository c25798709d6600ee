/*
 * Checks the queries behind giveaways, timer state, variables, automations and the full reset on
 * the fixture's connection, plus two name normalisers that need no database. Records are saved
 * through the db_ functions, while run, entry and timer rows go in as raw SQL. Results are then
 * read back through the query functions, or through scalar(), which gives one column as text. A
 * query result holds a value or an error text, so tests check ok() before relying on a value that
 * may be absent. Triggers that abort a delete provoke failures half-way and show that work on
 * several tables is undone as a whole.
 */
#include <gtest/gtest.h>

#include <string>

#include "db/db_fixture.hpp"
#include "db/queries.hpp"

namespace quorvane {
namespace {

using testing::DbTest;
using testing::scalar;

// Blanks are trimmed, the case is folded and a bang is added when none is in front: "Enter" gains
// one, while "!!X" keeps the two it has. A blank word stays empty instead of becoming a lone "!".
// "ÉLAN" shows that folding goes beyond ASCII.
TEST(NormalizeCommandWord, AddsTheBangAndLowerCases) {
  const std::pair<const char*, const char*> cases[] = {
      {" !Enter ", "!enter"}, {"Enter", "!enter"}, {"   ", ""}, {"", ""}, {"!!X", "!!x"}, {"ÉLAN", "!élan"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_command_word(in), out) << in;
}

class GiveawayDb : public DbTest {
 protected:
  // Hands back the record as the upsert returned it, so callers can use its id for runs. ASSERT
  // macros need a void function, so a failed save is recorded with EXPECT and the unsaved input is
  // returned.
  Giveaway saved_giveaway() {
    Giveaway g;
    g.title = "Mug";
    g.prize = "a mug";
    g.entryCommand = "Enter";
    g.drawCommand = "";
    g.announceTemplate = "🎉 ${winner}";
    auto saved = db_upsert_giveaway(conn(), g);
    EXPECT_TRUE(saved.ok()) << saved.error();
    return saved.ok() ? *saved : g;
  }
  void add_run(const std::string& run, const std::string& giveaway, const std::string& status,
               const std::string& started) {
    // Names four columns and leaves the rest unset; EngineReadsOfRunsAndEntries relies on that
    // when it expects "[]" for the winners and sets ends_at itself.
    exec("INSERT INTO giveaway_runs (id, giveaway_id, status, started_at) VALUES ('" + run + "', '" +
         giveaway + "', '" + status + "', '" + started + "')");
  }
  void add_entry(const std::string& run, const std::string& user) {
    // There is no column list, so the four values must follow the table's column order. User "u1"
    // gets the login "login_u1".
    exec("INSERT INTO giveaway_entries VALUES ('" + run + "', '" + user + "', 'login_" + user + "', 't')");
  }
};

TEST_F(GiveawayDb, UpsertNormalisesTheWordsAndKeepsNoDuration) {
  Giveaway g = saved_giveaway();
  EXPECT_EQ(g.entryCommand, "!enter");
  EXPECT_EQ(g.drawCommand, "");
  EXPECT_EQ(scalar(conn(), "SELECT draw_command FROM giveaways"), "");
  // scalar() shows SQL NULL as the text "NULL", which tells an unset duration from the empty draw
  // command checked above.
  EXPECT_EQ(scalar(conn(), "SELECT duration_mins FROM giveaways"), "NULL");
  auto listed = db_list_giveaways(conn());
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0], g);

  // g carries the id of its first save, so the same call now updates that row and the duration
  // goes from NULL to 15.
  g.durationMins = 15;
  ASSERT_TRUE(db_upsert_giveaway(conn(), g).ok());
  EXPECT_EQ((*db_list_giveaways(conn()))[0].durationMins, 15);
}

TEST_F(GiveawayDb, DeleteRemovesRunsAndTheirEntries) {
  const Giveaway g = saved_giveaway();
  add_run("r1", g.id, "closed", "2026-01-01T00:00:00+00:00");
  add_entry("r1", "u1");
  // This entry belongs to a run of no giveaway. It must survive, which proves that the delete
  // picks entries by the giveaway's runs and does not clear the table.
  add_entry("other-run", "u2");
  ASSERT_TRUE(db_delete_giveaway(conn(), g.id).ok());
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM giveaways"), "0");
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM giveaway_runs"), "0");
  EXPECT_EQ(scalar(conn(), "SELECT group_concat(run_id) FROM giveaway_entries"), "other-run");
}

// A failure part-way must not leave the giveaway without its history.
TEST_F(GiveawayDb, AFailedDeleteChangesNothing) {
  const Giveaway g = saved_giveaway();
  add_run("r1", g.id, "closed", "2026-01-01T00:00:00+00:00");
  add_entry("r1", "u1");
  // The trigger aborts the delete on giveaways alone. Deletes on runs and entries could succeed,
  // so the counts of 1 below hold only if the whole operation is rolled back. The text given to
  // RAISE comes back as the error.
  exec("CREATE TRIGGER keep BEFORE DELETE ON giveaways BEGIN SELECT RAISE(ABORT, 'kept'); END");
  auto status = db_delete_giveaway(conn(), g.id);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "kept");
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM giveaway_runs"), "1");
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM giveaway_entries"), "1");
  // The failed attempt left no transaction open: a new one can start.
  exec("DROP TRIGGER keep");
  ASSERT_TRUE(db_delete_giveaway(conn(), g.id).ok());
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM giveaway_entries"), "0");
}

TEST_F(GiveawayDb, EngineReadsOfRunsAndEntries) {
  // The outer result is ok and the optional inside is empty: having no runs is not an error.
  EXPECT_EQ(*db_newest_open_run(conn()), std::nullopt);
  EXPECT_EQ(*db_newest_run_announcement(conn()), std::nullopt);

  const Giveaway g = saved_giveaway();
  // The start times make the two reads differ. The latest run of all is "closed", but the latest
  // open one is "new", so a query that ignored the status, or took the first open row, would fail
  // below.
  add_run("old", g.id, "open", "2026-01-01T00:00:00+00:00");
  add_run("new", g.id, "open", "2026-02-01T00:00:00+00:00");
  add_run("closed", g.id, "closed", "2026-03-01T00:00:00+00:00");
  exec("UPDATE giveaway_runs SET ends_at = 'end' WHERE id = 'new'");
  add_entry("new", "u1");
  add_entry("new", "u2");
  add_entry("closed", "u3");

  auto open = db_newest_open_run(conn());
  ASSERT_TRUE(open.ok()) << open.error();
  ASSERT_TRUE(open->has_value());
  EXPECT_EQ((*open)->id, "new");
  EXPECT_EQ((*open)->giveawayId, g.id);
  EXPECT_EQ((*open)->status, "open");
  EXPECT_EQ((*open)->endsAt, "end");
  EXPECT_EQ((*open)->startedAt, "2026-02-01T00:00:00+00:00");
  EXPECT_EQ((*open)->winnersJson, "[]");

  EXPECT_EQ(*db_run_entry_count(conn(), "new"), 2);
  // An unknown run counts as zero entries and not as a failure.
  EXPECT_EQ(*db_run_entry_count(conn(), "nothing"), 0);
  auto entries = db_run_entries(conn(), "new");
  ASSERT_TRUE(entries.ok());
  EXPECT_EQ(entries->size(), 2u);

  // Template and prize come from the giveaway, the count from the run's entries. Run "closed" has
  // one entry; picking "new" would give 2.
  auto announcement = db_newest_run_announcement(conn());
  ASSERT_TRUE(announcement.ok() && announcement->has_value());
  EXPECT_EQ((*announcement)->announceTemplate, "🎉 ${winner}");
  EXPECT_EQ((*announcement)->prize, "a mug");
  EXPECT_EQ((*announcement)->entryCount, 1);  // the closed run is the newest one started
}

TEST_F(DbTest, TimerStateReads) {
  EXPECT_EQ(*db_timer_last_fired_at(conn(), "t"), std::nullopt);
  EXPECT_EQ(*db_timer_lines_at_fire(conn(), "t"), std::nullopt);
  // The row now exists with last_fired_at left NULL, so a missing row and a missing time can be
  // told apart.
  exec("INSERT INTO timer_state (timer_id, lines_at_fire) VALUES ('t', 7)");
  auto last = db_timer_last_fired_at(conn(), "t");
  ASSERT_FALSE(last.ok());  // a NULL time is a type error, not an absent value
  EXPECT_EQ(last.error(), "Invalid column type Null at index: 0, name: last_fired_at");
  EXPECT_EQ(*db_timer_lines_at_fire(conn(), "t"), 7);
  exec("UPDATE timer_state SET last_fired_at = '2026-01-01T00:00:00+00:00'");
  EXPECT_EQ(*db_timer_last_fired_at(conn(), "t"), "2026-01-01T00:00:00+00:00");
}

// Marks and blanks are stripped from both ends, even when repeated or mixed: " ${ a } " gives "a"
// and "${${x}" gives "x". A "$" inside the name stays, as in "a$b". A name made of marks alone
// ends up empty.
TEST(NormalizeVariableName, StripsThePlaceholderMarks) {
  const std::pair<const char*, const char*> cases[] = {
      {"${Viewer_Count}", "viewer_count"},
      {"$$x}}", "x"},
      {"${}", ""},
      {" ${ a } ", "a"},
      {"${${x}", "x"},
      {"a$b", "a$b"},
      {"ÄRGER", "ärger"},
      {"$", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_variable_name(in), out) << in;
}

TEST_F(DbTest, VariableNamesAreNormalisedAndUnique) {
  CustomVariable v{"", "${Foo}", "1"};
  auto first = db_upsert_variable(conn(), v);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->name, "foo");
  // Both spellings normalise to "foo". With an empty id each asks for a new row, so the table's
  // unique constraint refuses it.
  for (const char* name : {"$foo", "foo}"}) {
    auto clash = db_upsert_variable(conn(), CustomVariable{"", name, "2"});
    ASSERT_FALSE(clash.ok());
    EXPECT_EQ(clash.error(), "UNIQUE constraint failed: variables.name");
  }
  // "$FOO" is again "foo", but the id is that of the existing row, so nothing clashes and the
  // value becomes "3".
  auto updated = db_upsert_variable(conn(), CustomVariable{first->id, "$FOO", "3"});
  ASSERT_TRUE(updated.ok());
  auto listed = db_list_variables(conn());
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0], (CustomVariable{first->id, "foo", "3"}));

  auto empty = db_upsert_variable(conn(), CustomVariable{"", "${}", "x"});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "Variable name is required");
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM variables"), "1");
}

TEST_F(DbTest, AutomationRoundTripsAndDeletes) {
  // The empty first field is the id. The list is therefore compared with the returned record,
  // whose id the delete also needs, and not with this input.
  Automation a{"", "Thanks", "subscribe", "chat", "Thanks, ${user}!", true, 30};
  auto saved = db_upsert_automation(conn(), a);
  ASSERT_TRUE(saved.ok()) << saved.error();
  auto listed = db_list_automations(conn());
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0], *saved);
  ASSERT_TRUE(db_delete_automation(conn(), saved->id).ok());
  EXPECT_TRUE(db_list_automations(conn())->empty());
}

TEST_F(DbTest, ResetEmptiesEveryTable) {
  ASSERT_TRUE(db_reset_all(conn()).ok());  // an empty file is fine
  // Fills six of the ten tables checked below, including runs and entries that hang on a giveaway.
  exec(
      "INSERT INTO settings VALUES ('theme', 'light');"
      "INSERT INTO giveaways (id, title, entry_command) VALUES ('g', 't', '!e');"
      "INSERT INTO giveaway_runs (id, giveaway_id, status, started_at) VALUES ('r', 'g', 'open', 't');"
      "INSERT INTO giveaway_entries VALUES ('r', 'u', 'l', 't');"
      "INSERT INTO timer_state (timer_id) VALUES ('t');"
      "INSERT INTO commands (id, name, response) VALUES ('c', 'n', 'r');");
  ASSERT_TRUE(db_reset_all(conn()).ok());
  for (const char* table : {"settings", "commands", "timers", "giveaways", "giveaway_runs",
                            "giveaway_entries", "automations", "timer_state", "variables", "media_clips"}) {
    EXPECT_EQ(scalar(conn(), std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
  }
}

TEST_F(DbTest, AFailedResetEmptiesNothing) {
  // The trigger blocks settings alone, so the row in commands is the real test: it must still be
  // there whichever table the reset empties first.
  exec(
      "INSERT INTO settings VALUES ('theme', 'light');"
      "INSERT INTO commands (id, name, response) VALUES ('c', 'n', 'r');"
      "CREATE TRIGGER keep BEFORE DELETE ON settings BEGIN SELECT RAISE(ABORT, 'settings stay'); END");
  auto status = db_reset_all(conn());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "settings stay");
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM commands"), "1");
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM settings"), "1");
}

}  // namespace
}  // namespace quorvane
