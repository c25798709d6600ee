/*
 * Serves kept reads of the tables that chat handling needs, fetching again only after a write.
 * Each read first looks for commits by other connections, unless a guard on this thread has
 * already done so, and then compares write counts. The look must come first, because a commit it
 * notices has to count in that comparison.
 */
#include "db/record_cache.hpp"

#include <mutex>

#include "db/database.hpp"

namespace quorvane {

namespace {

// The database whose other writers this thread has looked for, for the guard that is open (none outside
// one).
thread_local const Database* checked_db = nullptr;

// Every kept read goes through here first.
void follow_other_writers(Database& db) {
  if (checked_db != &db) db.conn.follow_other_connections();
}

}  // namespace

OtherWritersChecked::OtherWritersChecked(Database& db) : outer_(checked_db) {
  // The destructor still runs for a nested guard, but puts back the same pointer.
  if (outer_ == &db) return;
  {
    std::lock_guard lock(db.mutex);
    db.conn.follow_other_connections();
  }
  checked_db = &db;
}

OtherWritersChecked::OtherWritersChecked(Database& db, LookedBefore) : outer_(checked_db) {
  checked_db = &db;
}

bool other_writers_checked(const Database& db) {
  return checked_db == &db;
}

OtherWritersChecked::~OtherWritersChecked() {
  // Restores the enclosing guard's database, so guards must end in reverse order of their
  // creation.
  checked_db = outer_;
}

Result<Snapshot<std::vector<ChatCommand>>> cached_commands(Database& db) {
  follow_other_writers(db);
  return db.reads.commands.get(db.conn, {"commands"}, db_list_commands);
}

Result<Snapshot<std::vector<CustomVariable>>> cached_variables(Database& db) {
  follow_other_writers(db);
  return db.reads.variables.get(db.conn, {"variables"}, db_list_variables);
}

Result<Snapshot<std::vector<Automation>>> cached_automations(Database& db) {
  follow_other_writers(db);
  return db.reads.automations.get(db.conn, {"automations"}, db_list_automations);
}

Result<Snapshot<std::vector<MediaClip>>> cached_media_in_table_order(Database& db) {
  follow_other_writers(db);
  return db.reads.media.get(db.conn, {"media_clips"}, db_list_media_in_table_order);
}

Result<Snapshot<std::optional<OpenRun>>> cached_open_run(Database& db) {
  follow_other_writers(db);
  // Both joined tables are named, so editing the giveaway also refreshes the kept run.
  return db.reads.open_run.get(db.conn, {"giveaway_runs", "giveaways"}, db_open_run);
}

}  // namespace quorvane
