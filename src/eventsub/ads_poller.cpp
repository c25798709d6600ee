/*
 * Polls the Helix ads schedule in a loop and turns a changed last-ad time into an ad start. Each
 * round gets a token, sends the request, reads the reply into an answer and compares that with the
 * memory kept by the loop. A round that fails leaves the memory as it was, so the next one
 * compares against the same baseline. The stop signal cuts short the calls as well as the pause
 * between rounds.
 */
#include "eventsub/ads_poller.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "eventsub/bounded_calls.hpp"
#include "eventsub/eventsub_messages.hpp"
#include "eventsub/eventsub_timing.hpp"
#include "eventsub/subscription_calls.hpp"
#include "util/json_node.hpp"

namespace quorvane {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

// The first match wins and a repeated key is tolerated. The pointer leads into `object`, so the
// parsed body has to outlive it.
const json::Node* member(const json::Node& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  for (const json::Member& m : object.members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

// Brings numbers and texts to one form, so 1700000000 and "1700000000" compare equal between
// polls. Null, an empty text, 0 and "0" all mean that no ad has run.
std::optional<std::string> ad_time(const json::Node& value) {
  std::optional<std::string> text;
  switch (value.kind) {
    case json::Kind::String:
      text = value.text;
      break;
    case json::Kind::PosInt:
      text = std::to_string(value.uint_value);
      break;
    case json::Kind::NegInt:
      text = std::to_string(value.int_value);
      break;
    case json::Kind::Float:
      text = value.text;
      break;
    default:
      break;
  }
  if (!text || text->empty() || *text == "0") return std::nullopt;
  return text;
}

// One poll: the token, the request, and what the answer means.
asio::awaitable<void> poll_once(AppHandle& app, const std::shared_ptr<AppState>& state,
                                const std::string& client_id, const std::string& channel,
                                const StopWatcher& stop, const std::shared_ptr<AdTriggerState>& cells,
                                AdsPollerMemory& memory) {
  auto token = co_await bounded_streamer_ads_token(state, client_id, channel, stop);
  if (!token.ok()) co_return;
  HttpRequest request =
      HttpRequest::get(state->services.twitch_endpoints.helix_base + "/channels/ads?broadcaster_id=" +
                       percent_encode_query_value(token->broadcaster_user_id));
  request.header("Client-Id", client_id);
  request.header("Authorization", "Bearer " + token->access_token);
  auto reply = co_await bounded_helix_send(state, stop)(std::move(request));
  // The stop may be raised while the reply is under way, and a stopped session must not fire an ad
  // start.
  if (!reply.ok() || stop.is_raised()) co_return;
  std::optional<AdsScheduleAnswer> answer = read_ads_schedule(*reply);
  if (!answer) co_return;
  // The flag is read only now, after the waits, because an EventSub session may have begun or
  // stopped listening during the request.
  if (!take_ads_answer(memory, *answer, cells->eventsub_listening.load())) co_return;

  std::optional<std::string> user;
  {
    std::lock_guard lock(state->status_mutex);
    user = state->bot_status.channel;
  }
  // The status lock is released by now; the automations run from this call and must not run under
  // it.
  fire_ad_start(app, user.value_or(channel), answer->duration_secs, cells, "ad schedule");
}

}  // namespace

std::optional<AdsScheduleAnswer> read_ads_schedule(const HttpResponse& reply) {
  if (!reply.success()) return std::nullopt;
  json::Node body;
  try {
    body = json::parse(reply.body, json::ParseLimits{.max_depth = 64, .max_values = 100000});
  } catch (const json::Error&) {
    return std::nullopt;
  }
  const json::Node* data = member(body, "data");
  if (!data || !data->is_array() || data->items.empty()) return std::nullopt;
  const json::Node& first = data->items.front();
  const json::Node* last_ad_at = member(first, "last_ad_at");
  // A missing key makes the reply unusable, while a present but empty value is a valid "no ad yet"
  // that take_ads_answer counts as the baseline.
  if (!last_ad_at) return std::nullopt;

  AdsScheduleAnswer answer;
  answer.last_ad_at = ad_time(*last_ad_at);
  if (const json::Node* duration = member(first, "duration")) {
    if (auto secs = json_value_as_u64(*duration)) answer.duration_secs = *secs == 0 ? 1 : *secs;
  }
  return answer;
}

// Answers of "100", "100", "200" give baseline, nothing, fire. An answer without a time followed
// by "100" fires on the second, since the first already primed the memory. A later answer without
// a time keeps the last one seen.
bool take_ads_answer(AdsPollerMemory& memory, const AdsScheduleAnswer& answer, bool eventsub_listening) {
  if (!answer.last_ad_at) {
    memory.primed = true;
    return false;
  }
  if (!memory.primed) {
    memory.last_ad_at_seen = answer.last_ad_at;
    memory.primed = true;
    return false;
  }
  if (memory.last_ad_at_seen == answer.last_ad_at) return false;
  // Stored even while EventSub is listening, so a break it covered is not fired again from here
  // after it stops.
  memory.last_ad_at_seen = answer.last_ad_at;
  return !eventsub_listening;
}

asio::awaitable<void> poll_ads_schedule(AppHandle& app, std::string client_id, std::string channel,
                                        StopWatcher stop, std::shared_ptr<AdTriggerState> cells) {
  std::shared_ptr<AppState> state = app.state();
  if (!state) co_return;
  const AdsClock clock = state->services.ads_clock;
  AdsPollerMemory memory;
  asio::steady_timer period(co_await asio::this_coro::executor);
  while (!stop.is_raised()) {
    co_await poll_once(app, state, client_id, channel, stop, cells, memory);
    if (stop.is_raised()) break;
    // The period counts from the end of a poll, so a slow request delays the next poll and never
    // overlaps it.
    period.expires_after(clock.span(kAdsPollSecs));
    // Whichever wait finishes first cancels the other. as_tuple turns the timer's cancellation
    // into a plain value instead of an exception, and the loop condition then decides whether to
    // go on.
    co_await (period.async_wait(asio::as_tuple(asio::use_awaitable)) || stop.wait_raised());
  }
}

}  // namespace quorvane
