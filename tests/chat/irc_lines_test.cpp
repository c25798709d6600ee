// The lines the chat task writes and the buffer it reads lines through.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chat/irc_lines.hpp"

namespace quorvane {
namespace {

// Both halves of writing are checked together: privmsg_line builds the command and irc_wire_line
// makes it fit for the wire and ends it with CR LF. In the first case the CR and the LF each
// become a space, hence the two spaces before JOIN.
TEST(IrcLines, EveryWrittenLineIsOneLine) {
  // CR, LF and NUL from any text become spaces: a text can never start a second IRC command.
  EXPECT_EQ(irc_wire_line(privmsg_line("#c", "hi\r\nJOIN #other")), "PRIVMSG #c :hi  JOIN #other\r\n");
  // The length 7 is needed because the text holds a NUL: built from the bare literal, the string
  // would end after "a" and the case would test nothing.
  EXPECT_EQ(irc_wire_line(privmsg_line("#c", std::string("a\0b\nc\rd", 7))), "PRIVMSG #c :a b c d\r\n");
  // Length and outer spaces are left alone: 600 characters are neither cut nor split, and the two
  // leading spaces and the trailing one survive.
  const std::string long_text(600, 'x');
  EXPECT_EQ(irc_wire_line(privmsg_line("#c", "  " + long_text + " ")),
            "PRIVMSG #c :  " + long_text + " \r\n");
  EXPECT_EQ(irc_wire_line(""), "\r\n");
}

TEST(IrcLines, LoginLinesAndTarget) {
  // Lower-casing covers letters beyond ASCII, so Ä becomes ä.
  const std::string target = channel_target("StreamerÄ");
  EXPECT_EQ(target, "#streamerä");
  // The order counts as well as the text: the vector comparison fails if JOIN moves ahead of PASS
  // and NICK.
  EXPECT_EQ(login_lines("tok", "BotNick", target),
            (std::vector<std::string>{"CAP REQ :twitch.tv/tags twitch.tv/commands", "PASS oauth:tok",
                                      "NICK botnick", "JOIN #streamerä"}));
}

// Only the first four bytes are looked at and swapped, and the rest is copied unchanged, which is
// why "PINGPING x" gets an answer. A PING behind tags or a prefix gets none.
TEST(IrcLines, Pong) {
  EXPECT_EQ(pong_for("PING :tmi.twitch.tv"), "PONG :tmi.twitch.tv");
  EXPECT_EQ(pong_for("PING"), "PONG");
  EXPECT_EQ(pong_for("PINGPING x"), "PONGPING x");
  EXPECT_EQ(pong_for("PIN"), std::nullopt);
  EXPECT_EQ(pong_for("@t=1 PING :x"), std::nullopt);
  EXPECT_EQ(pong_for(":x PING"), std::nullopt);
}

TEST(IrcLines, Utf8) {
  const std::pair<std::string, bool> cases[] = {
      {"plain ascii text that is long enough", true},
      {"ä€😀", true},
      {"\xC3", false},
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"abcdefgh\xFF", false},
      {"\x80", false},
      {"", true},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_utf8(text), valid) << text;
}

// Feeds `input` in pieces of `step` bytes; collects the lines, or the error that stopped reading.
std::vector<std::string> feed(IrcLineBuffer& buffer, const std::string& input, std::size_t step,
                              std::string* error = nullptr) {
  std::vector<std::string> lines;
  // Each round asks for space, copies, commits, then takes out every finished line before asking
  // again. Without that draining, finished lines would pile up and count towards the cap.
  for (std::size_t pos = 0; pos < input.size();) {
    auto space = buffer.free_space();
    if (!space) {
      if (error) *error = space.error();
      return lines;
    }
    // The buffer may offer less than a full step, so the piece is also limited by the free space
    // and by what is left of the input.
    const std::size_t n = std::min({step, space->size(), input.size() - pos});
    std::memcpy(space->data(), input.data() + pos, n);
    buffer.commit(n);
    pos += n;
    // Two layers of result: an empty outer value means no complete line yet, while a filled one
    // holds either a line or an error.
    while (auto line = buffer.next_line()) {
      if (!*line) {
        if (error) *error = line->error();
        return lines;
      }
      lines.emplace_back(**line);
    }
  }
  return lines;
}

TEST(IrcLineBuffer, JoinsLinesSplitAnywhere) {
  const std::string input = "PING :a\r\n@x=1 :n!n@n PRIVMSG #c :hé llo\r\nbare lf\n\r\n\nlast\r";
  const std::vector<std::string> expected = {"PING :a", "@x=1 :n!n@n PRIVMSG #c :hé llo", "bare lf", "", ""};
  // Trying every piece size puts the cuts between CR and LF and between the two bytes of é, so
  // neither pair may depend on arriving together.
  for (std::size_t step = 1; step <= input.size(); ++step) {
    IrcLineBuffer buffer(4, 64);
    EXPECT_EQ(feed(buffer, input, step), expected) << "step " << step;
    EXPECT_EQ(buffer.pending(), 5u);  // "last\r" waits for its end
  }
}

TEST(IrcLineBuffer, LongLinesGrowTheBufferUpToTheCap) {
  IrcLineBuffer buffer(8, 64);
  // 63 characters plus the LF make 64 bytes, which is still allowed; the "ok" behind it shows that
  // the buffer stays usable after growing.
  const std::string long_line(63, 'x');  // with its LF exactly the cap
  EXPECT_EQ(feed(buffer, long_line + "\n" + "ok\n", 5), (std::vector<std::string>{long_line, "ok"}));

  std::string error;
  IrcLineBuffer endless(8, 64);
  EXPECT_TRUE(feed(endless, std::string(1000, 'y'), 7, &error).empty());
  EXPECT_EQ(error, "IRC line longer than 64 bytes");
  EXPECT_EQ(IrcLineBuffer().free_space()->size(), kIrcReadBuffer);
}

TEST(IrcLineBuffer, TheDefaultCapIsSixtyFourKiB) {
  std::string error;
  IrcLineBuffer buffer;
  // The line that fills the cap exactly is still delivered; the error comes from the b's, which
  // pass the cap with no line end.
  auto lines = feed(buffer, std::string(kMaxIrcLine - 1, 'a') + "\n" + std::string(kMaxIrcLine + 1, 'b'),
                    4096, &error);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), kMaxIrcLine - 1);
  EXPECT_EQ(error, "IRC line longer than 65536 bytes");
}

TEST(IrcLineBuffer, InvalidUtf8EndsReading) {
  std::string error;
  IrcLineBuffer buffer;
  // \xC3 opens a two-byte character but "(" cannot continue it. The line before is kept, the one
  // after is never reached.
  EXPECT_EQ(feed(buffer, "good\r\nbad \xC3(\r\nnext\r\n", 3, &error), (std::vector<std::string>{"good"}));
  EXPECT_EQ(error, "stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace quorvane
