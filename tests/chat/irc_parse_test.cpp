// The IRC line parsers: tags, chat messages and user notices, from the edge cases of their rules.

#include <gtest/gtest.h>

#include <string>

#include "chat/irc_parse.hpp"

namespace quorvane {
namespace {

// The nick in this prefix is the fallback name: cases whose tags carry no display-name expect
// "ann" from here.
constexpr const char* kPrefix = ":ann!ann@ann.tmi.twitch.tv PRIVMSG #chan :";

std::string tagged(const std::string& tags, const std::string& text = "hi") {
  return "@" + tags + " " + kPrefix + text;
}

// Leading @ signs are all dropped, entries without "=" are skipped, and "c=" keeps an empty value.
// Of the escapes shown only \s is decoded, to a space; \: and a doubled backslash stay as written,
// unlike in the IRCv3 tag rules.
TEST(IrcParseTags, SplitsUnescapesAndKeepsTheLaterValue) {
  EXPECT_EQ(parse_tags("@@a=1;b=x\\sy\\sz;noeq;;c=;a=2;d=p\\:q\\\\r"),
            (IrcTags{{"a", "2"}, {"b", "x y z"}, {"c", ""}, {"d", "p\\:q\\\\r"}}));
  // The first "=" splits key from value; later ones belong to the value.
  EXPECT_EQ(parse_tags("@k=v=w"), (IrcTags{{"k", "v=w"}}));
  EXPECT_TRUE(parse_tags("@").empty());
  EXPECT_TRUE(parse_tags("").empty());
}

TEST(IrcParsePrivmsg, ReadsTheTaggedFields) {
  // No mod tag is given here, so is_moderator comes from the broadcaster badge alone. The " :"
  // inside the text does not cut it short.
  auto m = parse_privmsg(
      tagged("badges=broadcaster/1,subscriber/0;display-name=Ann;user-id=42;bits=+50", "!hello :there"));
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (ChatMessage{.user_id = "42",
                             .login = "ann",
                             .display_name = "Ann",
                             .text = "!hello :there",
                             .bits = 50,
                             .is_moderator = true,
                             .is_vip = false,
                             .is_subscriber = true,
                             .is_broadcaster = true}));
}

TEST(IrcParsePrivmsg, WithoutTagsTheNameComesFromThePrefix) {
  // The display name keeps the capitals of the nick before "!", and the login is its lower-case
  // form. user_id stays empty, as there is no tag to fill it.
  auto m = parse_privmsg(":SomeNick!some@some.tmi.twitch.tv PRIVMSG #chan :hello there");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (ChatMessage{.login = "somenick", .display_name = "SomeNick", .text = "hello there"}));
  // A rest without "!": the whole rest up to nothing, leading ":" removed, serves as the name.
  auto bare = parse_privmsg("::x PRIVMSG #c :t");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->display_name, "x PRIVMSG #c :t");
}

// The login is derived from the display name rather than read from the prefix: "A\sB" gives
// display "A B" and login "a b", although the prefix says ann. Only a missing display-name falls
// back to the prefix; an empty one leaves both names empty.
TEST(IrcParsePrivmsg, NamesAndRoles) {
  struct Case {
    std::string tags;
    std::string login, display;
    bool mod, vip, sub, broadcaster;
  };
  // For the moderator role, the mod tag must be exactly "1", so "true" does not count. A moderator
  // badge does not outweigh mod=0, but a broadcaster badge does. A founder badge counts as a
  // subscriber.
  const Case cases[] = {
      {"display-name=", "", "", false, false, false, false},           // empty name: no prefix fallback
      {"display-name=ANN", "ann", "ANN", false, false, false, false},  // capitals → lower-case login
      {"display-name=Ålänning", "ålänning", "Ålänning", false, false, false, false},
      {"display-name=小明", "小明", "小明", false, false, false, false},  // non-Latin login as written
      {"display-name=A\\sB", "a b", "A B", false, false, false, false},
      {"mod=0;badges=moderator/1", "ann", "ann", false, false, false, false},
      {"mod=1", "ann", "ann", true, false, false, false},
      {"mod=true", "ann", "ann", false, false, false, false},
      {"badges=vip/1", "ann", "ann", false, true, false, false},
      {"subscriber=1", "ann", "ann", false, false, true, false},
      {"badges=founder/0,subscriber/12", "ann", "ann", false, false, true, false},
      {"badges=\\subscriber/1", "ann", "ann", false, false, false, false},  // "\s" decoded first
      {"badges=broadcaster/1;mod=0", "ann", "ann", true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags);
    auto m = parse_privmsg(tagged(c.tags));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->login, c.login);
    EXPECT_EQ(m->display_name, c.display);
    EXPECT_EQ(m->is_moderator, c.mod);
    EXPECT_EQ(m->is_vip, c.vip);
    EXPECT_EQ(m->is_subscriber, c.sub);
    EXPECT_EQ(m->is_broadcaster, c.broadcaster);
  }
}

// An amount is an optional "+" followed by digits that fit 64 bits; other values give 0 and the
// message is still parsed. The largest value, 18446744073709551615, is kept, and one more gives 0
// instead of wrapping or stopping at the maximum. With a repeated tag the later value wins.
TEST(IrcParsePrivmsg, Bits) {
  const std::pair<std::string, std::uint64_t> cases[] = {
      {"bits=100", 100},
      {"bits=+50", 50},
      {"bits=-50", 0},
      {"bits=5x", 0},
      {"bits=", 0},
      {"bits=+", 0},
      {"bits=-", 0},
      {"bits= 5", 0},
      {"bits=007", 7},
      {"other=1", 0},
      {"bits=18446744073709551615", 18446744073709551615ULL},
      {"bits=18446744073709551616", 0},
      {"bits=99999999999999999999", 0},
      {"bits=1;bits=2", 2},
  };
  for (const auto& [tags, bits] : cases) {
    SCOPED_TRACE(tags);
    auto m = parse_privmsg(tagged(tags));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->bits, bits);
  }
}

TEST(IrcParsePrivmsg, WhatIsAndIsNotAChatMessage) {
  // The " :" before the text is looked for in everything after the tags, not just behind the
  // PRIVMSG marker: in the second case it stands before the marker and the line still passes. The
  // space that ends the tags does not count, so "@a=1 :x!x@x PRIVMSG #c" has none.
  const std::pair<std::string, bool> cases[] = {
      {tagged("a=1"), true},
      {"@a=1 :x!x@x USERNOTICE #c :hi PRIVMSG there", true},  // " PRIVMSG " anywhere after the tags
      {"@a=1;display-name=X", false},                         // tags but no space
      {"@a=1 :x!x@x PRIVMSG #c", false},                      // no " :"
      {":x!x@x NOTICE #c :hi", false},
      {":x!x@x PRIVMSG #c :", true},  // empty text
      {"PING :tmi.twitch.tv", false},
      {"", false},
      {"@", false},
  };
  for (const auto& [line, is_chat] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(parse_privmsg(line).has_value(), is_chat);
  }
  // The text starts after the first " :", so a second one stays in it, and the text is not
  // trimmed.
  EXPECT_EQ(parse_privmsg(":x!x@x PRIVMSG #c :a :b c")->text, "a :b c");
  EXPECT_EQ(parse_privmsg(":x!x@x PRIVMSG #c : spaced ")->text, " spaced ");
}

// Known msg-id values are grouped into the triggers subscribe, raid and cheer; an unknown one
// passes through as its own trigger name. The comparison is case-sensitive, so "Sub" stays "Sub",
// and it follows unescaping, so "sub\sx" becomes "sub x" and not subscribe.
TEST(IrcParseUsernotice, TriggersAndNames) {
  struct Case {
    std::string line;
    std::optional<UserNotice> notice;
  };
  auto notice = [](std::string tags) { return "@" + tags + " :tmi.twitch.tv USERNOTICE #chan :msg"; };
  // The name is display-name, else login, else empty. A display-name that is present but empty
  // still wins, as in the bitsbadgetier case, where login=x is ignored. In the last case the
  // marker is found even inside the text of a PRIVMSG, so such a line can satisfy this parser too.
  const Case cases[] = {
      {notice("msg-id=sub;display-name=Ann;login=ann"), UserNotice{"subscribe", "Ann"}},
      {notice("msg-id=resub;login=bob"), UserNotice{"subscribe", "bob"}},
      {notice("msg-id=subgift"), UserNotice{"subscribe", ""}},
      {notice("msg-id=anonsubgift"), UserNotice{"subscribe", ""}},
      {notice("msg-id=submysterygift"), UserNotice{"subscribe", ""}},
      {notice("msg-id=giftpaidupgrade"), UserNotice{"subscribe", ""}},
      {notice("msg-id=anongiftpaidupgrade"), UserNotice{"subscribe", ""}},
      {notice("msg-id=primepaidupgrade"), UserNotice{"subscribe", ""}},
      {notice("msg-id=raid;display-name=Raider"), UserNotice{"raid", "Raider"}},
      {notice("msg-id=bits"), UserNotice{"cheer", ""}},
      {notice("msg-id=cheer"), UserNotice{"cheer", ""}},
      {notice("msg-id=bitsbadgetier;display-name=;login=x"), UserNotice{"cheer", ""}},
      {notice("msg-id=announcement"), UserNotice{"announcement", ""}},
      {notice("msg-id=Sub"), UserNotice{"Sub", ""}},
      {notice("msg-id=sub\\sx"), UserNotice{"sub x", ""}},
      {notice("login=ann"), std::nullopt},                            // no msg-id
      {":tmi.twitch.tv USERNOTICE #chan :msg-id=sub", std::nullopt},  // no tags
      {"@msg-id=sub", std::nullopt},                                  // no space, no USERNOTICE
      {"@msg-id=sub :x PRIVMSG #c :USERNOTICE", std::nullopt},        // marker needs a space on both sides
      {"@msg-id=sub :x PRIVMSG #c : USERNOTICE x", UserNotice{"subscribe", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Comparing the whole optional checks absence, trigger and name at once, so a notice with an
    // empty name stays distinct from no notice.
    EXPECT_EQ(parse_usernotice(c.line), c.notice);
  }
}

}  // namespace
}  // namespace quorvane
