// Placeholder until giveaway runs are built: no run ever opens.
#include "giveaway/giveaway_runs.hpp"

namespace quorvane {

// Refuses whatever id is given, without touching the connection.
Status start_giveaway_run(sqlite::Connection&, const std::string&) { return fail("Giveaway not found."); }

// A success holding nothing, which callers read as no open run and not as a failure.
Result<std::optional<ActiveGiveaway>> load_active_run(sqlite::Connection&) {
  return std::optional<ActiveGiveaway>{};
}

// Fails because no run can be open here.
Result<std::vector<GiveawayWinner>> draw_winners(sqlite::Connection&) { return fail("No active giveaway."); }

Result<std::string> announce_text(sqlite::Connection&, const std::vector<GiveawayWinner>&) {
  return std::string{};
}

std::vector<std::string> mention_list(const std::vector<GiveawayWinner>& winners) {
  std::vector<std::string> out;
  for (const auto& w : winners) out.push_back("@" + w.login);
  return out;
}

// An empty history is a success, whatever the limit.
Result<std::vector<GiveawayHistoryRow>> run_history(sqlite::Connection&, std::int64_t) {
  return std::vector<GiveawayHistoryRow>{};
}

}  // namespace quorvane
