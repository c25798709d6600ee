#pragma once
// Text helpers over UTF-8 strings.

#include <string>
#include <string_view>

namespace quorvane {

// Removes the characters with the Unicode White_Space property at both ends. Invalid UTF-8 is left as it is.
std::string trim_unicode(std::string_view text);

// Full Unicode lower-casing (root locale), e.g. "ÄBC" -> "äbc", "İ" -> "i̇". Invalid UTF-8 sequences are kept.
std::string to_lower_unicode(std::string_view text);

// True when both texts have the same length in bytes and agree byte for byte once A-Z are taken as a-z.
bool eq_ignore_ascii_case(std::string_view a, std::string_view b);

// Lower-cases the ASCII letters A-Z only; every other byte stays.
std::string ascii_lower(std::string_view text);

}  // namespace quorvane
