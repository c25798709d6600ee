#pragma once
// The chat task's handling of incoming lines, a batch at a time: every whole line read so far, or a burst of
// lines gathered over a few reads.
//
// Each line is handled as on its own, in arrival order, with one difference: the giveaway entries among the
// lines are written in one transaction (one commit, one wait for the disk) before any of those lines is
// handled, instead of one transaction each. A line that draws ends its part of the batch: the entries before
// it are committed before the draw, and the lines after it are looked at again once it is drawn. So a
// confirmation is only ever sent for a committed entry, a draw sees every entry before it, and every event,
// activity entry and reply comes in the order of its line.
//
// Runs on the chat task, one batch at a time; takes the locks it needs itself.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "chat/chat_commands.hpp"
#include "chat/chat_message.hpp"
#include "giveaway/giveaway_chat.hpp"

namespace quorvane {

class AppHandle;
struct AppState;

// What the handling of a line works with: the chat task's own session state.
struct ChatLineContext {
  AppHandle& app;
  AppState& state;
  std::string_view channel;  // as configured: handed to the command engine
  std::string_view target;   // "#" + the channel lower-cased
  CommandCooldowns& cooldowns;
};

class ChatBatch {
 public:
  // Adds one line as read, without its line end. The line is parsed here; nothing refers to it afterwards.
  // The chat task adds the lines of one read under one OtherWritersChecked guard (db/record_cache.hpp).
  void add(ChatLineContext& ctx, std::string_view line);

  // Whether a line added so far enters the open giveaway: then the lines right behind it are worth waiting a
  // moment for, so that their entries share its commit.
  bool has_entry() const { return has_entry_; }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

  // Handles every line added, in order, and empties the batch. Answers the lines to write, in the order of
  // the lines they answer: PONGs and the replies to chat messages (PRIVMSG lines, without CR LF).
  std::vector<std::string> handle(ChatLineContext& ctx);

 private:
  struct Item {
    enum class Kind { pong, chat, notice };
    Kind kind = Kind::chat;
    std::string pong;         // pong: the line to send back
    ChatMessage message;      // chat
    std::string trimmed;      // chat: the text trimmed; the hook and the commands see only non-empty ones
    GiveawayChatStep step;    // chat: what it is to the open giveaway
    std::size_t entry = 0;    // chat, step Enter: its place among the entries written together
    UserNotice notice;        // notice
  };

  void handle_chat(ChatLineContext& ctx, Item& item, const std::vector<GiveawayEntry>& entries,
                   const std::vector<EntryWritten>& written, std::vector<std::string>& out);

  std::vector<Item> items_;
  bool has_entry_ = false;
  bool looked_ = true;  // every line was added under a look for other programs' commits (see handle)
};

// The "chat-message" payload: {"message": text, "user": display name}.
std::string chat_message_json(const ChatMessage& message);

}  // namespace quorvane
