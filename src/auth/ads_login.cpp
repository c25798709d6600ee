// The streamer's authorization for ad-break triggers: a device-code login for "channel:read:ads" whose
// account must be the configured channel; its tokens go to the two ads entries only.

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "auth/device_login.hpp"
#include "auth/token_upkeep.hpp"
#include "auth/twitch_calls.hpp"
#include "db/settings_store.hpp"
#include "runtime/runtime.hpp"
#include "util/text.hpp"

namespace quorvane {

namespace asio = boost::asio;

namespace {

// Copies of the settings, so that the database lock need not be held during the network calls.
struct AdsLoginSettings {
  std::string client_id;
  std::string channel;
};

// Both reads under one hold of the database lock; the client id is checked before the channel.
Result<AdsLoginSettings> read_ads_login_settings(AppState& state) {
  std::lock_guard lock(state.db.mutex);
  auto client_id = login_detail::client_id_setting(state);
  if (!client_id.ok()) return std::move(client_id).take_error();
  auto channel = get_setting(state.db.conn, settings_key::channel);
  if (!channel.ok()) return std::move(channel).take_error();
  // A missing channel is no error here: it becomes an empty string, which start_streamer_ads_login
  // answers with its own message.
  return AdsLoginSettings{std::move(*client_id), channel->value_or("")};
}

std::string mismatch_text(const std::string& login, const std::string& channel) {
  return "Authorized as \u201C" + login + "\u201D, but channel is \u201C" + channel +
         "\u201D. Log into Twitch as the streamer and try again.";
}

// Polls for the tokens, checks whose they are and stores them: the approving account, or why not.
asio::awaitable<Result<HelixUser>> authorize_channel_account(AppState& state, std::string client_id,
                                                             std::string device_code, std::uint64_t interval,
                                                             std::string channel, std::uint64_t generation) {
  // The client id is passed without a move because the user lookup below needs it again.
  auto tokens = co_await poll_device_token(state.services, client_id, std::move(device_code), interval);
  if (!tokens.ok()) co_return std::move(tokens).take_error();
  auto user = co_await fetch_twitch_user(state.services, client_id, tokens->access_token);
  if (!user.ok()) co_return std::move(user).take_error();
  // Letter case is ignored, so login "mychannel" matches the setting "MyChannel". The check must
  // come before the store: tokens of another account are dropped here and never reach the ads
  // entries.
  if (!eq_ignore_ascii_case(user->login, channel)) co_return fail(mismatch_text(user->login, channel));
  if (Status stored = store_login_tokens(state, TokenAccount::ads, generation, *tokens); !stored.ok())
    co_return std::move(stored).take_error();
  co_return std::move(user).value();
}

}  // namespace

// Covers the login up to the device code. Failures so far are returned to the caller; whatever
// happens during the polling is reported by the events of poll_ads_login instead.
asio::awaitable<Result<DeviceCodeInfo>> start_streamer_ads_login(AppHandle& app,
                                                                 std::shared_ptr<AppState> state) {
  // Read before the settings and before the first network wait, so it belongs to the moment the
  // login began. It travels unchanged to store_login_tokens, however long the approval takes.
  const std::uint64_t generation = token_generation(*state);
  auto settings = read_ads_login_settings(*state);
  if (!settings.ok()) co_return std::move(settings).take_error();
  if (settings->channel.empty()) co_return fail("Set your channel (streamer username) first.");

  std::vector<std::string> scopes{"channel:read:ads"};
  auto start = co_await request_device_code(state->services, settings->client_id, std::move(scopes));
  if (!start.ok()) co_return std::move(start).take_error();

  // Built before the device code is moved out of start in the next statement.
  DeviceCodeInfo info = login_detail::device_code_info(*start);
  // The task gets its own shared pointer to the state, which keeps the state alive while it polls.
  // The app is held by reference and must outlive the task.
  app.runtime().spawn(poll_ads_login(app, state, std::move(settings->client_id),
                                     std::move(start->device_code), info.interval,
                                     std::move(settings->channel), generation));
  // Returned without waiting for the approval, so the user can be shown the code while the poll
  // runs.
  co_return info;
}

// The command has already replied by the time this finishes, so the outcome goes out as one event:
// the account on success, the error text otherwise.
asio::awaitable<void> poll_ads_login(AppHandle& app, std::shared_ptr<AppState> state, std::string client_id,
                                     std::string device_code, std::uint64_t interval, std::string channel,
                                     std::uint64_t generation) {
  auto account = co_await authorize_channel_account(*state, std::move(client_id), std::move(device_code),
                                                    interval, std::move(channel), generation);
  if (account.ok()) {
    app.emit("ads-auth-success", helix_user_to_json(*account));
  } else {
    app.emit("ads-auth-error", login_detail::text_payload(account.error()));
  }
}

}  // namespace quorvane
