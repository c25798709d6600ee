#include "giveaway/giveaway_runs.hpp"

namespace quorvane {

Status close_open_runs(sqlite::Connection& conn) {
  return conn.exec("UPDATE giveaway_runs SET status = 'closed' WHERE status = 'open'");
}

}  // namespace quorvane
