/*
 * Finds a token for the channel's own account that carries the ads scope. The stored streamer
 * token is tried first; if it yields nothing usable, the bot's token is put through the same login
 * and scope checks. A streamer token that works but fails a check ends the lookup with an error
 * and does not fall back to the bot.
 */
#include "eventsub/streamer_ads_token.hpp"

#include <algorithm>

#include "app/app_state.hpp"
#include "auth/token_upkeep.hpp"
#include "auth/twitch_calls.hpp"
#include "platform/credential_store.hpp"
#include "util/text.hpp"

namespace quorvane {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kAdsScope = "channel:read:ads";

bool has_ads_scope(const Validate& v) {
  return std::find(v.scopes.begin(), v.scopes.end(), kAdsScope) != v.scopes.end();
}

// The stored streamer token, renewed when Twitch refuses it, and what Twitch says of it; none whenever a step
// fails (the caller then tries the bot's token).
asio::awaitable<std::optional<std::pair<std::string, Validate>>> streamer_token(
    AppState& state, const std::string& client_id) {
  // Read before the stored token, so the renewal is given the generation that was current when
  // this lookup began.
  const std::uint64_t generation = token_generation(state);
  auto stored = credential_store(state).read(credential_entry::twitch_ads_access_token);
  if (!stored.ok() || !stored->has_value() || (*stored)->empty()) co_return std::nullopt;
  std::string token = std::move(**stored);

  if (!co_await ensure_token_valid(state.services, token)) {
    // The lambda refers to locals of this coroutine, which stay alive because the renewal is
    // awaited right here.
    auto renewed = co_await state.token_guard.renew_once(TokenAccount::ads, [&]() {
      return renew_access_token(state, TokenAccount::ads, client_id, token, generation);
    });
    if (!renewed.ok()) co_return std::nullopt;
    token = std::move(renewed).value();
  }
  // Validation supplies the login, user id and scopes the caller checks, so it is needed for a
  // freshly renewed token too.
  auto validated = co_await validate_token(state.services, token);
  if (!validated.ok()) co_return std::nullopt;
  co_return std::make_pair(std::move(token), std::move(validated).value());
}

}  // namespace

asio::awaitable<Result<StreamerAdsToken>> get_streamer_ads_token(std::shared_ptr<AppState> state,
                                                                 std::string client_id, std::string channel) {
  const std::string channel_lower = to_lower_unicode(channel);

  if (auto streamer = co_await streamer_token(*state, client_id)) {
    const Validate& v = streamer->second;
    // The text contains "Authorize", which makes the supervisor wait 60 seconds before the next
    // session instead of 5.
    if (!eq_ignore_ascii_case(v.login, channel_lower))
      co_return fail("Ads authorization is for \u201C" + v.login + "\u201D, but the channel is \u201C" +
                     channel + "\u201D. Authorize while logged in as the streamer.");
    if (!has_ads_scope(v))
      co_return fail(
          "Streamer ads login is missing channel:read:ads. Authorize the streamer again in Settings.");
    co_return StreamerAdsToken{std::move(streamer->first), v.user_id};
  }

  // Reached only when the streamer token gave no result. Errors from here on are returned, as
  // there is no further token to try.
  auto bot_token = co_await get_bot_access_token(*state, client_id);
  if (!bot_token.ok()) co_return std::move(bot_token).take_error();
  auto validated = co_await validate_token(state->services, *bot_token);
  if (!validated.ok()) co_return std::move(validated).take_error();
  // A bot signed in under another account cannot serve, even if its token has the scope. The login
  // is checked first, so the user is told about the wrong account before a missing permission.
  if (!eq_ignore_ascii_case(validated->login, channel_lower))
    co_return fail("Ad triggers need the streamer\u2019s Twitch login. Chat is connected as \u201C" +
                   validated->login +
                   "\u201D. In Settings, use \u201CAuthorize streamer for ads\u201D while " +
                   "logged into Twitch as " + channel + ".");
  if (!has_ads_scope(*validated))
    co_return fail(
        "Missing channel:read:ads. Reconnect Twitch in Settings so the ads permission is granted.");
  co_return StreamerAdsToken{std::move(bot_token).value(), validated->user_id};
}

}  // namespace quorvane
