#include "util/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace quorvane {

namespace {

// ICU's decoders take 32-bit offsets; decoding through a window of at most four bytes (the longest sequence)
// keeps texts of any size safe.
constexpr std::size_t kMaxSequence = 4;

const std::uint8_t* bytes(std::string_view s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// The code point starting at `pos` and the bytes it spans; a negative code point marks an ill-formed
// sequence, whose maximal ill-formed part is what `len` then spans.
UChar32 decode_at(std::string_view s, std::size_t pos, std::size_t& len) {
  const auto window = static_cast<std::int32_t>(std::min(kMaxSequence, s.size() - pos));
  std::int32_t i = 0;
  UChar32 c;
  U8_NEXT(bytes(s) + pos, i, window, c);
  len = static_cast<std::size_t>(i);
  return c;
}

// The code point ending just before `end`, looking no further back than `begin`.
UChar32 decode_before(std::string_view s, std::size_t begin, std::size_t end, std::size_t& len) {
  const auto window = static_cast<std::int32_t>(std::min(kMaxSequence, end - begin));
  std::int32_t i = window;
  UChar32 c;
  U8_PREV(bytes(s) + end - window, 0, i, c);
  len = static_cast<std::size_t>(window - i);
  return c;
}

bool is_white_space(UChar32 c) {
  return c >= 0 && u_isUWhiteSpace(c);
}

// UnicodeString holds at most 2^31 UTF-16 units and lower-casing can triple a text, so valid runs are cased
// in chunks of this many bytes, cut at code point boundaries.
constexpr std::size_t kMaxChunk = std::size_t{1} << 24;

void append_lower(std::string& out, std::string_view valid_utf8) {
  if (valid_utf8.empty()) return;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(valid_utf8.data(), static_cast<std::int32_t>(valid_utf8.size())));
  u.toLower(icu::Locale::getRoot());
  u.toUTF8String(out);
}

char ascii_lower_char(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  std::size_t len = 0;
  while (begin < text.size() && is_white_space(decode_at(text, begin, len))) begin += len;
  std::size_t end = text.size();
  while (end > begin && is_white_space(decode_before(text, begin, end, len))) end -= len;
  return std::string(text.substr(begin, end - begin));
}

std::string to_lower_unicode(std::string_view text) {
  // Plain ASCII (nearly every chat line and command word) is lower-cased byte by byte, where Unicode's rules
  // give the same result, without the round trip through ICU's UTF-16 strings.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out) c = ascii_lower_char(c);
    return out;
  }
  std::string out;
  out.reserve(text.size());
  std::size_t run_start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (pos - run_start >= kMaxChunk) {
      append_lower(out, text.substr(run_start, pos - run_start));
      run_start = pos;
    }
    std::size_t len = 0;
    if (decode_at(text, pos, len) >= 0) {
      pos += len;
      continue;
    }
    // Ill-formed bytes pass through unchanged so that the valid text around them keeps every byte.
    append_lower(out, text.substr(run_start, pos - run_start));
    out.append(text.substr(pos, len));
    pos += len;
    run_start = pos;
  }
  append_lower(out, text.substr(run_start));
  return out;
}

bool eq_ignore_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower_char(x) == ascii_lower_char(y);
         });
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower_char);
  return out;
}

}  // namespace quorvane
