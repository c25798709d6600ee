/*
 * Reduces a version text to three numbers that compare as a whole; any text gives a triple, so
 * there is no error path.
 */
#include "updates/version_text.hpp"

#include <algorithm>
#include <charconv>

#include "util/text.hpp"

namespace quorvane {

std::string normalize_version(std::string_view text) {
  std::string trimmed = trim_unicode(text);
  // A text of nothing but "v" finds npos; clamping it to the size gives an empty result where
  // substr would throw.
  return trimmed.substr(std::min(trimmed.find_first_not_of('v'), trimmed.size()));
}

std::string_view leading_digits(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return text.substr(0, n);
}

VersionTriple parse_version_triple(std::string_view text) {
  VersionTriple triple{0, 0, 0};
  std::size_t start = 0;
  for (std::size_t i = 0; i < triple.size(); ++i) {
    std::size_t dot = text.find('.', start);
    std::string_view digits =
        leading_digits(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    std::uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An empty run or an overflow sets ec, and the part counts as 0.
    triple[i] = (ec == std::errc() && ptr == digits.data() + digits.size()) ? value : 0;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return triple;
}

bool is_newer(const VersionTriple& latest, const VersionTriple& current) {
  // std::array compares from the first element on, so (1, 10, 0) beats (1, 9, 9).
  return latest > current;
}

}  // namespace quorvane
