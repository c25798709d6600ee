/*
 * Brings typed names, command words, colour keys and clip settings into one spelling or range, so
 * that values differing only in case, outer blanks or marks such as "!" and "$" end up equal. The
 * text functions trim first, because a leading blank would hide the mark they look for. Nothing
 * here reports an error: an unusable colour becomes empty and a number out of range moves to the
 * nearest limit.
 */
#include "db/normalize.hpp"

#include <algorithm>
#include <cstdint>

#include "util/text.hpp"

namespace quorvane {

namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Removes the prefix as often as it repeats. An empty prefix would match for ever, hence the
// check. The result points into `text`, which must outlive it.
std::string_view strip_leading(std::string_view text, std::string_view prefix) {
  while (!prefix.empty() && text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
  return text;
}

}  // namespace

std::string normalize_command_word(std::string_view word) {
  std::string out = to_lower_unicode(trim_unicode(word));
  if (!out.empty() && out.front() != '!') out.insert(out.begin(), '!');
  return out;
}

std::string normalize_variable_name(std::string_view name) {
  const std::string trimmed = trim_unicode(name);
  // "${" has to go before the single "$": the other way round, "${x}" would be left as "{x".
  std::string_view rest = strip_leading(trimmed, "${");
  while (!rest.empty() && rest.back() == '}') rest.remove_suffix(1);
  rest = strip_leading(rest, "$");
  return to_lower_unicode(trim_unicode(rest));
}

std::string normalize_command_name(std::string_view name) {
  const std::string trimmed = trim_unicode(name);
  return to_lower_unicode(strip_leading(trimmed, "!"));
}

std::string normalize_chroma_key(std::string_view key) {
  const std::string trimmed = trim_unicode(key);
  const std::string_view digits = strip_leading(trimmed, "#");
  // An empty key passes this test and is refused by the length checks below.
  if (!std::all_of(digits.begin(), digits.end(), is_hex_digit)) return "";
  std::string out = "#";
  if (digits.size() == 3) {
    for (char c : digits) out.append(2, ascii_upper(c));
  } else if (digits.size() == 6) {
    for (char c : digits) out.push_back(ascii_upper(c));
  } else {
    return "";
  }
  return out;
}

MediaClip normalize_media_clip(MediaClip clip) {
  clip.name = trim_unicode(clip.name);
  clip.volume = std::clamp<std::int64_t>(clip.volume, 0, 100);
  clip.durationMs = std::max<std::int64_t>(clip.durationMs, 500);
  // Width and height first, so the position can keep the whole rectangle on the grid.
  clip.overlayW = std::clamp<std::int64_t>(clip.overlayW, 1, 16);
  clip.overlayH = std::clamp<std::int64_t>(clip.overlayH, 1, 9);
  // The width is already at most 16, so the upper limit is never below 0, as std::clamp requires.
  // Width 20 at column 3 becomes width 16 at column 0.
  clip.overlayX = std::clamp<std::int64_t>(clip.overlayX, 0, 16 - clip.overlayW);
  clip.overlayY = std::clamp<std::int64_t>(clip.overlayY, 0, 9 - clip.overlayH);
  clip.alwaysShow = clip.alwaysShow && clip.mediaType == "image";
  if (clip.mediaType == "image" || clip.mediaType == "video" || clip.mediaType == "gif") {
    clip.chromaKey = normalize_chroma_key(clip.chromaKey);
    clip.chromaTolerance = std::clamp<std::int64_t>(clip.chromaTolerance, 0, 120);
  } else {
    clip.chromaKey.clear();
    clip.chromaTolerance = 64;
  }
  return clip;
}

}  // namespace quorvane
