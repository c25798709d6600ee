#pragma once
// Giveaway runs as stored in giveaway_runs / giveaway_entries. Every operation here expects the caller to hold
// the database lock for the whole call.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/records.hpp"
#include "db/sqlite.hpp"
#include "util/result.hpp"

namespace quorvane {

// Closes every open run and opens a new one for the giveaway.
Status start_giveaway_run(sqlite::Connection& conn, const std::string& giveaway_id);

// Closes every open run (without winners). Succeeds when none is open.
Status close_open_runs(sqlite::Connection& conn);

// The open run with the greatest start time, or nothing when none is open.
Result<std::optional<ActiveGiveaway>> load_active_run(sqlite::Connection& conn);

// Draws the open run's winners, stores them and closes the run. Never an empty list.
Result<std::vector<GiveawayWinner>> draw_winners(sqlite::Connection& conn);

// The winners' announcement built from the drawn giveaway's template.
Result<std::string> announce_text(sqlite::Connection& conn, const std::vector<GiveawayWinner>& winners);

// "@" and each winner's login, in the given order.
std::vector<std::string> mention_list(const std::vector<GiveawayWinner>& winners);

// Past runs, newest first, at most `limit`.
Result<std::vector<GiveawayHistoryRow>> run_history(sqlite::Connection& conn, std::int64_t limit);

}  // namespace quorvane
