#pragma once
// Version texts as the update check reads them: normalising and comparing by a triple of numbers.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

using VersionTriple = std::array<std::uint64_t, 3>;

// Trims white space at both ends, then drops every lower-case "v" at the start: " v0.2.0 " -> "0.2.0",
// "vv1" -> "1", "V1" stays, "v" -> "".
std::string normalize_version(std::string_view text);

// The run of ASCII digits at the start of `text`, possibly empty.
std::string_view leading_digits(std::string_view text);

// The first three "."-separated parts, each read from its leading digits; a part without digits, a number
// beyond 64 bits and a missing part all give 0. "1.10.0-beta" -> (1, 10, 0), "2.rc1.3" -> (2, 0, 3).
VersionTriple parse_version_triple(std::string_view text);

// The first differing number decides; equal triples are not newer.
bool is_newer(const VersionTriple& latest, const VersionTriple& current);

}  // namespace quorvane
