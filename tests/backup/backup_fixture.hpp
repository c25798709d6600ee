/*
 * Opens a new database for each test, fills it on request and captures its contents as values that
 * can be compared. SetUp must succeed first, since all the helpers go through the connection it
 * opens. seed writes records with the upsert queries and snapshot reads them back with the list
 * queries, so two equal snapshots around an operation show that it left the records alone.
 */
#pragma once
// A database in a scratch folder behind its lock, as the backup commands take it, with a few records of every
// kind and a snapshot of everything a restore may touch.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/db_fixture.hpp"
#include "db/queries.hpp"

namespace quorvane::testing {

struct Snapshot {
  std::vector<ChatCommand> commands;
  std::vector<ChatTimer> timers;
  std::vector<Giveaway> giveaways;
  std::vector<Automation> automations;
  std::vector<CustomVariable> variables;
  // Holds both counts as "runs/entries", so it reads "1/1" after seed and losing either row shows.
  std::string runs;  // the number of giveaway runs and entries
  bool operator==(const Snapshot&) const = default;
};

class BackupDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_database(dir_.path() / "quorvane.db");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an empty
    // db_.
    ASSERT_TRUE(opened.ok()) << opened.error();
    db_ = std::make_unique<Database>(std::move(opened).value());
  }

  sqlite::Connection& conn() { return db_->conn; }
  const std::filesystem::path& dir() const { return dir_.path(); }

  // Reports a failure without ending the test, because ASSERT macros work only in functions
  // returning void. The caller then goes on with a default-constructed R.
  template <class R>
  R must(Result<R> r) {
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? std::move(r).value() : R{};
  }

  // Two records of every kind, a giveaway run with one entry, a command linked to a clip that is not here.
  void seed() {
    must(db_upsert_command(
        conn(), ChatCommand{"", "hello", "hi,hey", "Hello ${user}!", true, "everyone", 5, 15, std::nullopt}));
    must(db_upsert_command(conn(), ChatCommand{"", "Zap", "", "zap \"quoted\"\nline", false, "mod", 0, 30,
                                               std::string("no-such-clip")}));
    must(db_upsert_timer(conn(), ChatTimer{"", "Socials", "Follow me", 15, 5, true, false}));
    must(db_upsert_timer(conn(), ChatTimer{"", "Discord", "Join", 30, 0, false, true}));
    // The returned record is kept because its id, blank on the way in, is needed for the run
    // inserted below.
    Giveaway g =
        must(db_upsert_giveaway(conn(), Giveaway{"", "Key", "A game", "!enter", "!draw", std::nullopt, 1,
                                                 "everyone", false, true, "Won ${winner}", true}));
    must(db_upsert_giveaway(conn(),
                            Giveaway{"", "Box", "", "!box", "!pick", 10, 2, "sub", true, false, "x", false}));
    must(db_upsert_automation(conn(),
                              Automation{"", "Raid thanks", "raid", "chat", "Thanks ${user}", true, 0}));
    must(db_upsert_automation(conn(), Automation{"", "Ad", "ad_start", "play_media", "horn", false, 30}));
    must(db_upsert_variable(conn(), CustomVariable{"", "count", "41"}));
    must(db_upsert_variable(conn(), CustomVariable{"", "émoji", "🎉"}));
    ASSERT_TRUE(
        conn()
            .exec("INSERT INTO giveaway_runs (id, giveaway_id, status, started_at) VALUES ('run1', '" + g.id +
                  "', 'open', '2026-01-01T00:00:00+00:00');"
                  "INSERT INTO giveaway_entries VALUES ('run1', 'u1', 'ann', '2026-01-01T00:00:01+00:00')")
            .ok())
        << conn().last_error();
  }

  Snapshot snapshot() {
    return Snapshot{must(db_list_commands(conn())),
                    must(db_list_timers(conn())),
                    must(db_list_giveaways(conn())),
                    must(db_list_automations(conn())),
                    must(db_list_variables(conn())),
                    scalar(conn(),
                           "SELECT (SELECT COUNT(*) FROM giveaway_runs) || '/' || "
                           "(SELECT COUNT(*) FROM giveaway_entries)")};
  }

  // Declared before db_ so that it is destroyed after it: the database closes while its folder
  // still exists.
  ScratchDir dir_;
  std::unique_ptr<Database> db_;
};

}  // namespace quorvane::testing
