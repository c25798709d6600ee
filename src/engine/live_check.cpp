// The engine loop's live check against Helix.

#include <mutex>

#include <nlohmann/json.hpp>

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "auth/token_upkeep.hpp"
#include "auth/twitch_calls.hpp"
#include "db/settings_store.hpp"
#include "engine/automations.hpp"
#include "engine/engine_loop.hpp"

namespace quorvane {

// Works byte by byte, so a multi-byte UTF-8 character gives one triplet per byte: "é" (C3 A9)
// becomes "%C3%A9", and a space becomes "%20", not "+".
std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: as a signed char, a byte above 0x7F would be negative and c >> 4
  // would index before kHex.
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '.' || c == '_' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::optional<bool> live_from_streams_reply(const Result<HttpResponse>& reply) {
  // Only a success reply speaks about the stream: an expired token, a rate limit or a server failure says
  // nothing, and reading it as "offline" would fire stream_offline on a live stream.
  if (!reply.ok() || !reply->success()) return std::nullopt;
  // With exceptions off, broken JSON gives a discarded value, which is no object, so the next
  // check covers it too.
  nlohmann::json body = nlohmann::json::parse(reply->body, nullptr, /*allow_exceptions=*/false);
  if (!body.is_object()) return std::nullopt;
  auto data = body.find("data");
  if (data == body.end() || !data->is_array()) return std::nullopt;
  // Helix lists a stream only while it is live, so an empty array is a definite "offline".
  return !data->empty();
}

boost::asio::awaitable<void> check_live_status(AppHandle& app) {
  auto state = app.state();
  if (!state) co_return;
  std::string client_id;
  std::string channel;
  bool connected = false;
  {
    // Both locks are gone before the first co_await: a std::mutex must be unlocked by the thread
    // that locked it, and a coroutine may resume on another. The database lock comes before the
    // status lock; taking them in the opposite order elsewhere could deadlock.
    std::lock_guard db_lock(state->db.mutex);
    std::lock_guard status_lock(state->status_mutex);
    auto id = get_setting(state->db.conn, settings_key::client_id);
    auto ch = get_setting(state->db.conn, settings_key::channel);
    client_id = id.ok() ? id->value_or("") : "";
    channel = ch.ok() ? ch->value_or("") : "";
    connected = state->bot_status.connected;
  }
  if (!connected || client_id.empty() || channel.empty()) co_return;

  auto token = co_await get_bot_access_token(*state, client_id);
  if (!token.ok()) co_return;
  HttpRequest request = HttpRequest::get(state->services.twitch_endpoints.helix_base +
                                         "/streams?user_login=" + percent_encode(channel))
                            .header("Client-Id", client_id)
                            .header("Authorization", "Bearer " + *token);
  auto reply = co_await send_to_twitch(state->services, std::move(request));
  std::optional<bool> live = live_from_streams_reply(reply);
  if (!live) co_return;

  {
    std::lock_guard status_lock(state->status_mutex);
    // Comparing and storing under one lock lets only one of two overlapping checks report a given
    // change.
    if (state->bot_status.live == *live) co_return;
    state->bot_status.live = *live;
    app.emit("status-changed", status_to_json(clone_status(state->bot_status)));
  }
  // Runs after the status lock is released, so an automation that takes the lock cannot deadlock
  // here.
  run_event_automations(app, *live ? "stream_online" : "stream_offline", channel);
}

}  // namespace quorvane
