#pragma once
// AppState: the one piece of shared state of the process. Set-up builds it once; every command and task
// reaches it through the application handle.
//
// Locks: the database lock (db.mutex), the status lock, the chat-sender lock and the stop-signal lock are
// plain mutexes held for one short section, never across a wait. Where two are nested the database lock is
// the outer one; the bot session's connect and disconnect take the chat-sender and then the stop-signal lock
// inside the status lock (never the other way round). "status-changed" is emitted while the status lock is held, so pages see the changes in
// order.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/bot_status.hpp"
#include "app/services.hpp"
#include "auth/token_guard.hpp"
#include "control/control_state.hpp"
#include "db/database.hpp"
#include "engine/automation_cooldowns.hpp"
#include "overlay/overlay_state.hpp"
#include "runtime/chat_queue.hpp"
#include "runtime/stop_flag.hpp"

namespace quorvane {

class AppHandle;

struct AppState {
  AppState(std::shared_ptr<OverlayState> overlay, std::shared_ptr<ControlState> control,
           sqlite::Connection conn, Services services)
      : overlay_state(std::move(overlay)),
        control_state(std::move(control)),
        db(std::move(conn)),
        services(std::move(services)) {}

  const std::shared_ptr<OverlayState> overlay_state;
  const std::shared_ptr<ControlState> control_state;
  Database db;

  std::mutex status_mutex;
  BotStatus bot_status;  // guarded by status_mutex

  std::mutex chat_tx_mutex;
  std::optional<ChatSender> chat_tx;  // the running session's outgoing-chat sender

  std::mutex bot_stop_mutex;
  std::optional<StopFlag> bot_stop;  // the running session's stop signal

  const Services services;

  // Test seam: when set, disconnect_bot calls it before each of its steps, holding no lock, so that a test can
  // let a connect finish at exactly that point. Never set in the program.
  std::function<void()> before_disconnect_step;

  // Orders token writes against sign-outs and lets one renewal per account run at a time.
  TokenGuard token_guard;

  // When each automation may run again on a trigger; has a lock of its own.
  AutomationCooldowns automation_cooldowns;
};

// Takes the status lock, emits "status-changed" with a copy of the held record, releases the lock.
void publish_status(AppState& state, AppHandle& app);

// The held status with setupComplete, channel and botLogin filled from the settings (a failed read counts as
// missing). Never fails; the held record is not changed.
BotStatus get_status(AppState& state);

// Ends the running bot session: in one hold of the status lock takes out the chat sender and the stop signal,
// raises the signal and clears connected and connecting; then drops both and publishes the status. A connect
// finishing meanwhile either is ended by it or gives way. Never fails.
void disconnect_bot(AppState& state, AppHandle& app);

}  // namespace quorvane
