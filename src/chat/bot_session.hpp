#pragma once
// A bot session: one connection of the bot account to the streamer's channel.

#include "util/result.hpp"

namespace quorvane {

class AppHandle;
struct AppState;

// Reads the Twitch settings, obtains a valid bot token, makes the session's queue and stop signal, starts its
// chat task and ad-break supervisor and marks the bot connected. Returns once both tasks are started, without
// waiting for the IRC login.
Status connect_bot_session(AppHandle& app, AppState& state);

}  // namespace quorvane
