#pragma once
// Typed, strict reading of JSON values into records.
//
// The same rules serve JSON text (json::parse; errors end with "at line L column C") and values that arrive
// already parsed (command arguments; errors carry no position):
//   - keys match exactly; unknown keys are skipped unexamined; a recognised key twice is "duplicate field
//   `k`";
//   - absent fields are "missing field `k`" unless the field is optional (none) or has a default;
//   - null is accepted only by optional fields;
//   - a record may arrive as an array of its fields in declaration order;
//   - integers are numbers written without fraction or exponent and must fit their type.
// Errors use one message family, e.g. "invalid type: integer `1`, expected a boolean",
// "invalid value: integer `70000`, expected u16", "invalid length 7, expected struct ChatCommand with 9
// elements".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/json_node.hpp"
#include "util/result.hpp"

namespace quorvane::json {

// "integer `5`", "string \"x\"", "map", ... : how an error names the value it found.
std::string describe(const Node& n);

[[noreturn]] void invalid_type(const Node& n, std::string_view expected);
[[noreturn]] void invalid_value(const Node& n, std::string_view expected);

std::string read_string(const Node& n);
bool read_bool(const Node& n);
std::int64_t read_i64(const Node& n);
std::uint64_t read_u64(const Node& n);
std::uint16_t read_u16(const Node& n);
std::optional<std::string> read_optional_string(const Node& n);
std::optional<std::int64_t> read_optional_i64(const Node& n);
std::vector<std::string> read_string_list(const Node& n);

// How a field behaves when its key (or array element) is absent.
enum class Absent {
  Required,     // missing field / invalid length
  None,         // optional field: an absent key reads as none; the array form must still hold it
  NoneOrShort,  // optional field that may also be left off the end of the array form
  Default,      // keeps the record's default, in both forms; null is still refused
};

template <class R>
using MemberPtr = std::variant<std::string R::*, bool R::*, std::int64_t R::*, std::uint16_t R::*,
                               std::optional<std::string> R::*, std::optional<std::int64_t> R::*>;

template <class R>
struct FieldDef {
  std::string_view key;
  MemberPtr<R> member;
  Absent absent = Absent::Required;
};

template <class R>
struct RecordDef {
  std::string_view name;  // "ChatCommand": errors say "struct ChatCommand"
  std::vector<FieldDef<R>> fields;
};

namespace detail {

template <class R>
void read_field(const Node& n, const FieldDef<R>& f, R& out) {
  std::visit(
      [&](auto ptr) {
        using T = std::remove_reference_t<decltype(out.*ptr)>;
        if constexpr (std::is_same_v<T, std::string>)
          out.*ptr = read_string(n);
        else if constexpr (std::is_same_v<T, bool>)
          out.*ptr = read_bool(n);
        else if constexpr (std::is_same_v<T, std::int64_t>)
          out.*ptr = read_i64(n);
        else if constexpr (std::is_same_v<T, std::uint16_t>)
          out.*ptr = read_u16(n);
        else if constexpr (std::is_same_v<T, std::optional<std::string>>)
          out.*ptr = read_optional_string(n);
        else
          out.*ptr = read_optional_i64(n);
      },
      f.member);
}

template <class R>
void set_none(const FieldDef<R>& f, R& out) {
  std::visit(
      [&](auto ptr) {
        using T = std::remove_reference_t<decltype(out.*ptr)>;
        if constexpr (std::is_same_v<T, std::optional<std::string>> ||
                      std::is_same_v<T, std::optional<std::int64_t>>)
          out.*ptr = std::nullopt;
      },
      f.member);
}

std::string record_text(std::string_view name);                             // "struct X"
std::string record_length_text(std::string_view name, std::size_t fields);  // "struct X with N elements"
[[noreturn]] void missing_field(std::string_view key, Pos at);
[[noreturn]] void duplicate_field(std::string_view key, Pos at);
[[noreturn]] void invalid_length(std::size_t got, const std::string& expected, Pos at);
[[noreturn]] void trailing_characters(Pos at);

}  // namespace detail

template <class R>
R read_record_map(const Node& n, const RecordDef<R>& def) {
  R out{};
  std::vector<bool> seen(def.fields.size(), false);
  for (const Member& m : n.members) {
    for (std::size_t k = 0; k < def.fields.size(); ++k) {
      if (def.fields[k].key != m.key) continue;
      if (seen[k]) detail::duplicate_field(m.key, m.key_end);
      seen[k] = true;
      detail::read_field(m.value, def.fields[k], out);
      break;
    }
  }
  for (std::size_t k = 0; k < def.fields.size(); ++k) {
    if (seen[k]) continue;
    switch (def.fields[k].absent) {
      case Absent::Required:
        detail::missing_field(def.fields[k].key, n.end);
      case Absent::None:
      case Absent::NoneOrShort:
        detail::set_none(def.fields[k], out);
        break;
      case Absent::Default:
        break;
    }
  }
  return out;
}

template <class R>
R read_record_seq(const Node& n, const RecordDef<R>& def) {
  R out{};
  const std::size_t count = def.fields.size();
  for (std::size_t k = 0; k < n.items.size() && k < count; ++k)
    detail::read_field(n.items[k], def.fields[k], out);
  if (n.items.size() < count) {
    for (std::size_t k = n.items.size(); k < count; ++k) {
      Absent a = def.fields[k].absent;
      if (a == Absent::Required || a == Absent::None)
        detail::invalid_length(n.items.size(), detail::record_length_text(def.name, count), n.end);
      if (a == Absent::NoneOrShort) detail::set_none(def.fields[k], out);
    }
  } else if (n.items.size() > count) {
    // Text is read element by element, so an extra element is text after the record's last field.
    if (n.from_text()) detail::trailing_characters(n.items[count].begin);
    detail::invalid_length(n.items.size(), "fewer elements in array", {});
  }
  return out;
}

// Reads a record in the object or the array form; any other value is an invalid type naming the record.
template <class R>
R read_record(const Node& n, const RecordDef<R>& def) {
  if (n.is_object()) return read_record_map(n, def);
  if (n.is_array()) return read_record_seq(n, def);
  invalid_type(n, detail::record_text(def.name));
}

// A list of records: an array whose elements are read in order; the first failing element fails the list.
template <class T, class F>
std::vector<T> read_list(const Node& n, F&& read_one) {
  if (!n.is_array()) invalid_type(n, "a sequence");
  std::vector<T> out;
  out.reserve(n.items.size());
  for (const Node& item : n.items) out.push_back(read_one(item));
  return out;
}

// Runs a throwing read and turns its error into the Result's error text.
template <class F>
auto catch_read(F&& f) -> Result<decltype(f())> {
  try {
    return f();
  } catch (const Error& e) {
    return fail(e.what());
  }
}

}  // namespace quorvane::json
