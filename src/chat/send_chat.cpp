#include "chat/send_chat.hpp"

#include <mutex>

#include "app/activity.hpp"
#include "app/app_state.hpp"
#include "util/text.hpp"

namespace quorvane {

Status send_chat(AppState& state, AppHandle& app, std::string_view message) {
  std::string text = trim_unicode(message);
  if (text.empty()) return fail("Message is empty");
  // The lock is held until the activity entry is out, so entries appear in the order texts were queued.
  std::lock_guard lock(state.chat_tx_mutex);
  if (!state.chat_tx) return fail("Bot is not connected.");
  if (Status sent = state.chat_tx->send(text); !sent.ok()) return sent;
  log_activity(app, "chat", "Bot message", std::move(text), "/");
  return {};
}

}  // namespace quorvane
