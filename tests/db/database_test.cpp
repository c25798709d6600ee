/*
 * Tests what opening a database does to a new file, an up-to-date file and files with older
 * tables, and how failures are reported. DbTest supplies a fresh database, while OldFile first
 * writes old tables through a plain handle and then opens the same path through open_database,
 * which adds what is lacking. The checks mostly read the raw schema and column values, so they do
 * not depend on the query functions. Tests that open a file again first let go of the earlier
 * connection.
 */
#include "db/database.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "db/db_fixture.hpp"
#include "db/queries.hpp"

namespace quorvane {
namespace {

using testing::DbTest;
using testing::scalar;
using testing::ScratchDir;

// Every column of a table as "name type notnull default pk", joined by " | ".
std::string table_layout(sqlite::Connection& conn, const std::string& table) {
  auto stmt = sqlite::Statement::prepare(
      conn, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)");
  EXPECT_TRUE(stmt.ok());
  EXPECT_TRUE(stmt->bind_all(table).ok());
  std::string out;
  while (*stmt->step()) {
    sqlite::RowReader r(*stmt);
    if (!out.empty()) out += " | ";
    // A default comes back as SQL text, so an empty-string default shows as two quotes and "-"
    // means no default. The last number is the column's place in the primary key, counted from 1,
    // or 0 outside it: giveaway_entries has 1 for run_id and 2 for user_id.
    out += r.text(0) + " " + r.text(1) + " " + std::to_string(r.integer(2)) + " " +
           r.optional_text(3).value_or("-") + " " + std::to_string(r.integer(4));
    EXPECT_TRUE(r.ok());
  }
  return out;
}

// Gives the overlay columns as "x,y,w,h". The id is pasted into the SQL, so it must not contain a
// quote.
std::string rectangle(sqlite::Connection& conn, const std::string& id) {
  return scalar(
      conn,
      "SELECT overlay_x || ',' || overlay_y || ',' || overlay_w || ',' || overlay_h FROM media_clips "
      "WHERE id = '" +
          id + "'");
}

// Permission bits without the file type. A file that cannot be examined gives 0, which never
// equals the expected 0600, so a missing file fails the check as well.
mode_t file_mode(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST_F(DbTest, FreshFileGetsTheTenTablesWithTheirColumns) {
  const std::pair<std::string, std::string> expected[] = {
      {"settings", "key TEXT 0 - 1 | value TEXT 1 - 0"},
      {"commands",
       "id TEXT 0 - 1 | name TEXT 1 - 0 | aliases TEXT 1 '' 0 | response TEXT 1 - 0 | enabled INTEGER 1 1 0 "
       "| "
       "permission TEXT 1 'everyone' 0 | global_cooldown INTEGER 1 5 0 | user_cooldown INTEGER 1 15 0 | "
       "media_id TEXT 0 - 0"},
      {"timers",
       "id TEXT 0 - 1 | name TEXT 1 - 0 | message TEXT 1 - 0 | interval_mins INTEGER 1 10 0 | "
       "min_chat_lines INTEGER 1 0 0 | enabled INTEGER 1 1 0 | live_only INTEGER 1 0 0"},
      {"giveaways",
       "id TEXT 0 - 1 | title TEXT 1 - 0 | prize TEXT 1 '' 0 | entry_command TEXT 1 - 0 | "
       "draw_command TEXT 1 '!pickwinner' 0 | duration_mins INTEGER 0 - 0 | winner_count INTEGER 1 1 0 | "
       "eligibility TEXT 1 'everyone' 0 | exclude_mods INTEGER 1 0 0 | confirm_entry INTEGER 1 0 0 | "
       "announce_template TEXT 1 '🎉 Congratulations ${winner}! You won ${prize}! (${entries} entered)' 0 | "
       "enabled INTEGER 1 1 0"},
      {"giveaway_runs",
       "id TEXT 0 - 1 | giveaway_id TEXT 1 - 0 | status TEXT 1 - 0 | started_at TEXT 1 - 0 | ends_at TEXT 0 "
       "- 0 | "
       "winners_json TEXT 1 '[]' 0"},
      {"giveaway_entries",
       "run_id TEXT 1 - 1 | user_id TEXT 1 - 2 | login TEXT 1 - 0 | entered_at TEXT 1 - 0"},
      {"automations",
       "id TEXT 0 - 1 | name TEXT 1 - 0 | trigger_type TEXT 1 - 0 | action_type TEXT 1 - 0 | "
       "action_payload TEXT 1 - 0 | enabled INTEGER 1 1 0 | cooldown_secs INTEGER 1 0 0"},
      {"timer_state", "timer_id TEXT 0 - 1 | last_fired_at TEXT 0 - 0 | lines_at_fire INTEGER 1 0 0"},
      {"variables", "id TEXT 0 - 1 | name TEXT 1 - 0 | value TEXT 1 '' 0"},
      {"media_clips",
       "id TEXT 0 - 1 | name TEXT 1 - 0 | media_type TEXT 1 - 0 | file_name TEXT 1 - 0 | "
       "duration_ms INTEGER 1 5000 0 | volume INTEGER 1 80 0 | overlay_position TEXT 1 'center' 0 | "
       "always_show INTEGER 1 0 0 | overlay_x INTEGER 1 4 0 | overlay_y INTEGER 1 2 0 | overlay_w INTEGER 1 "
       "8 0 | "
       "overlay_h INTEGER 1 5 0 | chroma_key TEXT 1 '' 0 | chroma_tolerance INTEGER 1 48 0"},
  };
  for (const auto& [table, layout] : expected) EXPECT_EQ(table_layout(conn(), table), layout) << table;
  // The loop above would not notice an extra table; this count does.
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table'"), "10");
  // The one index of its own: the open giveaway run's lookup.
  EXPECT_EQ(scalar(conn(), "SELECT group_concat(name || ' ' || tbl_name) FROM sqlite_schema "
                           "WHERE type = 'index' AND sql IS NOT NULL"),
            "giveaway_runs_by_status giveaway_runs");
}

TEST_F(DbTest, ForeignKeysAreEnforced) {
  // SQLite keeps this setting per connection and not in the file, so each opening has to turn it
  // on again.
  EXPECT_EQ(scalar(conn(), "PRAGMA foreign_keys"), "1");
  auto status = conn().exec(
      "INSERT INTO giveaway_runs (id, giveaway_id, status, started_at) VALUES ('r', 'nope', 'open', 't')");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "FOREIGN KEY constraint failed");
}

TEST_F(DbTest, FileAndJournalAreOwnerOnly) {
  EXPECT_EQ(file_mode(db_path()), 0600);
  // The rollback journal exists while a write transaction is open, so its mode is read between the
  // insert and the COMMIT.
  exec("BEGIN IMMEDIATE; INSERT INTO settings VALUES ('k', 'v');");
  EXPECT_EQ(file_mode(db_path().string() + "-journal"), 0600);
  exec("COMMIT");
}

TEST_F(DbTest, OpeningAgainChangesNothing) {
  // The rectangle 1,1,3,3 is neither the default nor the 0,0,5,3 that belongs to top-left. It must
  // survive the second opening, which shows that a clip placed by hand is not moved back to its
  // named position.
  exec(
      "INSERT INTO media_clips (id, name, media_type, file_name, overlay_position, overlay_x, overlay_y, "
      "overlay_w, overlay_h) VALUES ('m', 'clip', 'image', 'f.png', 'top-left', 1, 1, 3, 3)");
  const std::string before = scalar(conn(), "SELECT group_concat(sql, ';') FROM sqlite_schema");
  conn_.reset();
  auto again = testing::open_or_report(db_path());
  ASSERT_TRUE(again);
  EXPECT_EQ(scalar(*again, "SELECT group_concat(sql, ';') FROM sqlite_schema"), before);
  EXPECT_EQ(rectangle(*again, "m"), "1,1,3,3");
}

// A media table from before the grid: named positions only.
constexpr const char* kOldMediaTable =
    "CREATE TABLE media_clips (id TEXT PRIMARY KEY, name TEXT NOT NULL, media_type TEXT NOT NULL, "
    "file_name TEXT NOT NULL, duration_ms INTEGER NOT NULL DEFAULT 5000, volume INTEGER NOT NULL DEFAULT 80, "
    "overlay_position TEXT NOT NULL DEFAULT 'center');";

// Each test gets its own folder, so the hand-made tables of one test never reach another.
class OldFile : public ::testing::Test {
 protected:
  // Builds a file by hand with `sql`, then opens it the program's way.
  sqlite::Connection migrate(const std::string& sql) {
    {
      // The inner block ends the life of this plain connection before the file is opened again, so
      // the migration does not meet a second handle on it.
      sqlite3* handle = nullptr;
      sqlite3_open(path().c_str(), &handle);
      sqlite::Connection raw(handle);
      EXPECT_TRUE(raw.exec(sql).ok()) << raw.last_error();
    }
    auto conn = testing::open_or_report(path());
    // A failed opening has already been reported as a test failure by open_or_report; the empty
    // connection only gives the function something to return.
    return conn ? std::move(*conn) : sqlite::Connection();
  }
  std::filesystem::path path() const { return dir_.path() / "old.db"; }
  ScratchDir dir_;
};

TEST_F(OldFile, NamedPositionsBecomeRectangles) {
  // The rectangles are x,y,w,h and fit a grid of 16 by 9: top-right ends at 11 + 5 = 16 and bottom
  // at 6 + 3 = 9. Names are matched exactly, so "Top-Left" and the unknown "middle" keep the
  // default 4,2,8,5.
  const std::pair<const char*, const char*> cases[] = {
      {"center", "4,2,8,5"},      {"top-left", "0,0,5,3"}, {"top", "5,0,6,3"},
      {"top-right", "11,0,5,3"},  {"left", "0,3,5,3"},     {"right", "11,3,5,3"},
      {"bottom-left", "0,6,5,3"}, {"bottom", "5,6,6,3"},   {"bottom-right", "11,6,5,3"},
      {"Top-Left", "4,2,8,5"},    {"middle", "4,2,8,5"},
  };
  std::string sql = kOldMediaTable;
  // The position name doubles as the row's id, so each rectangle can be looked up by the name it
  // came from.
  for (const auto& [position, rect] : cases) {
    sql +=
        std::string("INSERT INTO media_clips (id, name, media_type, file_name, overlay_position) VALUES ('") +
        position + "', 'n', 'image', 'f', '" + position + "');";
  }
  auto conn = migrate(sql);
  for (const auto& [position, rect] : cases) EXPECT_EQ(rectangle(conn, position), rect) << position;
  auto clips = db_list_media(conn);
  ASSERT_TRUE(clips.ok()) << clips.error();
  ASSERT_EQ(clips->size(), std::size(cases));
  // The old table lacked these columns, so every clip must show the defaults they were added with.
  for (const MediaClip& clip : *clips) {
    EXPECT_FALSE(clip.alwaysShow);
    EXPECT_EQ(clip.chromaKey, "");
    EXPECT_EQ(clip.chromaTolerance, 48);
  }
}

TEST_F(OldFile, TableWithoutNamedPositionKeepsTheDefaultRectangle) {
  // This table is older still and has no overlay_position. The added column defaults to center,
  // whose rectangle is the same as the column defaults, so name and rectangle agree.
  auto conn = migrate(
      "CREATE TABLE media_clips (id TEXT PRIMARY KEY, name TEXT NOT NULL, media_type TEXT NOT NULL, "
      "file_name TEXT NOT NULL, duration_ms INTEGER NOT NULL DEFAULT 5000, volume INTEGER NOT NULL DEFAULT "
      "80);"
      "INSERT INTO media_clips (id, name, media_type, file_name) VALUES ('a', 'n', 'image', 'f');");
  EXPECT_EQ(scalar(conn, "SELECT overlay_position FROM media_clips"), "center");
  EXPECT_EQ(rectangle(conn, "a"), "4,2,8,5");
}

TEST_F(OldFile, ClipMovedBackToTheDefaultRectangleIsPlacedAgain) {
  auto conn = migrate(std::string(kOldMediaTable) +
                      "INSERT INTO media_clips (id, name, media_type, file_name, overlay_position) "
                      "VALUES ('a', 'n', 'image', 'f', 'top-left');");
  EXPECT_EQ(rectangle(conn, "a"), "0,0,5,3");
  // Nothing in the row tells a rectangle set to the defaults by hand from one that was never
  // placed. The next opening therefore derives it from the name again, and 4,2,8,5 turns back into
  // 0,0,5,3.
  ASSERT_TRUE(
      conn.exec("UPDATE media_clips SET overlay_x = 4, overlay_y = 2, overlay_w = 8, overlay_h = 5").ok());
  // Replaces the connection with an empty one, so the old one is gone before the file is opened
  // again.
  conn = sqlite::Connection();
  auto again = testing::open_or_report(path());
  ASSERT_TRUE(again);
  EXPECT_EQ(rectangle(*again, "a"), "0,0,5,3");
}

TEST_F(OldFile, CommandsGainAnEmptyMediaLink) {
  auto conn = migrate(
      "CREATE TABLE commands (id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE, aliases TEXT NOT NULL DEFAULT "
      "'', "
      "response TEXT NOT NULL, enabled INTEGER NOT NULL DEFAULT 1, permission TEXT NOT NULL DEFAULT "
      "'everyone', "
      "global_cooldown INTEGER NOT NULL DEFAULT 5, user_cooldown INTEGER NOT NULL DEFAULT 15);"
      "INSERT INTO commands (id, name, response) VALUES ('c', 'hi', 'hello');");
  auto commands = db_list_commands(conn);
  ASSERT_TRUE(commands.ok()) << commands.error();
  ASSERT_EQ(commands->size(), 1u);
  EXPECT_EQ((*commands)[0].mediaId, std::nullopt);
  // Reads the column itself as well, since nullopt alone would not tell a stored NULL from an
  // empty text mapped to nullopt on reading.
  EXPECT_EQ(scalar(conn, "SELECT media_id FROM commands"), "NULL");
}

TEST_F(OldFile, GiveawayRunsGainTheIndexOfTheOpenRunLookup) {
  // The rows name a giveaway that does not exist. The insert works because SQLite leaves foreign
  // keys unenforced on a plain connection by default. The newest run, r3, is closed, so the lookup
  // has to filter by status and return r2, the later of the two open runs.
  auto conn = migrate(
      "CREATE TABLE giveaway_runs (id TEXT PRIMARY KEY, giveaway_id TEXT NOT NULL, status TEXT NOT NULL, "
      "started_at TEXT NOT NULL, ends_at TEXT, winners_json TEXT NOT NULL DEFAULT '[]', "
      "FOREIGN KEY (giveaway_id) REFERENCES giveaways(id));"
      "INSERT INTO giveaway_runs (id, giveaway_id, status, started_at) VALUES "
      "('r1', 'g', 'open', '2025-01-01'), ('r2', 'g', 'open', '2025-02-01'), ('r3', 'g', 'closed', '2025-03-01');");
  const std::string open_run = "SELECT id FROM giveaway_runs WHERE status = 'open' ORDER BY started_at DESC LIMIT 1";
  EXPECT_EQ(scalar(conn, open_run), "r2");
  std::string plan;
  auto explain = sqlite::Statement::prepare(conn, "EXPLAIN QUERY PLAN " + open_run);
  ASSERT_TRUE(explain.ok()) << explain.error();
  while (explain->step().value()) plan += sqlite::RowReader(*explain).text(3) + "\n";
  // Column 3 of the query plan holds its readable text. The plan must name the index, because a
  // full scan would return the same r2 and go unnoticed above.
  EXPECT_NE(plan.find("INDEX giveaway_runs_by_status"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;  // no sorting of every run
}

TEST(OpenDatabase, FailuresCarryTheLibraryText) {
  ScratchDir dir;
  const auto missing = dir.path() / "no-such-folder" / "quorvane.db";
  auto opened = open_database(missing);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "unable to open database file: " + missing.string());

  const auto garbage = dir.path() / "garbage.db";
  // The temporary stream is destroyed at the end of this statement, so the bytes are in the file
  // before it is opened. They do not begin with SQLite's file header, so the library rejects them.
  std::ofstream(garbage) << std::string(4096, 'x');
  opened = open_database(garbage);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "file is not a database");

  // The explicit length of 8 keeps the zero byte inside the path. Passed on as a C string, it
  // would end after "bad" and name a different file.
  opened = open_database(std::string("bad\0path", 8));
  EXPECT_FALSE(opened.ok());
}

TEST(OpenDatabase, TheDefaultFileLiesInTheApplicationDataFolder) {
  ScratchDir dir;
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copies the value, because the pointer from getenv may no longer be valid after setenv.
  const std::optional<std::string> saved_xdg = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  auto opened = open_database();
  EXPECT_TRUE(opened.ok()) << opened.error();
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "Quorvane" / "quorvane.db"));
  // The environment belongs to the whole test process, so it is put back for later tests. A
  // variable that was not set is removed again rather than left empty.
  if (saved_xdg) {
    ::setenv("XDG_CONFIG_HOME", saved_xdg->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

// The only slow test: the library waits out its 5-second busy timeout before giving up.
TEST_F(DbTest, StatementsWaitForAnotherProcessLockThenFailBusy) {
  // A second connection within this process stands in for another program, since SQLite's locks
  // hold between connections too.
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db_path().c_str(), &handle), SQLITE_OK);
  sqlite::Connection other(handle);
  // The exclusive transaction is left open on purpose: it keeps even readers out, so the plain
  // list query below has to wait.
  ASSERT_TRUE(other.exec("BEGIN EXCLUSIVE; INSERT INTO settings VALUES ('k', 'v');").ok());

  const auto start = std::chrono::steady_clock::now();
  auto commands = db_list_commands(conn());
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(commands.ok());
  EXPECT_EQ(commands.error(), "database is locked");
  // The bound lies half a second under the five-second timeout to allow for coarse sleeping, yet
  // still proves that the call waited instead of failing at once.
  EXPECT_GE(waited, std::chrono::milliseconds(4500));
}

}  // namespace
}  // namespace quorvane
