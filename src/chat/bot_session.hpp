#pragma once
// A bot session: one connection of the bot account to the streamer's channel.

#include <boost/asio/awaitable.hpp>

#include "util/result.hpp"

namespace quorvane {

class AppHandle;
struct AppState;

// Reads the Twitch settings, obtains a valid bot token (sharing the token guard's single renewal and its
// sign-out check), makes the session's queue and stop signal, marks the bot connected and starts the
// session's chat task and ad-break supervisor. Completes once both tasks are started, without waiting for the
// IRC login. Succeeds without doing anything while a session runs or is being started, and when a
// disconnect, logout or reset came while the token was fetched (the disconnect wins). Run it on the runtime.
boost::asio::awaitable<Status> connect_bot_session(AppHandle& app, AppState& state);

// The same for a caller that cannot await (tests): runs it on the runtime and waits for its answer. Never
// from a runtime thread.
Status connect_bot_session_and_wait(AppHandle& app, AppState& state);

// The one-shot task set-up starts: after 600 ms, connects when setup_complete is "1" and the client id and
// channel are set, and writes "auto-connect ok" or "auto-connect skipped: {e}" to the start-up log.
boost::asio::awaitable<void> auto_connect_on_start(AppHandle& app);

}  // namespace quorvane
