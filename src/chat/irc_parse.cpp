/*
 * Turns one IRC line into a chat message or a user notice by searching for markers. Both parsers
 * cut off the tag section at the first space and walk it with for_each_tag; parse_privmsg keeps
 * raw views of the few tags it needs, while parse_usernotice builds the full map through
 * parse_tags and passes its msg-id to notice_trigger. Values are unescaped when copied into the
 * result, so what is returned owns its text and does not depend on the line's buffer.
 */
#include "chat/irc_parse.hpp"

#include <array>
#include <cstdint>

#include "util/text.hpp"

namespace quorvane {

namespace {

// The tag values parse_privmsg needs, found in one pass over the section without building the whole table.
// Each holds the raw (still escaped) value of the last occurrence of its key.
struct PrivmsgTags {
  // These views point into the parsed line and must not outlive it. An unset optional means the
  // tag was absent, which differs from a tag present with an empty value.
  std::optional<std::string_view> display_name;
  std::optional<std::string_view> badges;
  std::optional<std::string_view> mod;
  std::optional<std::string_view> subscriber;
  std::optional<std::string_view> user_id;
  std::optional<std::string_view> bits;
};

// Calls visit(key, raw value) for each "key=value" piece of the section, in order.
template <class Visit>
void for_each_tag(std::string_view section, Visit&& visit) {
  while (!section.empty() && section.front() == '@') section.remove_prefix(1);
  while (true) {
    const std::size_t end = section.find(';');
    const std::string_view piece = section.substr(0, end);
    // Splits at the first "=", so "a=1=2" gives key "a" and value "1=2". The empty piece after a
    // trailing ";" has no "=" and is skipped.
    if (const std::size_t eq = piece.find('='); eq != std::string_view::npos)
      visit(piece.substr(0, eq), piece.substr(eq + 1));
    // Tested after the visit because the last piece has no ";" behind it.
    if (end == std::string_view::npos) break;
    section.remove_prefix(end + 1);
  }
}

std::string unescape_value(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = raw.find("\\s", pos);
    if (hit == std::string_view::npos) break;
    out.append(raw, pos, hit - pos);
    out.push_back(' ');
    // Skips both characters of the escape, so "a\sb" becomes "a b".
    pos = hit + 2;
  }
  out.append(raw, pos);
  return out;
}

// An absent tag reads as an empty string, so the flag tests in parse_privmsg come out false
// without a separate check.
std::string value_of(const std::optional<std::string_view>& raw) {
  return raw ? unescape_value(*raw) : std::string();
}

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Full Unicode lower-casing; plain ASCII (nearly every login) takes the short road to the same result.
std::string lower(std::string_view s) {
  return is_ascii(s) ? ascii_lower(s) : to_lower_unicode(s);
}

// An unsigned 64-bit decimal with an optional leading "+"; anything else (empty, a lone sign, "-", another
// character, an overflow) is 0.
std::uint64_t read_bits(std::string_view v) {
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return 0;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. With n =
    // 1844674407370955161, a next digit of 5 gives exactly UINT64_MAX and passes, while 6 lowers
    // the limit to 1844674407370955160 and yields 0.
    if (n > (UINT64_MAX - digit) / 10) return 0;
    n = n * 10 + digit;
  }
  return n;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

IrcTags parse_tags(std::string_view section) {
  IrcTags tags;
  for_each_tag(section, [&](std::string_view key, std::string_view raw) {
    // Overwrites an earlier value, the same last-one-wins rule that the plain assignments in
    // parse_privmsg follow. The key is stored without unescaping.
    tags.insert_or_assign(std::string(key), unescape_value(raw));
  });
  return tags;
}

std::optional<ChatMessage> parse_privmsg(std::string_view line) {
  std::string_view section;
  std::string_view rest = line;
  if (!line.empty() && line.front() == '@') {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    section = line.substr(0, space);
    // From here on the searches see only the part after the tags, so a "!" or a marker inside a
    // tag value cannot be mistaken for part of the message.
    rest = line.substr(space + 1);
  }
  if (!contains(rest, " PRIVMSG ")) return std::nullopt;
  // The first " :" starts the text, so a later one stays in it: "PRIVMSG #chan :hi :)" gives "hi
  // :)". The colon that opens the sender prefix does not match, as rest begins with it and no
  // space precedes it.
  const std::size_t colon = rest.find(" :");
  if (colon == std::string_view::npos) return std::nullopt;

  PrivmsgTags t;
  if (!section.empty()) {
    for_each_tag(section, [&t](std::string_view key, std::string_view raw) {
      if (key == "display-name")
        t.display_name = raw;
      else if (key == "badges")
        t.badges = raw;
      else if (key == "mod")
        t.mod = raw;
      else if (key == "subscriber")
        t.subscriber = raw;
      else if (key == "user-id")
        t.user_id = raw;
      else if (key == "bits")
        t.bits = raw;
    });
  }

  ChatMessage m;
  m.text = std::string(rest.substr(colon + 2));
  if (t.display_name) {
    m.display_name = unescape_value(*t.display_name);
    m.login = lower(m.display_name);
  } else {
    // Without a display-name tag the sender comes from the prefix: ":ann!ann@host" is cut at "!"
    // to ":ann", then loses its colon.
    std::string_view nick = rest.substr(0, rest.find('!'));
    while (!nick.empty() && nick.front() == ':') nick.remove_prefix(1);
    m.display_name = std::string(nick);
    m.login = lower(nick);
  }
  const std::string badges = value_of(t.badges);
  m.is_broadcaster = contains(badges, "broadcaster/");
  // Relies on is_broadcaster being set just above: a broadcaster counts as moderator even when the
  // mod tag is not "1".
  m.is_moderator = value_of(t.mod) == "1" || m.is_broadcaster;
  m.is_vip = contains(badges, "vip/");
  // Either source is enough, the subscriber tag or a badge such as "subscriber/12".
  m.is_subscriber = value_of(t.subscriber) == "1" || contains(badges, "subscriber/");
  m.user_id = value_of(t.user_id);
  // An absent tag and an unreadable number both end as 0, so a caller cannot tell them apart.
  m.bits = t.bits ? read_bits(unescape_value(*t.bits)) : 0;
  return m;
}

std::optional<UserNotice> parse_usernotice(std::string_view line) {
  // The leading "@" is required because the msg-id that names the kind of notice exists only as a
  // tag.
  if (line.empty() || line.front() != '@' || !contains(line, " USERNOTICE ")) return std::nullopt;
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const IrcTags tags = parse_tags(line.substr(0, space));
  const auto msg_id = tags.find("msg-id");
  if (msg_id == tags.end()) return std::nullopt;
  UserNotice notice;
  notice.trigger = notice_trigger(msg_id->second);
  // The login tag is consulted only when display-name is absent; with neither, the
  // default-constructed display_name is left untouched and the notice is still returned.
  if (auto name = tags.find("display-name"); name != tags.end()) {
    notice.display_name = name->second;
  } else if (auto login = tags.find("login"); login != tags.end()) {
    notice.display_name = login->second;
  }
  return notice;
}

std::string notice_trigger(std::string_view msg_id) {
  static constexpr std::array<std::string_view, 8> kSubscribe = {"sub",
                                                                 "resub",
                                                                 "subgift",
                                                                 "anonsubgift",
                                                                 "submysterygift",
                                                                 "giftpaidupgrade",
                                                                 "anongiftpaidupgrade",
                                                                 "primepaidupgrade"};
  for (std::string_view s : kSubscribe)
    if (msg_id == s) return "subscribe";
  if (msg_id == "raid") return "raid";
  if (msg_id == "bits" || msg_id == "cheer" || msg_id == "bitsbadgetier") return "cheer";
  // Kinds not listed above keep their own name, so a new msg-id from Twitch reaches the caller as
  // a trigger of that name.
  return std::string(msg_id);
}

}  // namespace quorvane
