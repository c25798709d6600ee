// The IRC reading path fed raw bytes: the line buffer (cut into reads of a size taken from the first byte),
// then the tag, chat message and user notice parsers and the PONG rule on every line, and the outgoing-line
// rule on what was read. Oracles: nothing throws or crashes; a line never holds a line feed; a chat message's
// text is the end of its line; every tag key is part of the line; a written line ends with its only CR LF.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "chat/irc_lines.hpp"
#include "chat/irc_parse.hpp"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

void parse_line(std::string_view line) {
  check(line.find('\n') == std::string_view::npos);
  if (auto message = quorvane::parse_privmsg(line)) {
    check(line.size() >= message->text.size());
    check(line.substr(line.size() - message->text.size()) == message->text);
  }
  (void)quorvane::parse_usernotice(line);
  const std::string_view section = line.substr(0, line.find(' '));
  for (const auto& [key, value] : quorvane::parse_tags(section)) {
    check(section.find(key) != std::string_view::npos);
    check(value.size() <= section.size());
  }
  if (auto pong = quorvane::pong_for(line)) check(pong->size() == line.size());
  const std::string wire = quorvane::irc_wire_line(quorvane::privmsg_line("#c", line));
  check(wire.size() >= 2 && wire.compare(wire.size() - 2, 2, "\r\n") == 0);
  check(wire.find_first_of(std::string_view("\r\n\0", 3)) == wire.size() - 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = static_cast<std::size_t>(data[0]) + 1;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  // The whole input as one line, as the parsers may see it from any caller.
  parse_line(input.substr(0, input.find('\n')));

  // Small buffers, so that growing, moving and the cap are reached with small inputs.
  quorvane::IrcLineBuffer buffer(16, 512);
  for (std::size_t pos = 0; pos < input.size();) {
    auto space = buffer.free_space();
    if (!space) return 0;  // a line over the cap ends reading
    const std::size_t n = std::min({step, space->size(), input.size() - pos});
    std::memcpy(space->data(), input.data() + pos, n);
    buffer.commit(n);
    pos += n;
    while (buffer.has_line()) {
      auto line = buffer.next_line();
      check(line.has_value());
      if (!*line) return 0;  // not UTF-8: ends reading
      check(quorvane::is_valid_utf8(**line));
      parse_line(**line);
    }
    check(!buffer.next_line().has_value());
  }
  return 0;
}
