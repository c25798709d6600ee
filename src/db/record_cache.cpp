#include "db/record_cache.hpp"

#include "db/database.hpp"

namespace quorvane {

Result<Snapshot<std::vector<ChatCommand>>> cached_commands(Database& db) {
  return db.reads.commands.get(db.conn, {"commands"}, db_list_commands);
}

Result<Snapshot<std::vector<CustomVariable>>> cached_variables(Database& db) {
  return db.reads.variables.get(db.conn, {"variables"}, db_list_variables);
}

Result<Snapshot<std::vector<Automation>>> cached_automations(Database& db) {
  return db.reads.automations.get(db.conn, {"automations"}, db_list_automations);
}

Result<Snapshot<std::vector<MediaClip>>> cached_media_in_table_order(Database& db) {
  return db.reads.media.get(db.conn, {"media_clips"}, db_list_media_in_table_order);
}

Result<Snapshot<std::optional<OpenRun>>> cached_open_run(Database& db) {
  return db.reads.open_run.get(db.conn, {"giveaway_runs", "giveaways"}, db_open_run);
}

}  // namespace quorvane
