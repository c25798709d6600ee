// Restoring a backup into the database: replace or merge, kind by kind, all in one transaction.

#include <mutex>

#include "backup/backup.hpp"
#include "db/queries.hpp"
#include "util/uuid.hpp"

namespace quorvane {

namespace {

template <class R>
struct KindOps {
  Result<std::vector<R>> (*list)(sqlite::Connection&);
  Status (*remove)(sqlite::Connection&, std::string_view);
  Result<R> (*upsert)(sqlite::Connection&, R);
};

// Replace: delete every stored record of the kind (a giveaway with its runs and entries), then store the
// file's records under their own ids. Merge: store each under a fresh id beside what is there.
template <class R>
Result<std::uint64_t> restore_kind(sqlite::Connection& conn, const std::vector<R>& records, bool replace,
                                   const KindOps<R>& ops) {
  if (replace) {
    auto stored = ops.list(conn);
    if (!stored) return std::move(stored).take_error();
    for (const R& r : *stored)
      if (auto removed = ops.remove(conn, r.id); !removed) return std::move(removed).take_error();
  }
  std::uint64_t count = 0;
  for (R r : records) {
    if (!replace) r.id = new_uuid_v4();
    if (auto saved = ops.upsert(conn, std::move(r)); !saved) return std::move(saved).take_error();
    ++count;
  }
  return count;
}

template <class R>
Status restore_if(bool included, sqlite::Connection& conn, const std::vector<R>& records, bool replace,
                  const KindOps<R>& ops, std::uint64_t& count) {
  if (!included) return {};
  auto restored = restore_kind(conn, records, replace, ops);
  if (!restored) return std::move(restored).take_error();
  count = *restored;
  return {};
}

}  // namespace

Result<ImportResult> restore_backup_records(sqlite::Connection& conn, const BackupFile& file,
                                            const RestoreChoice& choice) {
  // One transaction for the whole restore: a record refused half-way (a name taken, a variable name that
  // normalises to nothing) leaves every record exactly as it was before the restore began.
  auto tx = sqlite::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  ImportResult result;
  const bool replace = choice.replace;
  Status status = restore_if(choice.commands, conn, file.commands, replace,
                             KindOps<ChatCommand>{db_list_commands, db_delete_command, db_upsert_command},
                             result.importedCommands);
  if (status)
    status = restore_if(choice.timers, conn, file.timers, replace,
                        KindOps<ChatTimer>{db_list_timers, db_delete_timer, db_upsert_timer},
                        result.importedTimers);
  if (status)
    status = restore_if(choice.giveaways, conn, file.giveaways, replace,
                        KindOps<Giveaway>{db_list_giveaways, db_delete_giveaway, db_upsert_giveaway},
                        result.importedGiveaways);
  if (status)
    status = restore_if(choice.automations, conn, file.automations, replace,
                        KindOps<Automation>{db_list_automations, db_delete_automation, db_upsert_automation},
                        result.importedAutomations);
  if (status)
    status = restore_if(choice.variables, conn, file.variables, replace,
                        KindOps<CustomVariable>{db_list_variables, db_delete_variable, db_upsert_variable},
                        result.importedVariables);
  if (!status) return std::move(status).take_error();
  if (auto committed = tx->commit(); !committed) return std::move(committed).take_error();
  return result;
}

Result<ImportResult> restore_backup(Database& db, const std::filesystem::path& path,
                                    const RestoreChoice& choice) {
  // Held from the reading of the file to the end, as the restore must not interleave with other writers.
  std::lock_guard lock(db.mutex);
  auto file = read_backup_file(path);
  if (!file) return std::move(file).take_error();
  return restore_backup_records(db.conn, *file, choice);
}

}  // namespace quorvane
