#pragma once
// The chat-command engine: a chat message that names a stored command (by name or alias, after "!") runs it
// under its permission and cooldowns, plays its clip, records an activity entry and yields the reply text.
// Runs on the chat task of one bot session, one message at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chat/chat_message.hpp"
#include "db/records.hpp"

namespace quorvane {

class AppHandle;

// The cooldowns of one chat session: whole UTC seconds since the epoch from which a command may run again,
// by command id (global) and by "{command id}:{user id}" (per user). Entries are only added or overwritten;
// they live as long as the chat task that owns them.
struct CommandCooldowns {
  std::unordered_map<std::string, std::int64_t> global;
  std::unordered_map<std::string, std::int64_t> user;
};

// The command word of a trimmed chat text: its first word (Unicode white space separates words) without its
// leading "!", lower-cased. "!!Hello world" → "hello"; "!" → "".
std::string command_word(std::string_view trimmed_text);

// The first enabled command whose name equals `word` byte for byte, or one of whose comma-separated aliases
// does once trimmed, stripped of leading "!" and lower-cased; a command's name is tried before its aliases.
// An empty word and an empty alias piece never match.
std::optional<ChatCommand> find_command_by_trigger(std::vector<ChatCommand> commands, std::string_view word);
// The same without taking the list: the matching command in it, or nullptr.
const ChatCommand* find_command_in(const std::vector<ChatCommand>& commands, std::string_view word);

// Whether the sender's roles meet the command's permission ("broadcaster", "mod", "vip", "sub"; anything
// else, compared exactly, lets everyone run it).
bool permission_allows(std::string_view permission, const ChatMessage& sender);

// When no cooldown of `command` blocks `user_id` at `now`: stamps both cooldowns (now + the command's
// cooldown, saturating instead of overflowing) and answers true. A time equal to `now` does not block.
bool take_cooldown(CommandCooldowns& cooldowns, const ChatCommand& command, std::string_view user_id,
                   std::int64_t now);

// Handles one chat message: the giveaway hook first, then the command it names. Answers the reply to post,
// or nothing (not a command, refused, cooling down, empty response, or a database failure); never fails.
// `channel` is the channel as configured; `now` is the current UTC time in whole seconds. Takes the database
// lock itself; call it holding no lock.
std::optional<std::string> handle_chat_command(AppHandle& app, const ChatMessage& message,
                                               std::string_view channel, CommandCooldowns& cooldowns,
                                               std::int64_t now);

// What handle_chat_command does once the giveaway hook let the message through: the stored command that
// `trimmed_text` (the message's text, trimmed) names. The command and variable lists are read as kept
// between messages (db/record_cache.hpp).
std::optional<std::string> run_named_command(AppHandle& app, const ChatMessage& message,
                                             std::string_view trimmed_text, std::string_view channel,
                                             CommandCooldowns& cooldowns, std::int64_t now);

// The current UTC time in whole seconds since the epoch.
std::int64_t unix_now();

}  // namespace quorvane
