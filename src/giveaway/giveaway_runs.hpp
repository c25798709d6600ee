#pragma once
// Giveaway runs as stored in giveaway_runs / giveaway_entries. The caller holds the database lock.

#include "db/sqlite.hpp"
#include "util/result.hpp"

namespace quorvane {

// Closes every open run (without winners). Succeeds when none is open.
Status close_open_runs(sqlite::Connection& conn);

}  // namespace quorvane
