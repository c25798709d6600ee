#pragma once
// The giveaway chat hook: the chat task offers every chat message to it before command matching.

#include <string>
#include <variant>

#include "chat/chat_message.hpp"

namespace quorvane {

class AppHandle;

struct GiveawayChatOutcome {
  enum class Kind {
    NotGiveaway,  // no giveaway word, or no run open: command matching goes on
    Handled,      // consumed, nothing to post
    Reply,        // consumed; `reply` is posted to chat by the caller
  };
  Kind kind = Kind::NotGiveaway;
  std::string reply;
};

// The chat task's thread. Takes and releases the database lock itself; the caller holds no lock and passes
// only messages whose trimmed text is not empty.
GiveawayChatOutcome handle_giveaway_chat(AppHandle& app, const ChatMessage& message);

}  // namespace quorvane
