/*
 * Reads a Range value in two stages: until the "bytes=" prefix is accepted, a problem means the
 * whole file is sent; after it, a problem means the range is unsatisfiable.
 */
#include "media/byte_range.hpp"

#include <limits>

namespace quorvane {

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kWhiteSpace);
  return s.substr(first, last - first + 1);
}

// One or more decimal digits after at most one "+", fitting in 64 bits unsigned.
std::optional<std::uint64_t> read_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // Refuses a lone "+" as well as empty text.
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the value cannot wrap: 1844674407370955161 may still take a 5,
    // but not a 6.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool printable(std::string_view s) {
  for (unsigned char c : s) {
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
  }
  return true;
}

}  // namespace

ByteRangeAnswer read_byte_range(std::optional<std::string_view> header, std::uint64_t size) {
  using Kind = ByteRangeAnswer::Kind;
  constexpr std::string_view kPrefix = "bytes=";
  if (!header || !printable(*header) || !header->starts_with(kPrefix)) return {};
  const ByteRangeAnswer unusable{Kind::unsatisfiable, 0, 0};

  std::string_view first_range = trim(header->substr(kPrefix.size()));
  // "0-99, 200-299" is cut to "0-99".
  first_range = trim(first_range.substr(0, first_range.find(',')));
  const auto dash = first_range.find('-');
  if (dash == std::string_view::npos) return unusable;
  const std::string_view start_text = first_range.substr(0, dash);
  const std::string_view end_text = first_range.substr(dash + 1);

  if (start_text.empty()) {
    // A suffix range: the last N bytes.
    const auto count = read_number(end_text);
    if (!count || *count == 0 || size == 0) return unusable;
    // Of 1000 bytes, "-200" gives 800..999 and "-5000" gives 0..999. The size check above keeps
    // size - 1 from wrapping.
    return {Kind::range, *count >= size ? 0 : size - *count, size - 1};
  }
  const auto first = read_number(start_text);
  // For an empty file this refuses any start, so size - 1 below cannot wrap.
  if (!first || *first >= size) return unusable;
  if (end_text.empty()) return {Kind::range, *first, size - 1};
  auto last = read_number(end_text);
  if (!last) return unusable;
  // An end past the file is shortened, not refused: "0-4999" of 1000 bytes gives 0..999.
  if (*last > size - 1) *last = size - 1;
  if (*last < *first) return unusable;
  return {Kind::range, *first, *last};
}

}  // namespace quorvane
