#pragma once
// The giveaway chat hook: the chat task offers every chat message to it before command matching.
//
// handle_giveaway_chat is the whole hook for one message. The chat task, which handles the lines of a burst
// together, uses its three parts instead: giveaway_chat_step for each message, write_giveaway_entries for
// all the entries among them in one transaction, then finish_giveaway_entry (or draw_giveaway_from_chat) for
// each message in its turn.

#include <memory>
#include <string>
#include <vector>

#include "chat/chat_message.hpp"
#include "db/queries.hpp"
#include "giveaway/giveaway_runs.hpp"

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

// A viewer's entry as the hook accepted it, not yet written.
struct GiveawayEntry {
  std::shared_ptr<const OpenRun> run;  // the open run when the message was read; its giveaway is present
  std::string userId;
  std::string login;
  std::string displayName;
  std::string enteredAt;
};

// What a message is to the open run, decided without writing anything.
struct GiveawayChatStep {
  enum class Kind {
    NotGiveaway,  // as in GiveawayChatOutcome
    Handled,      // a giveaway word that does nothing for this sender
    Enter,        // an entry to write: `entry`
    Draw,         // the draw word from a moderator or the broadcaster
  };
  Kind kind = Kind::NotGiveaway;
  GiveawayEntry entry;
};

// Any thread; takes the database lock briefly. Reads the open run as kept between messages, so a message
// costs the same however many entries and runs the database holds.
GiveawayChatStep giveaway_chat_step(AppHandle& app, const ChatMessage& message);
// The same for a message whose text the caller has trimmed already (`trimmed`).
GiveawayChatStep giveaway_chat_step(AppHandle& app, const ChatMessage& message, std::string_view trimmed);

// Writes the entries in one transaction, in order, each only while its run is still open, and answers for
// each in the same order. All or nothing: when the transaction fails every answer is No. Takes the database
// lock for the whole write (one commit, so one wait for the disk, however many entries).
std::vector<EntryWritten> write_giveaway_entries(AppHandle& app, const std::vector<GiveawayEntry>& entries);

// The rest of the hook for an entry once write_giveaway_entries answered: "giveaway-updated", the activity
// entry and the confirmation. NotGiveaway when the entry was not written. Takes no database lock.
GiveawayChatOutcome finish_giveaway_entry(AppHandle& app, const GiveawayEntry& entry, EntryWritten written);

// The draw word of a moderator or the broadcaster: draws the open run, records the winners and answers the
// announcement (or the draw's error text).
GiveawayChatOutcome draw_giveaway_from_chat(AppHandle& app);

}  // namespace quorvane
