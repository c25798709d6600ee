/*
 * Builds outgoing IRC lines and cuts the incoming byte stream into lines checked for UTF-8. The
 * builders return text without a terminator, which irc_wire_line adds last; channel_target makes
 * the "#name" that privmsg_line and login_lines insert as given. A reader cycles through
 * free_space, commit and next_line, which share one buffer where begin_ <= end_ <= data_.size()
 * and scanned_ never exceeds the bytes held.
 */
#include "chat/irc_lines.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "util/text.hpp"

namespace quorvane {

std::string irc_wire_line(std::string_view line) {
  std::string out;
  out.reserve(line.size() + 2);
  out.append(line);
  // Runs before CR LF is appended; the other way round, the terminator itself would turn into
  // spaces.
  for (char& c : out)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  out.append("\r\n");
  return out;
}

std::string channel_target(std::string_view channel) {
  return "#" + to_lower_unicode(channel);
}

std::string privmsg_line(std::string_view target, std::string_view text) {
  std::string out;
  // The 10 is "PRIVMSG " (8) plus " :" (2), so the appends need no second allocation.
  out.reserve(target.size() + text.size() + 10);
  out.append("PRIVMSG ").append(target).append(" :").append(text);
  return out;
}

std::vector<std::string> login_lines(std::string_view token, std::string_view nick, std::string_view target) {
  // The tags capability makes Twitch send the "@..." section that the parsers read, and commands
  // brings USERNOTICE.
  return {
      "CAP REQ :twitch.tv/tags twitch.tv/commands",
      "PASS oauth:" + std::string(token),
      "NICK " + to_lower_unicode(nick),
      "JOIN " + std::string(target),
  };
}

std::optional<std::string> pong_for(std::string_view line) {
  if (line.size() < 4 || line.substr(0, 4) != "PING") return std::nullopt;
  std::string out(line);
  out[1] = 'O';
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    // Eight ASCII bytes at a time: the common case for chat.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      // A set high bit in one of the eight bytes means non-ASCII, so the code below steps one
      // character and then tries the fast path again.
      if (word & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p == end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t len;
    std::uint32_t min;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end is refused
    // without reading past it.
    if (static_cast<std::size_t>(end - p) < len) return false;
    for (std::size_t i = 1; i < len; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms (C0 80 gives 0, below 0x80), values above U+10FFFF and surrogates (ED
    // A0 80 gives U+D800).
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += len;
  }
  return true;
}

IrcLineBuffer::IrcLineBuffer(std::size_t initial, std::size_t max_line)
    : data_(std::min(initial, max_line)), max_line_(max_line) {}

Result<std::span<char>> IrcLineBuffer::free_space() {
  if (begin_ == end_) begin_ = end_ = 0;
  if (end_ == data_.size()) {
    const std::size_t held = end_ - begin_;
    if (begin_ > 0) {
      // Move the unfinished line to the front; only its bytes are moved, once per refill.
      std::memmove(data_.data(), data_.data() + begin_, held);
      begin_ = 0;
      end_ = held;
    }
    // Tested again because the move may have made room; only a line that fills the whole buffer
    // makes it grow, by default 8, 16, 32, then 64 KiB.
    if (end_ == data_.size()) {
      if (data_.size() >= max_line_)
        return fail("IRC line longer than " + std::to_string(max_line_) + " bytes");
      data_.resize(std::min(data_.size() * 2, max_line_));
    }
  }
  return std::span<char>(data_.data() + end_, data_.size() - end_);
}

void IrcLineBuffer::commit(std::size_t n) {
  end_ = std::min(end_ + n, data_.size());
}

bool IrcLineBuffer::has_line() {
  const char* start = data_.data() + begin_;
  const std::size_t held = end_ - begin_;
  if (std::memchr(start + scanned_, '\n', held - scanned_) != nullptr) return true;
  // Remembered so that the next search starts at the new bytes instead of rescanning a long
  // unfinished line.
  scanned_ = held;
  return false;
}

std::optional<Result<std::string_view>> IrcLineBuffer::next_line() {
  const char* start = data_.data() + begin_;
  const std::size_t held = end_ - begin_;
  const void* lf = std::memchr(start + scanned_, '\n', held - scanned_);
  if (lf == nullptr) {
    scanned_ = held;
    return std::nullopt;
  }
  const std::size_t len = static_cast<const char*>(lf) - start;
  std::string_view line(start, len);
  // Moves past the line before the checks below, so a line with bad UTF-8 is consumed too and is
  // not returned again.
  begin_ += len + 1;
  scanned_ = 0;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!is_valid_utf8(line)) return Result<std::string_view>(fail("stream did not contain valid UTF-8"));
  return Result<std::string_view>(line);
}

}  // namespace quorvane
