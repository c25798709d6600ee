/*
 * Starts, stops and draws giveaways for the app's commands, and registers those commands along
 * with two that only read. Each action does its database work in short scopes under the database
 * mutex and releases it before logging activity and emitting "giveaway-updated". A database error
 * returns early, so neither of those happens for a failed action.
 */
#include "giveaway/giveaway_commands.hpp"

#include <mutex>

#include "app/activity.hpp"
#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "app/command_table.hpp"
#include "db/queries.hpp"
#include "db/record_json.hpp"
#include "giveaway/giveaway_runs.hpp"

namespace quorvane {

namespace {

void giveaway_activity(AppHandle& app, std::string title, std::string detail, std::string entity) {
  log_activity(app, "giveaway", std::move(title), std::move(detail), "/giveaways", std::move(entity));
}

}  // namespace

// The run is started first and its title looked up afterwards, only for the activity entry.
Status start_giveaway(AppState& state, AppHandle& app, const std::string& id) {
  {
    std::lock_guard lock(state.db.mutex);
    if (Status s = start_giveaway_run(state.db.conn, id, state.services.engine); !s) return s;
  }
  // Kept when the list cannot be read or lacks the id: the run has already started, so a missing
  // title is no reason to report failure.
  std::string title = "Giveaway";
  {
    std::lock_guard lock(state.db.mutex);
    if (auto listed = db_list_giveaways(state.db.conn); listed.ok())
      for (const Giveaway& g : *listed)
        if (g.id == id) {
          title = g.title;
          break;
        }
  }
  giveaway_activity(app, std::move(title), "Started", id);
  app.emit("giveaway-updated", "null");
  return {};
}

// Reads the open run before closing it, because the activity entry needs its title and id. With no
// run open, the close still runs and the event is still emitted, but no activity is logged.
Status stop_giveaway(AppState& state, AppHandle& app) {
  std::optional<ActiveGiveaway> open;
  {
    std::lock_guard lock(state.db.mutex);
    auto loaded = load_active_run(state.db.conn);
    if (!loaded.ok()) return std::move(loaded).take_error();
    open = std::move(loaded).value();
  }
  {
    std::lock_guard lock(state.db.mutex);
    if (Status s = close_open_runs(state.db.conn); !s) return s;
  }
  if (open) giveaway_activity(app, open->giveaway.title, "Stopped", open->giveaway.id);
  app.emit("giveaway-updated", "null");
  return {};
}

Result<std::vector<GiveawayWinner>> draw_giveaway(AppState& state, AppHandle& app) {
  // The lambda is called on the spot, so the lock covers just the draw while the result outlives
  // it.
  Result<DrawnRun> drawn = [&] {
    std::lock_guard lock(state.db.mutex);
    return draw_winners(state.db.conn, state.services.engine);
  }();
  if (!drawn.ok()) return std::move(drawn).take_error();
  Result<std::string> text = [&] {
    std::lock_guard lock(state.db.mutex);
    return announce_text(state.db.conn, drawn->runId, drawn->winners);
  }();
  if (!text.ok()) return std::move(text).take_error();
  {
    // The chat sender has a mutex of its own, taken here after the database lock is released, so
    // the two are never held together. Without a sender, the announcement is skipped and the draw
    // still succeeds.
    std::lock_guard lock(state.chat_tx_mutex);
    if (state.chat_tx) (void)state.chat_tx->send(std::move(text).value());  // a closed queue drops it
  }
  // Must come before the return, which moves the winners out of `drawn`.
  giveaway_activity(app, drawn->giveaway.title, "Winner(s): " + joined_mentions(drawn->winners),
                    drawn->giveaway.id);
  app.emit("giveaway-updated", "null");
  return std::move(drawn->winners);
}

void register_giveaway_commands(CommandTable& table) {
  table.at_once("start_giveaway", [](CommandCall& call) {
    return null_or_error(start_giveaway(call.state(), call.app(), call.text("id")));
  });
  table.at_once("stop_giveaway",
                [](CommandCall& call) { return null_or_error(stop_giveaway(call.state(), call.app())); });
  table.at_once("draw_giveaway", [](CommandCall& call) -> Reply {
    auto winners = draw_giveaway(call.state(), call.app());
    if (!winners.ok()) return std::move(winners).take_error();
    return to_json(*winners);
  });
  table.at_once("get_active_giveaway", [](CommandCall& call) -> Reply {
    AppState& state = call.state();
    std::lock_guard lock(state.db.mutex);
    auto active = load_active_run(state.db.conn);
    if (!active.ok()) return std::move(active).take_error();
    // No open run is a normal answer, sent as null rather than as an error.
    if (!*active) return std::string(kNullReply);
    return to_json(**active);
  });
  table.at_once("list_giveaway_history", [](CommandCall& call) -> Reply {
    // A call without a limit gets up to 50 rows; a given value is passed on unchanged.
    std::int64_t limit = call.optional_int("limit").value_or(50);
    AppState& state = call.state();
    std::lock_guard lock(state.db.mutex);
    auto rows = run_history(state.db.conn, limit);
    if (!rows.ok()) return std::move(rows).take_error();
    return to_json(*rows);
  });
}

}  // namespace quorvane
