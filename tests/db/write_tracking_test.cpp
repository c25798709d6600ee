// The connection counts the writes to each table, so that what the chat path keeps between lines is read
// again after any write: every kind of statement that changes rows is seen (including those the library's
// update hook misses), a rollback undoes what was kept since, a commit of another program writing to the
// same file counts for every table once the connection has looked for it, and a table nobody wrote keeps its
// count.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <thread>

#include "db/database.hpp"
#include "db/db_fixture.hpp"
#include "db/record_cache.hpp"

namespace quorvane {
namespace {

using testing::OtherWriter;
using testing::ScratchDir;

const std::vector<std::string> kTables = {"settings",     "commands",         "timers",      "giveaways",
                                          "giveaway_runs", "giveaway_entries", "automations", "timer_state",
                                          "variables",     "media_clips"};

std::map<std::string, std::uint64_t> generations(const sqlite::Connection& conn) {
  std::map<std::string, std::uint64_t> out;
  for (const std::string& t : kTables) out[t] = conn.write_generation(t);
  return out;
}

TEST(WriteTracking, EveryStatementThatMayChangeATableChangesItsCount) {
  const std::vector<std::string> all = kTables;
  struct Case {
    const char* what;
    const char* before;  // run first, not counted
    const char* sql;     // counted
    bool fails;
    std::vector<std::string> changed;  // every other table keeps its count
  };
  const Case cases[] = {
      {"insert", "", "INSERT INTO commands (id, name, response) VALUES ('c', 'hi', 'x')", false, {"commands"}},
      {"an update that matches no row", "", "UPDATE variables SET value = 'v' WHERE id = 'none'", false,
       {"variables"}},
      {"a delete of every row (the library truncates the table)",
       "INSERT INTO variables (id, name) VALUES ('a', 'x')", "DELETE FROM variables", false, {"variables"}},
      {"a replace that deletes a row", "INSERT INTO variables (id, name) VALUES ('a', 'x')",
       "REPLACE INTO variables (id, name, value) VALUES ('b', 'x', '2')", false, {"variables"}},
      {"an upsert", "INSERT INTO settings VALUES ('k', 'v')",
       "INSERT INTO settings VALUES ('k', 'w') ON CONFLICT(key) DO UPDATE SET value = excluded.value", false,
       {"settings"}},
      {"a batch", "", "DELETE FROM timers; UPDATE automations SET enabled = 0", false, {"timers", "automations"}},
      {"a trigger's own writes",
       "CREATE TRIGGER t AFTER INSERT ON timers BEGIN INSERT INTO timer_state (timer_id) VALUES (NEW.id); END",
       "INSERT INTO timers (id, name, message) VALUES ('t', 'n', 'm')", false, {"timers", "timer_state"}},
      {"a rollback", "BEGIN; INSERT INTO commands (id, name, response) VALUES ('c', 'hi', 'x')", "ROLLBACK",
       false, all},
      {"a rollback to a savepoint", "SAVEPOINT s; INSERT INTO variables (id, name) VALUES ('a', 'x')",
       "ROLLBACK TO s; RELEASE s", false, all},
      {"a rollback the library makes itself", "BEGIN; INSERT INTO variables (id, name) VALUES ('a', 'x')",
       "INSERT OR ROLLBACK INTO variables (id, name) VALUES ('b', 'x')", true, all},
      {"a schema change", "", "ALTER TABLE timers ADD COLUMN extra TEXT", false, all},
      {"a read", "", "SELECT * FROM commands JOIN variables", false, {}},
      {"a commit", "BEGIN; INSERT INTO variables (id, name) VALUES ('a', 'x')", "COMMIT", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    auto conn = testing::open_or_report(dir.path() / "quorvane.db");
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->exec(c.before).ok()) << conn->last_error();
    const auto before = generations(*conn);
    EXPECT_EQ(conn->exec(c.sql).ok(), !c.fails) << conn->last_error();
    const auto after = generations(*conn);
    for (const std::string& t : kTables) {
      const bool expected = std::find(c.changed.begin(), c.changed.end(), t) != c.changed.end();
      EXPECT_EQ(after.at(t) != before.at(t), expected) << t;
      EXPECT_GE(after.at(t), before.at(t)) << t;
    }
  }
}

TEST(WriteTracking, AKeptStatementCountsEachTimeItRuns) {
  ScratchDir dir;
  auto conn = testing::open_or_report(dir.path() / "quorvane.db");
  ASSERT_TRUE(conn);
  auto run = [&](std::string_view sql, std::string_view id) {
    auto stmt = sqlite::Statement::prepare(*conn, sql);
    ASSERT_TRUE(stmt.ok()) << stmt.error();
    ASSERT_TRUE(stmt->bind_all(id).ok());
    ASSERT_TRUE(stmt->run().ok());
  };
  for (const char* id : {"a", "b", "c"}) {  // compiled once, then taken from the connection's keep
    const std::uint64_t before = conn->write_generation("variables");
    run("INSERT INTO variables (id, name) VALUES (?1, ?1)", id);
    EXPECT_GT(conn->write_generation("variables"), before) << id;
    const std::uint64_t written = conn->write_generation("variables");
    run("SELECT value FROM variables WHERE id = ?1", id);
    EXPECT_EQ(conn->write_generation("variables"), written) << id;
  }
}

// What was read inside a transaction that is then undone is read again, from the committed rows.
TEST(WriteTracking, AKeptReadDoesNotOutliveARollback) {
  ScratchDir dir;
  auto conn = testing::open_or_report(dir.path() / "quorvane.db");
  ASSERT_TRUE(conn);
  Database db(std::move(*conn));
  auto names = [&] {
    auto kept = cached_commands(db);
    EXPECT_TRUE(kept.ok());
    std::string out;
    for (const ChatCommand& c : **kept) out += c.name + ";";
    return out;
  };
  ASSERT_TRUE(db.conn.exec("INSERT INTO commands (id, name, response) VALUES ('a', 'kept', 'x')").ok());
  EXPECT_EQ(names(), "kept;");
  {
    auto tx = sqlite::Transaction::begin(db.conn);
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(db.conn.exec("INSERT INTO commands (id, name, response) VALUES ('b', 'undone', 'x')").ok());
    EXPECT_EQ(names(), "kept;undone;");
    {
      auto inner = sqlite::Transaction::begin(db.conn);  // a savepoint
      ASSERT_TRUE(inner.ok());
      ASSERT_TRUE(db.conn.exec("DELETE FROM commands WHERE id = 'a'").ok());
      EXPECT_EQ(names(), "undone;");
    }  // dropped: rolled back to the savepoint
    EXPECT_EQ(names(), "kept;undone;");
  }  // dropped: rolled back
  EXPECT_EQ(names(), "kept;");
  // Unchanged tables are not read again: the same snapshot comes back.
  auto first = cached_commands(db);
  auto second = cached_commands(db);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first->get(), second->get());
}

TEST(WriteTracking, ALookCountsAnotherConnectionsCommitsAsAWriteToEveryTable) {
  const std::vector<std::string> all = kTables;
  struct Case {
    const char* what;
    std::function<void(sqlite::Connection&, OtherWriter&)> act;  // between two looks
    std::vector<std::string> changed;                            // every other table keeps its count
  };
  const Case cases[] = {
      {"nothing", [](sqlite::Connection&, OtherWriter&) {}, {}},
      {"another connection's commit",
       [](sqlite::Connection&, OtherWriter& other) {
         other.exec("INSERT INTO commands (id, name, response) VALUES ('c', 'hi', 'x')");
       },
       all},
      {"another connection's transaction",
       [](sqlite::Connection&, OtherWriter& other) {
         other.exec("BEGIN; UPDATE settings SET value = 'v'; INSERT INTO variables (id, name) VALUES ('a', 'x'); "
                    "COMMIT");
       },
       all},
      {"another connection's rolled back transaction",
       [](sqlite::Connection&, OtherWriter& other) {
         other.exec("BEGIN; INSERT INTO variables (id, name) VALUES ('a', 'x'); ROLLBACK");
       },
       {}},
      {"another connection's read",
       [](sqlite::Connection&, OtherWriter& other) { other.exec("SELECT * FROM commands"); }, {}},
      // The connection's own commits are counted per table, as before: the look adds nothing to them.
      {"this connection's own commit",
       [](sqlite::Connection& conn, OtherWriter&) {
         ASSERT_TRUE(conn.exec("INSERT INTO variables (id, name) VALUES ('a', 'x')").ok());
       },
       {"variables"}},
      // Looked at inside a transaction of this connection: a commit from before it began is still seen.
      {"another connection's commit before this connection's transaction",
       [](sqlite::Connection& conn, OtherWriter& other) {
         other.exec("INSERT INTO commands (id, name, response) VALUES ('c', 'hi', 'x')");
         ASSERT_TRUE(conn.exec("BEGIN IMMEDIATE").ok());
       },
       all},
      // Whether anything was committed cannot be told: everything may have changed.
      {"a look that cannot read the file",
       [](sqlite::Connection& conn, OtherWriter& other) {
         sqlite3_busy_timeout(conn.handle(), 1);
         other.exec("BEGIN EXCLUSIVE");
       },
       all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    auto conn = testing::open_or_report(dir.path() / "quorvane.db");
    ASSERT_TRUE(conn);
    OtherWriter other(dir.path() / "quorvane.db");
    conn->follow_other_connections();  // the first look: nothing to compare with yet
    const auto before = generations(*conn);
    c.act(*conn, other);
    conn->follow_other_connections();
    const auto after = generations(*conn);
    for (const std::string& t : kTables) {
      const bool expected = std::find(c.changed.begin(), c.changed.end(), t) != c.changed.end();
      EXPECT_EQ(after.at(t) != before.at(t), expected) << t;
      EXPECT_GE(after.at(t), before.at(t)) << t;
    }
  }
}

// A kept read looks for other connections' commits before it is handed out, on its own or once for a group
// of reads on one thread; a read on any other thread still looks for itself.
TEST(WriteTracking, AKeptReadFollowsAnotherConnection) {
  ScratchDir dir;
  auto conn = testing::open_or_report(dir.path() / "quorvane.db");
  ASSERT_TRUE(conn);
  Database db(std::move(*conn));
  OtherWriter other(dir.path() / "quorvane.db");
  auto kept = [&] {
    std::lock_guard lock(db.mutex);
    auto read = cached_commands(db);
    EXPECT_TRUE(read.ok());
    return read.ok() ? std::move(read).value() : nullptr;
  };
  auto names = [](const Snapshot<std::vector<ChatCommand>>& list) {
    std::string out;
    for (const ChatCommand& c : *list) out += c.name + ";";
    return out;
  };
  auto add = [&](const std::string& name) {
    other.exec("INSERT INTO commands (id, name, response) VALUES ('" + name + "', '" + name + "', 'x')");
  };

  add("a");
  EXPECT_EQ(names(kept()), "a;");
  EXPECT_EQ(kept(), kept());  // nothing committed: the kept list itself, not read again
  add("b");
  EXPECT_EQ(names(kept()), "a;b;");

  add("c");
  {
    OtherWritersChecked checked(db);  // looks here, once
    const auto seen = kept();
    EXPECT_EQ(names(seen), "a;b;c;");
    add("d");
    EXPECT_EQ(kept(), seen);  // not looked for again on this thread
    std::string elsewhere;
    std::thread([&] { elsewhere = names(kept()); }).join();
    EXPECT_EQ(elsewhere, "a;b;c;d;");
    add("e");
    {
      OtherWritersChecked inner(db);  // inside the first: no second look
      EXPECT_EQ(names(kept()), "a;b;c;d;");
    }
    EXPECT_EQ(names(kept()), "a;b;c;d;");
  }
  EXPECT_EQ(names(kept()), "a;b;c;d;e;");
}

}  // namespace
}  // namespace quorvane
