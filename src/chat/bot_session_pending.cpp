// Placeholder until the chat bot is built: no session can start.
#include "chat/bot_session.hpp"

namespace quorvane {

Status connect_bot_session(AppHandle&, AppState&) {
  return fail("Bot is not connected.");
}

}  // namespace quorvane
