/*
 * Runs the "ad_start" automations when an ad break is reported and the "ad_end" ones once its
 * duration has passed. Notifications are read here and passed on to fire_ad_start, the same entry
 * the schedule poller uses, so both sources share one duplicate check. A start first claims its
 * time in the shared cells, then runs its automations, takes a break number and spawns a detached
 * timer. The timer compares that number with the current count when it wakes, which is how a newer
 * break silences an older one.
 */
#include "eventsub/ad_triggers.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <iostream>

#include "app/activity.hpp"
#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "engine/automations.hpp"
#include "eventsub/eventsub_messages.hpp"
#include "runtime/runtime.hpp"

namespace quorvane {

namespace asio = boost::asio;

namespace {

// The result is a reference into the state or to a static, so a caller must keep the state alive
// while using it.
const AdsClock& clock_of(const std::shared_ptr<AppState>& state) {
  static const AdsClock real;
  return state ? state->services.ads_clock : real;
}

std::optional<std::string> status_channel(AppHandle& app) {
  std::shared_ptr<AppState> state = app.state();
  if (!state) return std::nullopt;
  std::lock_guard lock(state->status_mutex);
  return state->bot_status.channel;
}

// Claims the start at `now` unless one was fired within the window: one compare-and-swap, so of two reports
// of the same break arriving together exactly one wins.
bool claim_ad_start(std::atomic<std::uint64_t>& last_started, std::uint64_t now) {
  std::uint64_t last = last_started.load();
  // A failed exchange reloads `last`, so the loser of a race tests the window again against the
  // winner's time and is refused.
  do {
    const std::uint64_t since = now > last ? now - last : 0;
    // With a last start at 1000, a report at 1089 is dropped and one at 1090 fires. A clock set
    // back gives 0, so starts stay dropped until it passes the old time by more than the window.
    if (since <= kAdStartWindowSecs) return false;
  } while (!last_started.compare_exchange_weak(last, now));
  return true;
}

}  // namespace

void handle_ad_break_notification(AppHandle& app, const json::Node& payload,
                                  const std::shared_ptr<AdTriggerState>& cells, std::string_view source) {
  std::optional<AdBreakEvent> event = read_ad_break_event(payload);
  if (!event) {
    std::cerr << "EventSub ad_break: notification missing event field: " << node_to_compact_json(payload)
              << std::endl;
    log_activity(app, "automation", "Ad triggers", "Received an ad event with no payload \u2014 ignored.",
                 "/automations");
    return;
  }
  std::string user = event->user_text ? *event->user_text : status_channel(app).value_or("channel");
  fire_ad_start(app, std::move(user), event->duration_secs, cells, source);
}

void fire_ad_start(AppHandle& app, std::string user_text, std::uint64_t duration_secs,
                   const std::shared_ptr<AdTriggerState>& cells, std::string_view source) {
  std::shared_ptr<AppState> state = app.state();
  // A dropped report leaves the break count alone; otherwise the duplicate would cancel the
  // running timer and "ad_end" would be lost.
  if (!claim_ad_start(cells->last_ad_started_at, clock_of(state).epoch_seconds())) return;

  log_activity(app, "automation", "Ad break",
               "Started (" + std::to_string(duration_secs) + "s via " + std::string(source) +
                   ") \u2014 running ad_start automations",
               "/automations");
  run_event_automations(app, "ad_start", user_text);
  // fetch_add returns the old count, so the first break gets number 1. If break 2 starts while
  // timer 1 still waits, timer 1 wakes to a count of 2 and ends silently.
  const std::uint64_t number = cells->ad_generation.fetch_add(1) + 1;
  app.runtime().spawn(finish_ad_break(app, duration_secs, cells, number, std::move(user_text)));
}

// The cells and the text are taken by value because this coroutine outlives its caller; `app` is
// only referenced and must outlive the timer.
asio::awaitable<void> finish_ad_break(AppHandle& app, std::uint64_t duration_secs,
                                      std::shared_ptr<AdTriggerState> cells, std::uint64_t number,
                                      std::string user_text) {
  asio::steady_timer timer(co_await asio::this_coro::executor, clock_of(app.state()).span(duration_secs));
  co_await timer.async_wait(asio::use_awaitable);
  if (cells->ad_generation.load() != number) co_return;
  log_activity(app, "automation", "Ad break", "Ended \u2014 running ad_end automations", "/automations");
  run_event_automations(app, "ad_end", user_text);
}

void set_ads_status(AppHandle& app, bool listening, std::optional<std::string> error) {
  std::shared_ptr<AppState> state = app.state();
  if (!state) return;
  {
    std::lock_guard lock(state->status_mutex);
    state->bot_status.adsListening = listening;
    state->bot_status.adsError = std::move(error);
  }
  // Published after the lock's scope, when both fields already hold their new values.
  publish_status(*state, app);
}

}  // namespace quorvane
