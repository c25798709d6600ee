#include "engine/engine_loop.hpp"

#include <exception>
#include <mutex>

#include "app/activity.hpp"
#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "db/record_cache.hpp"
#include "db/record_json.hpp"
#include "giveaway/giveaway_runs.hpp"
#include "runtime/runtime.hpp"

namespace quorvane {

namespace {

// A phase that throws (an exhausted random source, memory) gives up its own pass only.
template <class F>
void guarded_phase(F&& phase) {
  try {
    phase();
  } catch (const std::exception&) {
  }
}

}  // namespace

void start_engine_loop(AppHandle& app) {
  app.runtime().spawn(run_engine_loop(app));
}

boost::asio::awaitable<void> run_engine_loop(AppHandle& app) {
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    co_await engine_tick(app);
    next += kEngineTickPeriod;
    auto now = std::chrono::steady_clock::now();
    if (next <= now) continue;  // behind schedule: the next pass runs at once
    auto state = app.state();
    EngineSeams seams = state ? state->services.engine : EngineSeams{};
    co_await seam_sleep(seams, std::chrono::ceil<std::chrono::milliseconds>(next - now));
  }
}

boost::asio::awaitable<void> engine_tick(AppHandle& app) {
  guarded_phase([&] { auto_draw_giveaway(app); });
  guarded_phase([&] { post_due_timers(app); });
  try {
    co_await check_live_status(app);
  } catch (const std::exception&) {
  }
}

void auto_draw_giveaway(AppHandle& app) {
  auto state = app.state();
  if (!state) return;
  const EngineSeams& seams = state->services.engine;
  // The open run as kept between reads (its entries are not counted here: the tick does not need them).
  Snapshot<std::optional<OpenRun>> open;
  {
    std::lock_guard lock(state->db.mutex);
    auto kept = cached_open_run(state->db);
    if (!kept.ok()) return;
    open = std::move(kept).value();
  }
  if (!*open || !(*open)->giveaway || !(*open)->run.endsAt) return;
  if (auto winners = giveaway_winners_from_text((*open)->run.winnersJson); winners.ok() && !winners->empty())
    return;
  auto ends = parse_rfc3339(*(*open)->run.endsAt);
  if (!ends || seam_now(seams) < *ends) return;

  Result<DrawnRun> drawn = [&] {
    std::lock_guard lock(state->db.mutex);
    return draw_winners(state->db.conn, seams);
  }();
  if (!drawn.ok()) return;  // nobody entered yet: tried again next tick
  log_activity(app, "giveaway", drawn->giveaway.title,
               "Auto-drew winner(s): " + joined_mentions(drawn->winners), "/giveaways", drawn->giveaway.id);
  Result<std::string> text = [&] {
    std::lock_guard lock(state->db.mutex);
    return announce_text(state->db.conn, drawn->runId, drawn->winners);
  }();
  if (text.ok()) {
    std::lock_guard lock(state->chat_tx_mutex);
    if (state->chat_tx) (void)state->chat_tx->send(std::move(text).value());
  }
  app.emit("giveaway-updated", "null");
}

}  // namespace quorvane
