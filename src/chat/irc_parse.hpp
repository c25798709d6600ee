#pragma once
// Reading the IRC lines the bot reacts to: chat messages (PRIVMSG) and Twitch's user notices (USERNOTICE),
// both with their IRCv3 tags. The parsers look for markers inside the line instead of walking the IRC grammar
// field by field; they never fail, and a line that is not of their kind yields nothing. Pure functions.
//
//   @badges=broadcaster/1;display-name=Ann;user-id=42 :ann!ann@ann.tmi.twitch.tv PRIVMSG #chan :!hello there
//   → ChatMessage{user_id "42", login "ann", display_name "Ann", text "!hello there", is_broadcaster,
//                 is_moderator}

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "chat/chat_message.hpp"

namespace quorvane {

using IrcTags = std::map<std::string, std::string, std::less<>>;

// The tag section of a line (the text before its first space, "@" included) as key → value. Leading "@" are
// dropped; pieces are split at ";", a piece without "=" is skipped, "\s" in a value becomes a space (no other
// escape is decoded), and a later key replaces an earlier one. "@a=1;b\s=x;a=2" → {a: "2", "b\s": "x"}.
IrcTags parse_tags(std::string_view section);

// One line without its terminator → the chat message it carries, or nothing.
std::optional<ChatMessage> parse_privmsg(std::string_view line);

// One line → the user notice it carries (a tagged line with a msg-id), or nothing.
std::optional<UserNotice> parse_usernotice(std::string_view line);

// The automation trigger of a user notice's msg-id: the subscription kinds → "subscribe", raid → "raid",
// bits, cheer and bitsbadgetier → "cheer"; any other value (compared exactly) is passed on unchanged.
std::string notice_trigger(std::string_view msg_id);

}  // namespace quorvane
