#pragma once
// Template expansion for every text the bot posts on its own: command replies, automation chat actions,
// Stream Deck command runs and timer messages.

#include <string>
#include <string_view>
#include <vector>

#include "chat/chat_message.hpp"
#include "db/records.hpp"

namespace quorvane {

// Replaces, in this order and each step over the previous step's output: ${user} (display name), ${login},
// ${channel}, ${uptime} (always "live"), then ${name} of each variable in list order (exact names). Anything
// else stays as typed. Pure.
std::string expand_template(std::string_view tmpl, const ChatMessage& context, std::string_view channel,
                            const std::vector<CustomVariable>& variables);

// Replaces every non-overlapping occurrence of `from`, left to right. An empty `from` changes nothing.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace quorvane
