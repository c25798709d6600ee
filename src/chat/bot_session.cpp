#include "chat/bot_session.hpp"

#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "app/startup_log.hpp"
#include "auth/token_upkeep.hpp"
#include "chat/chat_task.hpp"
#include "db/settings_store.hpp"
#include "eventsub/eventsub_task.hpp"
#include "runtime/runtime.hpp"

namespace quorvane {

namespace asio = boost::asio;

namespace {

void clear_connecting(AppState& state) {
  std::lock_guard lock(state.status_mutex);
  state.bot_status.connecting = false;
}

// A missing key reads as the empty text.
Result<std::string> read_text(sqlite::Connection& conn, std::string_view key) {
  auto value = get_setting(conn, key);
  if (!value.ok()) return std::move(value).take_error();
  return value->value_or("");
}

struct TwitchSettings {
  std::string client_id;
  std::string channel;
  std::string bot_login;
};

Result<TwitchSettings> read_twitch_settings(AppState& state) {
  std::lock_guard lock(state.db.mutex);
  TwitchSettings out;
  auto client_id = read_text(state.db.conn, settings_key::client_id);
  if (!client_id) return std::move(client_id).take_error();
  auto channel = read_text(state.db.conn, settings_key::channel);
  if (!channel) return std::move(channel).take_error();
  auto bot_login = read_text(state.db.conn, settings_key::bot_login);
  if (!bot_login) return std::move(bot_login).take_error();
  return TwitchSettings{std::move(*client_id), std::move(*channel), std::move(*bot_login)};
}

}  // namespace

asio::awaitable<Status> connect_bot_session(AppHandle& app, AppState& state) {
  {
    // One hold for the test and the mark: of two simultaneous calls exactly one goes on.
    std::lock_guard lock(state.status_mutex);
    if (state.bot_status.connected || state.bot_status.connecting) co_return Status{};
    state.bot_status.connecting = true;
    state.bot_status.lastError.reset();
  }

  auto settings = read_twitch_settings(state);
  if (!settings) {
    clear_connecting(state);
    co_return std::move(settings).take_error();
  }
  if (settings->client_id.empty() || settings->channel.empty()) {
    clear_connecting(state);
    co_return fail("Connect Twitch and set a channel first.");
  }

  // No lock is held while Twitch is asked.
  auto token = co_await get_bot_access_token(state, settings->client_id);
  if (!token) {
    clear_connecting(state);
    co_return std::move(token).take_error();
  }

  ChatQueue queue = ChatQueue::make();
  StopFlag stop;
  StopWatcher chat_stop = stop.watch();
  StopWatcher eventsub_stop = stop.watch();
  const std::string nick = settings->bot_login.empty() ? settings->channel : settings->bot_login;

  std::optional<ChatSender> previous_sender;
  std::optional<StopFlag> previous_stop;
  {
    // The session is installed and marked connected in one hold of the status lock (the queue and stop locks
    // nested inside it, and nowhere the other way round): a disconnect, logout or reset either came before
    // (it cleared `connecting`, and this connect gives way) or comes after and ends this very session.
    std::lock_guard lock(state.status_mutex);
    if (!state.bot_status.connecting) co_return Status{};
    {
      std::lock_guard tx_lock(state.chat_tx_mutex);
      previous_sender = std::exchange(state.chat_tx, queue.sender);
    }
    {
      std::lock_guard stop_lock(state.bot_stop_mutex);
      previous_stop = std::exchange(state.bot_stop, std::move(stop));
    }
    // An earlier session's tasks are done with: they must see their signal before this status is published.
    if (previous_stop) previous_stop->raise();
    BotStatus& s = state.bot_status;
    s.connected = true;
    s.connecting = false;
    s.channel = settings->channel;
    s.botLogin = nick;
    app.emit("status-changed", status_to_json(clone_status(s)));
  }

  // Started after the connected snapshot, so a chat task that fails at once reports after it.
  if (state.services.ad_triggers) {
    app.runtime().spawn(
        run_eventsub_task(app, settings->client_id, settings->channel, std::move(eventsub_stop)));
  }
  // Its own thread: a busy chat keeps the task stepping from read to read, and there each step runs where
  // the last one did instead of waking a pool thread.
  app.runtime().spawn_on_own_thread(run_chat_task(app, std::move(*token), nick, settings->channel,
                                                  std::move(queue.receiver), std::move(chat_stop)));
  co_return Status{};
}

Status connect_bot_session_and_wait(AppHandle& app, AppState& state) {
  auto answer = std::make_shared<std::promise<Status>>();
  std::future<Status> answered = answer->get_future();
  app.runtime().spawn([](AppHandle& app, AppState& state,
                         std::shared_ptr<std::promise<Status>> answer) -> asio::awaitable<void> {
    try {
      answer->set_value(co_await connect_bot_session(app, state));
    } catch (...) {
      answer->set_exception(std::current_exception());
    }
  }(app, state, answer));
  return answered.get();
}

asio::awaitable<void> auto_connect_on_start(AppHandle& app) {
  co_await sleep_for(std::chrono::milliseconds(600));
  std::shared_ptr<AppState> state = app.state();
  if (!state) co_return;
  std::optional<std::string> setup_complete, client_id, channel;
  {
    std::lock_guard lock(state->db.mutex);
    // A failed read counts as a missing value.
    auto read = [&](std::string_view key) {
      auto value = get_setting(state->db.conn, key);
      return value.ok() ? *value : std::nullopt;
    };
    setup_complete = read(settings_key::setup_complete);
    client_id = read(settings_key::client_id);
    channel = read(settings_key::channel);
  }
  if (setup_complete != "1" || client_id.value_or("").empty() || channel.value_or("").empty()) co_return;
  Status connected = co_await connect_bot_session(app, *state);
  append_startup_log(connected ? std::string("auto-connect ok")
                               : "auto-connect skipped: " + connected.error());
}

}  // namespace quorvane
