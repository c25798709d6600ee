/*
 * Runs the bot account's device-code login in two halves. start_device_login reads the client id,
 * asks Twitch for a device code, spawns the poll and answers the page; poll_device_login waits for
 * the tokens, stores them, looks up the user and emits one event. The token generation noted in
 * the first half travels to the second, which is how a sign-out in between is noticed.
 */
#include "auth/device_login.hpp"

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "auth/token_upkeep.hpp"
#include "auth/twitch_calls.hpp"
#include "db/settings_store.hpp"
#include "runtime/runtime.hpp"
#include "util/json_write.hpp"

namespace quorvane {

namespace asio = boost::asio;

namespace login_detail {

DeviceCodeInfo device_code_info(const DeviceStart& start) {
  return DeviceCodeInfo{start.user_code, start.verification_uri, start.interval == 0 ? 1 : start.interval,
                        start.expires_in};
}

Result<std::string> client_id_setting(AppState& state) {
  auto stored = get_setting(state.db.conn, settings_key::client_id);
  if (!stored.ok()) return std::move(stored).take_error();
  if (!stored->has_value() || (*stored)->empty()) return fail(missing_client_id_text());
  return std::move(**stored);
}

std::string text_payload(const std::string& text) {
  return json::write_compact(json::Value(text));
}

}  // namespace login_detail

std::string missing_client_id_text() {
  return std::string("Add your Twitch Client ID in Settings first (from ") + kTwitchConsoleHost + ").";
}

namespace {

// Records who signed in, under one hold of the database lock. Failed writes are not reported: the tokens are
// stored already, and the page reloads the settings either way.
void record_signed_in_account(AppState& state, const HelixUser& user) {
  std::lock_guard lock(state.db.mutex);
  sqlite::Connection& conn = state.db.conn;
  (void)set_setting(conn, settings_key::bot_login, user.login);
  auto mode = get_setting(conn, settings_key::account_mode);
  // A mode that is missing or cannot be read counts as "streamer", so the login also becomes the
  // channel; another stored mode leaves the channel setting as it is.
  const bool streamer = !mode.ok() || !mode->has_value() || **mode == "streamer";
  if (streamer) (void)set_setting(conn, settings_key::channel, user.login);
  (void)set_setting(conn, settings_key::bot_user_id, user.id);
}

}  // namespace

asio::awaitable<Result<DeviceCodeInfo>> start_device_login(AppHandle& app, std::shared_ptr<AppState> state,
                                                           std::vector<std::string> scopes) {
  // Noted before the first wait, so a sign-out during the device code request counts as well as
  // one during the poll.
  const std::uint64_t generation = token_generation(*state);
  // A placeholder, replaced in the block below, which ends before the co_await so that the mutex
  // is not held while waiting on Twitch.
  Result<std::string> client_id = fail("");
  {
    std::lock_guard lock(state->db.mutex);
    client_id = login_detail::client_id_setting(*state);
  }
  if (!client_id.ok()) co_return std::move(client_id).take_error();

  auto start = co_await request_device_code(state->services, *client_id, std::move(scopes));
  if (!start.ok()) co_return std::move(start).take_error();

  DeviceCodeInfo info = login_detail::device_code_info(*start);
  // The task gets its own copy of the shared pointer, which keeps the state alive after this call
  // has answered.
  app.runtime().spawn(
      poll_device_login(app, state, *client_id, std::move(start->device_code), info.interval, generation));
  co_return info;
}

asio::awaitable<void> poll_device_login(AppHandle& app, std::shared_ptr<AppState> state,
                                        std::string client_id, std::string device_code,
                                        std::uint64_t interval, std::uint64_t generation) {
  auto tokens = co_await poll_device_token(state->services, client_id, std::move(device_code), interval);
  if (!tokens.ok()) {
    app.emit("auth-error", login_detail::text_payload(tokens.error()));
    co_return;
  }
  // Stored before anything else, so a failure in the steps below still leaves the account signed in.
  if (Status stored = store_login_tokens(*state, TokenAccount::bot, generation, *tokens); !stored.ok()) {
    app.emit("auth-error", login_detail::text_payload(stored.error()));
    co_return;
  }
  auto user = co_await fetch_twitch_user(state->services, client_id, tokens->access_token);
  if (!user.ok()) {
    // The tokens are stored, so this is still a success; without a user record the account
    // settings stay untouched and the page gets a bare ok.
    app.emit("auth-success", R"({"ok":true})");
    co_return;
  }
  record_signed_in_account(*state, *user);
  app.emit("auth-success", helix_user_to_json(*user));
}

}  // namespace quorvane
