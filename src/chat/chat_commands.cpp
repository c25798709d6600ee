/*
 * Turns a chat message into at most one reply by passing it through a chain of checks, each of
 * which can end it with no reply. The giveaway hook sees the message first, and what it lets
 * through is reduced to a lower-cased word and looked up in the stored command list. Permission is
 * tested before the cooldowns are stamped, and only then do the clip, the activity entry and the
 * template expansion follow. The cooldown maps belong to the caller and are the only state carried
 * from one message to the next here.
 */
#include "chat/chat_commands.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <chrono>
#include <limits>
#include <mutex>

#include "app/activity.hpp"
#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "chat/template.hpp"
#include "db/queries.hpp"
#include "db/record_cache.hpp"
#include "engine/automations.hpp"
#include "giveaway/giveaway_chat.hpp"
#include "util/saturating.hpp"
#include "util/text.hpp"

namespace quorvane {

namespace {

// Where the first Unicode white space of `text` starts; text.size() when there is none.
std::size_t first_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::uint8_t b = bytes[pos];
    // ASCII bytes are decided without decoding; 0x09 to 0x0D are tab, line feed, vertical tab,
    // form feed and carriage return.
    if (b < 0x80) {
      if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return pos;
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    // A UTF-8 character takes at most four bytes, so this window is enough to decode one, and it
    // shrinks near the end so that nothing past the text is read.
    const auto window = static_cast<std::int32_t>(std::min<std::size_t>(4, text.size() - pos));
    std::int32_t i = 0;
    UChar32 c;
    U8_NEXT(bytes + pos, i, window, c);
    // An ill-formed sequence gives a negative c and counts as part of the word; i has still moved
    // on, so the loop ends.
    if (c >= 0 && u_isUWhiteSpace(c)) return start;
    pos += static_cast<std::size_t>(i);
  }
  return text.size();
}

std::string_view strip_bangs(std::string_view s) {
  while (!s.empty() && s.front() == '!') s.remove_prefix(1);
  return s;
}

// Expects `word` already lower-cased, as command_word returns it. With aliases "!Hi, ,Hello" the
// pieces become "hi", "" and "hello", so the word "hello" matches on the third round.
bool alias_matches(std::string_view aliases, std::string_view word) {
  while (true) {
    const std::size_t comma = aliases.find(',');
    const std::string piece = to_lower_unicode(strip_bangs(trim_unicode(aliases.substr(0, comma))));
    if (!piece.empty() && piece == word) return true;
    if (comma == std::string_view::npos) return false;
    aliases.remove_prefix(comma + 1);
  }
}

// A key never stamped does not block.
bool blocks(const std::unordered_map<std::string, std::int64_t>& map, const std::string& key,
            std::int64_t now) {
  const auto it = map.find(key);
  return it != map.end() && now < it->second;
}

}  // namespace

std::string command_word(std::string_view trimmed_text) {
  const std::string_view word = trimmed_text.substr(0, first_white_space(trimmed_text));
  return to_lower_unicode(strip_bangs(word));
}

std::optional<ChatCommand> find_command_by_trigger(std::vector<ChatCommand> commands, std::string_view word) {
  const ChatCommand* found = find_command_in(commands, word);
  if (!found) return std::nullopt;
  // The list is this function's own copy, so the match can be moved out; its index gives the
  // non-const element that the const pointer cannot.
  return std::move(commands[static_cast<std::size_t>(found - commands.data())]);
}

const ChatCommand* find_command_in(const std::vector<ChatCommand>& commands, std::string_view word) {
  if (word.empty()) return nullptr;
  // List order decides between commands: an alias of an earlier command wins over the name of a
  // later one.
  for (const ChatCommand& command : commands) {
    if (!command.enabled) continue;
    if (command.name == word || alias_matches(command.aliases, word)) return &command;
  }
  return nullptr;
}

bool permission_allows(std::string_view permission, const ChatMessage& s) {
  if (permission == "broadcaster") return s.is_broadcaster;
  if (permission == "mod") return s.is_moderator || s.is_broadcaster;
  if (permission == "vip") return s.is_vip || s.is_moderator || s.is_broadcaster;
  if (permission == "sub") return s.is_subscriber || s.is_vip || s.is_moderator || s.is_broadcaster;
  return true;
}

bool take_cooldown(CommandCooldowns& cooldowns, const ChatCommand& command, std::string_view user_id,
                   std::int64_t now) {
  std::string user_key;
  user_key.reserve(command.id.size() + 1 + user_id.size());
  user_key.append(command.id).append(":").append(user_id);
  // Both maps are checked before either is stamped, so a refused attempt does not lengthen the
  // wait. With a global cooldown of 5 and a user cooldown of 30, a run at 100 lets other users in
  // from 105 and the same user from 130.
  if (blocks(cooldowns.global, command.id, now) || blocks(cooldowns.user, user_key, now)) return false;
  cooldowns.global[command.id] = saturating_add(now, command.globalCooldown);
  cooldowns.user[std::move(user_key)] = saturating_add(now, command.userCooldown);
  return true;
}

std::optional<std::string> handle_chat_command(AppHandle& app, const ChatMessage& message,
                                               std::string_view channel, CommandCooldowns& cooldowns,
                                               std::int64_t now) {
  const std::string text = trim_unicode(message.text);
  if (text.empty()) return std::nullopt;
  std::shared_ptr<AppState> state = app.state();
  if (!state) return std::nullopt;
  // One look for other programs' commits to the database file serves the whole message.
  OtherWritersChecked checked(state->db);

  GiveawayChatOutcome giveaway = handle_giveaway_chat(app, message);
  if (giveaway.kind == GiveawayChatOutcome::Kind::Reply) return std::move(giveaway.reply);
  if (giveaway.kind == GiveawayChatOutcome::Kind::Handled) return std::nullopt;
  return run_named_command(app, message, text, channel, cooldowns, now);
}

std::optional<std::string> run_named_command(AppHandle& app, const ChatMessage& message,
                                             std::string_view trimmed_text, std::string_view channel,
                                             CommandCooldowns& cooldowns, std::int64_t now) {
  if (trimmed_text.empty() || trimmed_text.front() != '!') return std::nullopt;
  const std::string word = command_word(trimmed_text);
  if (word.empty()) return std::nullopt;

  std::shared_ptr<AppState> state = app.state();
  if (!state) return std::nullopt;
  // `command` below points into this list, so the snapshot has to stay in scope until the function
  // returns, although the lock is released much sooner.
  Snapshot<std::vector<ChatCommand>> commands;
  {
    std::lock_guard lock(state->db.mutex);
    auto kept = cached_commands(state->db);
    if (!kept.ok()) return std::nullopt;
    commands = std::move(kept).value();
  }
  const ChatCommand* command = find_command_in(*commands, word);
  if (!command) return std::nullopt;
  if (!permission_allows(command->permission, message)) return std::nullopt;
  // Comes last of the checks because it stamps: an unknown command or a sender without permission
  // uses up no cooldown.
  if (!take_cooldown(cooldowns, *command, message.user_id, now)) return std::nullopt;

  Snapshot<std::vector<CustomVariable>> variables;
  {
    std::lock_guard lock(state->db.mutex);
    // A failed read leaves `variables` empty and the command still runs, its template expanded
    // with no custom variables.
    if (auto kept = cached_variables(state->db); kept.ok()) variables = std::move(kept).value();
  }

  std::string media_note;
  if (command->mediaId && !command->mediaId->empty()) {
    if (auto played = play_media_clip(app, *command->mediaId)) media_note = " \u00b7 media " + *played;
  }
  log_activity(app, "command", "!" + command->name, "Triggered by " + message.display_name + media_note,
               "/commands", command->id);

  // Checked only after the clip and the activity entry, so a command without a response text still
  // does both.
  const std::string response = trim_unicode(command->response);
  if (response.empty()) return std::nullopt;
  static const std::vector<CustomVariable> kNoVariables;
  return expand_template(response, message, channel, variables ? *variables : kNoVariables);
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace quorvane
