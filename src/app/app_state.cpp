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
  if (state.before_disconnect_step) state.before_disconnect_step();
  std::optional<StopFlag> stop;
  std::optional<ChatSender> sender;
  {
    // The session is taken out and the status cleared in one hold of the status lock, with the sender and
    // stop locks nested inside it as the connect nests them: a connect either installed its session before
    // this hold (and that session ends here) or finds `connecting` cleared after it and gives way. So every
    // interleaving ends with no session, or with the one the status shows.
    std::lock_guard lock(state.status_mutex);
    {
      std::lock_guard tx_lock(state.chat_tx_mutex);
      sender.swap(state.chat_tx);
    }
    {
      std::lock_guard stop_lock(state.bot_stop_mutex);
      stop.swap(state.bot_stop);
    }
    // Raised before the lock is let go: the session's chat task then leaves this status alone.
    if (stop) stop->raise();
    state.bot_status.connected = false;
    state.bot_status.connecting = false;
  }
  // Dropped outside the locks: the last sender going closes the queue.
  sender.reset();
  stop.reset();
  if (state.before_disconnect_step) state.before_disconnect_step();
  publish_status(state, app);
}

}  // namespace quorvane
