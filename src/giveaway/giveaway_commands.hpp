#pragma once
// The page's giveaway commands: start, stop and draw the open run, and read it and the history. Each takes
// the locks it needs; call it holding none.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/records.hpp"
#include "util/result.hpp"

namespace quorvane {

class AppHandle;
struct AppState;

// Closes the open run and opens one for the giveaway; activity "Started"; emits "giveaway-updated".
Status start_giveaway(AppState& state, AppHandle& app, const std::string& id);
// Closes the open run without winners; activity "Stopped" when one was open; always emits "giveaway-updated".
Status stop_giveaway(AppState& state, AppHandle& app);
// Draws the open run, posts the announcement when a bot session runs, and answers the winners in draw order.
Result<std::vector<GiveawayWinner>> draw_giveaway(AppState& state, AppHandle& app);

}  // namespace quorvane
