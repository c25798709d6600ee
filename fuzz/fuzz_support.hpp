#pragma once
// What the fuzz targets share: the input as text, a finding that stops the run with the input saved, and the
// two checks that hold for every reader of JSON text: reading the text and reading the already-parsed value
// agree, and a record that reads writes and reads back equal.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "util/json_node.hpp"
#include "util/result.hpp"

namespace quorvane::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// A broken rule: printed, then abort() so that libFuzzer keeps the input as a crash file.
[[noreturn]] inline void finding(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "FUZZ FINDING: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!detail.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void require(bool ok, std::string_view what, std::string_view detail = {}) {
  if (!ok) finding(what, detail);
}

// Two values are the same document: kinds, scalars and members in order, positions aside. Float literals
// compare by value (the literal's spelling is kept only for error texts).
inline bool same_tree(const json::Node& a, const json::Node& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case json::Kind::Null:
      return true;
    case json::Kind::Bool:
      return a.boolean == b.boolean;
    case json::Kind::PosInt:
      return a.uint_value == b.uint_value;
    case json::Kind::NegInt:
      return a.int_value == b.int_value;
    case json::Kind::Float:
      return a.float_value == b.float_value ||
             (a.float_value != a.float_value && b.float_value != b.float_value);
    case json::Kind::String:
      return a.text == b.text;
    case json::Kind::Array:
      if (a.items.size() != b.items.size()) return false;
      for (std::size_t i = 0; i < a.items.size(); ++i)
        if (!same_tree(a.items[i], b.items[i])) return false;
      return true;
    case json::Kind::Object:
      if (a.members.size() != b.members.size()) return false;
      for (std::size_t i = 0; i < a.members.size(); ++i)
        if (a.members[i].key != b.members[i].key || !same_tree(a.members[i].value, b.members[i].value))
          return false;
      return true;
  }
  return false;
}

inline bool has_repeated_key(const json::Node& n) {
  std::set<std::string_view> keys;
  for (const auto& m : n.members)
    if (!keys.insert(m.key).second || has_repeated_key(m.value)) return true;
  for (const auto& item : n.items)
    if (has_repeated_key(item)) return true;
  return false;
}

// The error text without its " at line L column C" ending, if it has one.
inline std::string without_position(const std::string& error) {
  const std::size_t at = error.rfind(" at line ");
  if (at == std::string::npos) return error;
  const std::size_t column = error.find(" column ", at);
  if (column == std::string::npos) return error;
  for (std::size_t i = at + 9; i < error.size(); ++i) {
    if (i >= column && i < column + 8) continue;
    if (error[i] < '0' || error[i] > '9') return error;
  }
  return error.substr(0, at);
}

// One document read through the text reader (positions) and through the value reader (none): the same
// answer, and the same error apart from its position. The one wording that differs by design: an array form
// with one element too many is "trailing characters" in text and "invalid length N, expected fewer elements
// in array" as a value.
template <class T, class Same>
void require_text_value_agree(const Result<T>& from_text, const Result<T>& from_value, Same&& same,
                              std::string_view what) {
  if (from_text.ok() != from_value.ok())
    finding(what,
            "text and value readings disagree: " +
                (from_text.ok() ? "value error: " + from_value.error() : "text error: " + from_text.error()));
  if (from_text.ok()) {
    require(same(*from_text, *from_value), what, "text and value readings give different records");
    return;
  }
  const std::string text_error = without_position(from_text.error());
  if (text_error == from_value.error()) return;
  if (text_error == "trailing characters" && from_value.error().starts_with("invalid length ") &&
      from_value.error().ends_with(", expected fewer elements in array"))
    return;
  finding(what, "errors differ: text \"" + from_text.error() + "\", value \"" + from_value.error() + "\"");
}

}  // namespace quorvane::fuzz
