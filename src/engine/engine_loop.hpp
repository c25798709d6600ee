#pragma once
// The engine loop: the one background task that does timed work for the whole run. Every 5 seconds (the first
// pass at once) it auto-draws an open giveaway whose end time has passed, posts the chat timers that are due,
// and, while the bot is connected, asks Twitch whether the channel is live. Every phase takes the locks it
// needs itself; none waits on the network with a lock held.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.hpp"
#include "util/result.hpp"
#include "util/time_text.hpp"

namespace quorvane {

class AppHandle;

inline constexpr std::chrono::seconds kEngineTickPeriod{5};

// Starts run_engine_loop on the application's runtime. Called once by set-up.
void start_engine_loop(AppHandle& app);

// Ticks for ever: a missed tick (a pass of work that ran long) is made up at once, one after another.
boost::asio::awaitable<void> run_engine_loop(AppHandle& app);

// One pass of work: the three phases in order. No phase's failure stops the others or the loop.
boost::asio::awaitable<void> engine_tick(AppHandle& app);

// Phase 1: draws the open run when its end time has passed and it has no winners yet.
void auto_draw_giveaway(AppHandle& app);
// Phase 2: posts every due timer, in name order.
void post_due_timers(AppHandle& app);
// Phase 3: the Helix live check and the stream_online / stream_offline automations.
boost::asio::awaitable<void> check_live_status(AppHandle& app);

// ---- Pure rules of the phases ----

// A timer is due when it never fired, its stored time does not read, or now is at or after the stored time
// plus the interval. Computed without overflow: an interval past the clock's range is simply never due.
bool timer_is_due(const std::optional<std::string>& last_fired_at, std::int64_t interval_mins,
                  SystemTime now);

// With min_chat_lines of 1 or more, at least that many lines must have come since the last post. Computed
// without overflow.
bool timer_has_chat_lines(std::uint64_t chat_lines, std::int64_t lines_at_fire, std::int64_t min_chat_lines);

// What a Helix streams reply says: live or not for a success reply whose "data" is a list; nothing (do not
// change the status) for a failed request, a failure status or a body that is not such an object.
std::optional<bool> live_from_streams_reply(const Result<HttpResponse>& reply);

// Percent-encoding for a query value: letters, digits and "-._~" stay; every other byte is %XX.
std::string percent_encode(std::string_view text);

}  // namespace quorvane
