#pragma once
// Ad breaks, from EventSub or the ads-schedule poller, turned into the "ad_start" and "ad_end" automation
// triggers, and the two ads fields of the bot status.

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/json_node.hpp"

namespace quorvane {

class AppHandle;

// Made by the supervisor of one bot session, shared with its poller, its sessions and its ad-break timers.
// Every access is one atomic operation on one cell; nothing else guards them.
struct AdTriggerState {
  // Ad breaks started on this bot session, plus one when the supervisor ends; an ad end runs only while the
  // count still equals the number its break was given.
  std::atomic<std::uint64_t> ad_generation{0};
  // Whole seconds since the Unix epoch of the last ad start fired, from either source.
  std::atomic<std::uint64_t> last_ad_started_at{0};
  // True while an EventSub session holds the ad-break subscription; the poller then fires nothing.
  std::atomic<bool> eventsub_listening{false};
};

// Starts within this many seconds of the last fired start are dropped.
inline constexpr std::uint64_t kAdStartWindowSecs = 89;

// An ad-break notification's payload: finds the event, its duration and the user text (else the bot status's
// channel, else "channel") and fires the start. A payload without event data is reported and ignored.
void handle_ad_break_notification(AppHandle& app, const json::Node& payload,
                                  const std::shared_ptr<AdTriggerState>& cells, std::string_view source);

// Any thread. Runs the "ad_start" automations unless a start was fired within the window (the check and the
// claim are one compare-and-swap, so two sources reporting the same break at once run it once), then starts
// the ad-break timer that runs the "ad_end" automations after `duration_secs`.
void fire_ad_start(AppHandle& app, std::string user_text, std::uint64_t duration_secs,
                   const std::shared_ptr<AdTriggerState>& cells, std::string_view source);

// The ad-break timer's body: waits the duration, then runs the ad end while the break is still the latest.
boost::asio::awaitable<void> finish_ad_break(AppHandle& app, std::uint64_t duration_secs,
                                             std::shared_ptr<AdTriggerState> cells, std::uint64_t number,
                                             std::string user_text);

// Sets adsListening and adsError and emits "status-changed". Never fails.
void set_ads_status(AppHandle& app, bool listening, std::optional<std::string> error);

}  // namespace quorvane
