// Restoring a backup: replace and merge, each kind on its own, and a restore that fails part-way.

#include <gtest/gtest.h>

#include <chrono>

#include "backup/backup.hpp"
#include "backup/backup_fixture.hpp"
#include "db/record_json.hpp"

namespace quorvane {
namespace {

using testing::Snapshot;

class BackupRestore : public testing::BackupDbTest {
 protected:
  // Exports the seeded records, then puts a different set in their place.
  std::filesystem::path export_seeded() {
    seed();
    saved_ = snapshot();
    const auto path = dir() / "backup.quorvane";
    EXPECT_TRUE(export_backup(*db_, path, std::chrono::system_clock::now()).ok());
    EXPECT_TRUE(
        conn()
            .exec("DELETE FROM giveaway_entries; DELETE FROM giveaway_runs; DELETE FROM giveaways;"
                  "DELETE FROM commands; DELETE FROM timers; DELETE FROM automations; DELETE FROM variables")
            .ok());
    must(db_upsert_command(conn(), ChatCommand{"", "other", "", "x", true, "everyone", 0, 0, std::nullopt}));
    must(db_upsert_timer(conn(), ChatTimer{"", "Other", "y", 5, 0, true, false}));
    must(db_upsert_automation(conn(), Automation{"", "Other", "cheer", "chat", "z", true, 0}));
    must(db_upsert_variable(conn(), CustomVariable{"", "other", "1"}));
    before_ = snapshot();
    return path;
  }

  Result<ImportResult> restore(const std::filesystem::path& path, RestoreChoice choice) {
    return restore_backup(*db_, path, choice);
  }

  Snapshot saved_;   // what the backup holds
  Snapshot before_;  // what the database held before the restore
};

TEST_F(BackupRestore, ReplaceWithEveryKindBringsBackTheExportedRecordsAndIds) {
  const auto path = export_seeded();
  auto result = restore(path, RestoreChoice{.replace = true});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(to_json(*result),
            R"({"importedCommands":2,"importedTimers":2,"importedGiveaways":2,"importedAutomations":2,)"
            R"("importedVariables":2,"skipped":0})");
  Snapshot after = snapshot();
  EXPECT_EQ(after.commands, saved_.commands);
  EXPECT_EQ(after.timers, saved_.timers);
  EXPECT_EQ(after.giveaways, saved_.giveaways);
  EXPECT_EQ(after.automations, saved_.automations);
  EXPECT_EQ(after.variables, saved_.variables);
  EXPECT_EQ(after.runs, "0/0");  // runs are never restored
}

TEST_F(BackupRestore, MergeAddsEveryRecordUnderANewId) {
  const auto path = export_seeded();
  auto result = restore(path, RestoreChoice{.replace = false});
  ASSERT_TRUE(result.ok()) << result.error();
  Snapshot after = snapshot();
  EXPECT_EQ(after.commands.size(), 3u);
  EXPECT_EQ(after.timers.size(), 3u);
  EXPECT_EQ(after.giveaways.size(), 2u);
  EXPECT_EQ(after.variables.size(), 3u);
  for (const ChatCommand& c : after.commands) {
    for (const ChatCommand& s : saved_.commands) EXPECT_NE(c.id, s.id);
    if (c.name == "zap") {
      EXPECT_EQ(c.mediaId, "no-such-clip");  // kept though no such clip exists here
    }
  }
  // A second merge with the commands included stops at the first name that exists, changing nothing.
  auto again = restore(path, RestoreChoice{.replace = false});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "UNIQUE constraint failed: commands.name");
  EXPECT_EQ(snapshot(), after);
  // Without commands and variables it adds a second copy of the rest.
  auto rest = restore(path, RestoreChoice{.commands = false, .variables = false, .replace = false});
  ASSERT_TRUE(rest.ok()) << rest.error();
  EXPECT_EQ(snapshot().timers.size(), 5u);
  EXPECT_EQ(snapshot().giveaways.size(), 4u);
}

// Each kind alone, in both modes: only that kind changes and only its count is reported.
TEST_F(BackupRestore, OnlyTheIncludedKindChanges) {
  const auto path = export_seeded();
  for (bool replace : {true, false}) {
    for (int kind = 0; kind < 5; ++kind) {
      SCOPED_TRACE(std::to_string(kind) + (replace ? " replace" : " merge"));
      RestoreChoice choice{kind == 0, kind == 1, kind == 2, kind == 3, kind == 4, replace};
      Snapshot start = snapshot();
      auto result = restore(path, choice);
      if (!replace && (kind == 0 || kind == 4)) {
        // The replace pass brought these names back, so merging them again fails as a whole.
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(snapshot(), start);
        continue;
      }
      ASSERT_TRUE(result.ok()) << result.error();
      const std::uint64_t counts[] = {result->importedCommands, result->importedTimers,
                                      result->importedGiveaways, result->importedAutomations,
                                      result->importedVariables};
      for (int k = 0; k < 5; ++k) EXPECT_EQ(counts[k], k == kind ? 2u : 0u) << k;
      Snapshot after = snapshot();
      if (kind != 0) {
        EXPECT_EQ(after.commands, start.commands);
      }
      if (kind != 1) {
        EXPECT_EQ(after.timers, start.timers);
      }
      if (kind != 2) {
        EXPECT_EQ(after.giveaways, start.giveaways);
      }
      if (kind != 3) {
        EXPECT_EQ(after.automations, start.automations);
      }
      if (kind != 4) {
        EXPECT_EQ(after.variables, start.variables);
      }
      if (replace && kind == 1) {
        EXPECT_EQ(after.timers, saved_.timers);
      }
      if (replace && kind == 3) {
        EXPECT_EQ(after.automations, saved_.automations);
      }
    }
  }
}

TEST_F(BackupRestore, NothingIncludedReadsTheFileAndChangesNothing) {
  const auto path = export_seeded();
  const RestoreChoice none{false, false, false, false, false, true};
  auto result = restore(path, none);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(to_json(*result), to_json(ImportResult{}));
  EXPECT_EQ(snapshot(), before_);
  auto missing = restore(dir() / "nope.quorvane", none);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
}

// Replacing giveaways with an empty list deletes every giveaway with its runs and entries; the deletion of
// each giveaway, itself all-or-nothing, nests inside the restore's transaction.
TEST_F(BackupRestore, ReplacingGiveawaysDeletesTheirRunsAndEntries) {
  seed();
  BackupFile empty;
  auto result = restore_backup_records(conn(), empty, RestoreChoice{false, false, true, false, false, true});
  ASSERT_TRUE(result.ok()) << result.error();
  Snapshot after = snapshot();
  EXPECT_TRUE(after.giveaways.empty());
  EXPECT_EQ(after.runs, "0/0");
  EXPECT_EQ(after.commands.size(), 2u);
}

// A restore runs in one transaction: a record refused after earlier kinds were already replaced leaves every
// record, runs and entries included, exactly as it was.
TEST_F(BackupRestore, AFailurePartWayChangesNothing) {
  seed();
  const Snapshot start = snapshot();
  BackupFile file;
  file.commands.push_back(ChatCommand{"n1", "new", "", "r", true, "everyone", 0, 0, std::nullopt});
  file.timers.push_back(ChatTimer{"t1", "T", "m", 5, 0, true, false});
  file.variables.push_back(CustomVariable{"v1", "fine", "1"});
  file.variables.push_back(CustomVariable{"v2", "${}", "2"});
  auto result = restore_backup_records(conn(), file, RestoreChoice{.replace = true});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Variable name is required");
  EXPECT_EQ(snapshot(), start);

  file.variables.pop_back();
  file.commands.push_back(ChatCommand{"n2", "NEW", "", "r", true, "everyone", 0, 0, std::nullopt});
  auto clash = restore_backup_records(conn(), file, RestoreChoice{.replace = true});
  ASSERT_FALSE(clash.ok());
  EXPECT_EQ(clash.error(), "UNIQUE constraint failed: commands.name");
  EXPECT_EQ(snapshot(), start);
}

}  // namespace
}  // namespace quorvane
