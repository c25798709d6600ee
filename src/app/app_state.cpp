#include "app/app_state.hpp"

#include "app/app_handle.hpp"
#include "db/settings_store.hpp"

namespace quorvane {

namespace {

// A settings value for get_status: a failed read counts like a missing key.
std::optional<std::string> read_or_missing(sqlite::Connection& conn, std::string_view key) {
  auto value = get_setting(conn, key);
  return value.ok() ? *value : std::nullopt;
}

}  // namespace

void publish_status(AppState& state, AppHandle& app) {
  std::lock_guard lock(state.status_mutex);
  app.emit("status-changed", status_to_json(clone_status(state.bot_status)));
}

BotStatus get_status(AppState& state) {
  BotStatus copy;
  {
    std::lock_guard lock(state.status_mutex);
    copy = clone_status(state.bot_status);
  }
  std::lock_guard lock(state.db.mutex);
  copy.setupComplete = read_or_missing(state.db.conn, settings_key::setup_complete) == "1";
  copy.channel = read_or_missing(state.db.conn, settings_key::channel);
  copy.botLogin = read_or_missing(state.db.conn, settings_key::bot_login);
  return copy;
}

void disconnect_bot(AppState& state, AppHandle& app) {
  {
    std::optional<StopFlag> stop;
    {
      std::lock_guard lock(state.bot_stop_mutex);
      stop.swap(state.bot_stop);
    }
    if (stop) stop->raise();
  }  // the flag is dropped here, outside the lock
  {
    std::optional<ChatSender> sender;
    std::lock_guard lock(state.chat_tx_mutex);
    sender.swap(state.chat_tx);
  }
  {
    std::lock_guard lock(state.status_mutex);
    state.bot_status.connected = false;
    state.bot_status.connecting = false;
  }
  publish_status(state, app);
}

}  // namespace quorvane
