#include "db/queries.hpp"

namespace quorvane {

Status db_reset_all(sqlite::Connection& conn) {
  // Entries and runs before giveaways, as the runs' foreign key demands. All tables empty together or none
  // does.
  auto tx = sqlite::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  auto status = conn.exec(
      "DELETE FROM giveaway_entries;"
      "DELETE FROM giveaway_runs;"
      "DELETE FROM giveaways;"
      "DELETE FROM timer_state;"
      "DELETE FROM timers;"
      "DELETE FROM commands;"
      "DELETE FROM automations;"
      "DELETE FROM variables;"
      "DELETE FROM media_clips;"
      "DELETE FROM settings;");
  if (!status) return status;
  return tx->commit();
}

}  // namespace quorvane
