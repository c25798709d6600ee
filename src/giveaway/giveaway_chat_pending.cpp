// Placeholder until giveaway runs take chat entries: every message goes on to command matching.
#include "giveaway/giveaway_chat.hpp"

namespace quorvane {

GiveawayChatOutcome handle_giveaway_chat(AppHandle&, const ChatMessage&) { return {}; }

}  // namespace quorvane
