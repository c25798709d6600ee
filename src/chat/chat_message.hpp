#pragma once
// The parsed forms of the IRC lines the bot reacts to. A ChatMessage is also the context of a template when
// the bot posts on its own behalf (timers, automations, Stream Deck runs).

#include <cstdint>
#include <string>

namespace quorvane {

// One chat message (PRIVMSG).
struct ChatMessage {
  std::string user_id{};        // tag user-id; empty when absent
  std::string login{};          // the name source, lower-cased (full Unicode)
  std::string display_name{};   // tag display-name when present (even empty), else the prefix nick
  std::string text{};           // everything after the first " :", unchanged
  std::uint64_t bits = 0;       // tag bits; 0 when absent or not a number
  bool is_moderator = false;    // mod=1, or the broadcaster
  bool is_vip = false;          // badges hold "vip/"
  bool is_subscriber = false;   // subscriber=1, or badges hold "subscriber/"
  bool is_broadcaster = false;  // badges hold "broadcaster/"

  bool operator==(const ChatMessage&) const = default;
};

// One user notice (USERNOTICE: subscriptions, gifts, raids, bits badges).
struct UserNotice {
  std::string trigger{};       // the automation trigger mapped from msg-id
  std::string display_name{};  // tag display-name, else tag login, else empty

  bool operator==(const UserNotice&) const = default;
};

}  // namespace quorvane
