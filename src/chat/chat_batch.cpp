#include "chat/chat_batch.hpp"

#include <mutex>
#include <optional>
#include <utility>

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "chat/irc_lines.hpp"
#include "chat/irc_parse.hpp"
#include "db/record_cache.hpp"
#include "engine/automations.hpp"
#include "util/text.hpp"

namespace quorvane {

namespace {

using Step = GiveawayChatStep::Kind;

// A JSON string as write_compact writes one. The texts come from a line already checked to be UTF-8, so
// only the quote, the backslash and the control characters need escaping.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        if (u < 0x20) {
          out.append("\\u00").push_back(kHex[u >> 4]);
          out.push_back(kHex[u & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

}  // namespace

// Written by hand: it goes out for every chat line.
std::string chat_message_json(const ChatMessage& m) {
  std::string out;
  out.reserve(m.text.size() + m.display_name.size() + 32);
  out.append("{\"message\":");
  append_json_string(out, m.text);
  out.append(",\"user\":");
  append_json_string(out, m.display_name);
  out.push_back('}');
  return out;
}

void ChatBatch::add(ChatLineContext& ctx, std::string_view line) {
  looked_ = looked_ && other_writers_checked(ctx.state.db);
  Item item;
  if (auto pong = pong_for(line)) {
    item.kind = Item::Kind::pong;
    item.pong = std::move(*pong);
  } else if (std::optional<ChatMessage> message = parse_privmsg(line)) {
    item.kind = Item::Kind::chat;
    item.message = std::move(*message);
    item.trimmed = trim_unicode(item.message.text);
    if (!item.trimmed.empty()) item.step = giveaway_chat_step(ctx.app, item.message, item.trimmed);
    has_entry_ = has_entry_ || item.step.kind == Step::Enter;
  } else if (std::optional<UserNotice> notice = parse_usernotice(line)) {
    item.kind = Item::Kind::notice;
    item.notice = std::move(*notice);
  } else {
    return;  // server replies, notices and every other command are ignored
  }
  items_.push_back(std::move(item));
}

std::vector<std::string> ChatBatch::handle(ChatLineContext& ctx) {
  // Each line was taken as of a look for other programs' commits to the database file (the chat task looks
  // once for the lines of each read): its handling reads as of that look, without one per line. Lines added
  // without a look (a test, a benchmark) get one here.
  std::optional<OtherWritersChecked> checked;
  if (looked_)
    checked.emplace(ctx.state.db, OtherWritersChecked::LookedBefore{});
  else
    checked.emplace(ctx.state.db);
  std::vector<std::string> out;
  std::size_t begin = 0;
  while (begin < items_.size()) {
    // This part of the batch runs up to and including its first draw; its entries are committed first.
    std::size_t end = begin;
    bool draws = false;
    std::vector<GiveawayEntry> entries;
    for (; end < items_.size() && !draws; ++end) {
      Item& item = items_[end];
      if (item.kind != Item::Kind::chat) continue;
      if (item.step.kind == Step::Enter) {
        item.entry = entries.size();
        entries.push_back(std::move(item.step.entry));
      }
      draws = item.step.kind == Step::Draw;
    }
    const std::vector<EntryWritten> written =
        entries.empty() ? std::vector<EntryWritten>{} : write_giveaway_entries(ctx.app, entries);

    for (std::size_t i = begin; i < end; ++i) {
      Item& item = items_[i];
      switch (item.kind) {
        case Item::Kind::pong:
          out.push_back(std::move(item.pong));
          break;
        case Item::Kind::chat:
          handle_chat(ctx, item, entries, written, out);
          break;
        case Item::Kind::notice:
          run_event_automations(ctx.app, item.notice.trigger, item.notice.display_name);
          break;
      }
    }
    // After a draw the run is closed (or another one is open): what the rest means is decided again.
    if (draws)
      for (std::size_t i = end; i < items_.size(); ++i)
        if (Item& item = items_[i]; item.kind == Item::Kind::chat && !item.trimmed.empty())
          item.step = giveaway_chat_step(ctx.app, item.message, item.trimmed);
    begin = end;
  }
  items_.clear();
  has_entry_ = false;
  looked_ = true;
  return out;
}

void ChatBatch::handle_chat(ChatLineContext& ctx, Item& item, const std::vector<GiveawayEntry>& entries,
                            const std::vector<EntryWritten>& written, std::vector<std::string>& out) {
  const ChatMessage& message = item.message;
  {
    std::lock_guard lock(ctx.state.status_mutex);
    ++ctx.state.bot_status.chatLines;
  }
  ctx.app.emit("chat-message", chat_message_json(message));
  if (message.bits > 0) run_event_automations(ctx.app, "cheer", message.display_name);
  if (item.trimmed.empty()) return;

  // The giveaway hook first; only a message that is no giveaway word goes on to the commands.
  GiveawayChatOutcome giveaway;
  switch (item.step.kind) {
    case Step::NotGiveaway:
      break;
    case Step::Handled:
      giveaway.kind = GiveawayChatOutcome::Kind::Handled;
      break;
    case Step::Enter:
      giveaway = finish_giveaway_entry(ctx.app, entries[item.entry], written[item.entry]);
      break;
    case Step::Draw:
      giveaway = draw_giveaway_from_chat(ctx.app);
      break;
  }
  std::optional<std::string> reply;
  switch (giveaway.kind) {
    case GiveawayChatOutcome::Kind::Reply:
      reply = std::move(giveaway.reply);
      break;
    case GiveawayChatOutcome::Kind::Handled:
      break;
    case GiveawayChatOutcome::Kind::NotGiveaway:
      reply = run_named_command(ctx.app, message, item.trimmed, ctx.channel, ctx.cooldowns, unix_now());
      break;
  }
  if (reply) out.push_back(privmsg_line(ctx.target, *reply));
}

}  // namespace quorvane
