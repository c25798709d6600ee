#pragma once
// Posting a chat message as the bot from the UI (and, with its own replies, from the control API).

#include <string_view>

#include "util/result.hpp"

namespace quorvane {

class AppHandle;
struct AppState;

// Trims the text, puts it on the running session's outgoing-chat queue and records a "Bot message" activity
// entry. Fails with "Message is empty", "Bot is not connected." (no session) or "channel closed" (the
// session's chat task has ended). Success means the text was handed to the session, not that Twitch took it.
Status send_chat(AppState& state, AppHandle& app, std::string_view message);

}  // namespace quorvane
