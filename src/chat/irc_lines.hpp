#pragma once
// The IRC lines the chat task writes, and the line buffer it reads through. Pure; no I/O.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace quorvane {

// The largest incoming line, tags and terminator included. Twitch's own limit is 8 KiB of tags plus 512 bytes
// of message; a peer that sends more without a line end ends the session instead of growing memory.
inline constexpr std::size_t kMaxIrcLine = 64 * 1024;
// The reading buffer's starting size; it grows (up to kMaxIrcLine) only for a longer line.
inline constexpr std::size_t kIrcReadBuffer = 8 * 1024;

// One outgoing line as written, CR LF included. Every CR, LF and NUL inside `line` becomes a space, so no
// text (a template, a variable, an import, the UI, the control API) can end the line early and smuggle in a
// second IRC command; every line the chat task writes passes through here.
std::string irc_wire_line(std::string_view line);

// "#" + the channel lower-cased (full Unicode).
std::string channel_target(std::string_view channel);

// "PRIVMSG {target} :{text}", the text exactly as given.
std::string privmsg_line(std::string_view target, std::string_view text);

// The four login lines in order: CAP REQ, PASS oauth:{token}, NICK {nick lower-cased}, JOIN {target}.
std::vector<std::string> login_lines(std::string_view token, std::string_view nick, std::string_view target);

// The answer to a line that begins with "PING": the first "PING" turned into "PONG", the rest unchanged.
// Nothing for any other line (a tagged PING does not begin with "PING").
std::optional<std::string> pong_for(std::string_view line);

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Incoming bytes cut into lines: a line ends at LF and a CR just before it is dropped. A line split across
// reads is joined; each complete line is checked for UTF-8. Reads go straight into free_space(), and lines
// are handed out as views into the buffer, so a line is never copied between the socket and the parser.
//
//   auto space = buffer.free_space();            // error when a line outgrows kMaxIrcLine
//   size_t n = read_into(*space);
//   buffer.commit(n);
//   while (auto line = buffer.next_line()) { if (!*line) fail(line->error()); use(**line); }
class IrcLineBuffer {
 public:
  explicit IrcLineBuffer(std::size_t initial = kIrcReadBuffer, std::size_t max_line = kMaxIrcLine);

  // Where the next read writes: never empty. Fails when the unfinished line already fills the largest buffer.
  Result<std::span<char>> free_space();
  // `n` bytes were written at the start of the last free_space().
  void commit(std::size_t n);

  // The next complete line (a view valid until the next free_space() or commit()), or nothing when no whole
  // line is held; "stream did not contain valid UTF-8" for a line that is not UTF-8 (it is consumed).
  std::optional<Result<std::string_view>> next_line();

  // True when a complete line is held (next_line() would yield). Scans each byte once.
  bool has_line();

  // Bytes held that have not been handed out as lines.
  std::size_t pending() const { return end_ - begin_; }

 private:
  std::vector<char> data_;
  std::size_t begin_ = 0;    // first byte not yet handed out
  std::size_t end_ = 0;      // one past the last byte read
  std::size_t scanned_ = 0;  // bytes from begin_ known to hold no LF
  std::size_t max_line_;
};

}  // namespace quorvane
