/*
 * Reads typed values out of a JSON node tree and words the errors when a node does not fit. Each
 * reader checks the kind, then the range where one applies, and returns a plain value; no kind is
 * converted into another, so the string "5" is not a number. Every failure is thrown as an Error
 * with the position taken from the node or handed in by the caller. Nodes without positions give
 * the same messages without line and column.
 */
#include "util/json_read.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace quorvane::json {

namespace {

// Where an error about a value points: scalars at their last character, containers at their opening one.
Pos error_pos(const Node& n) {
  return (n.kind == Kind::Array || n.kind == Kind::Object) ? n.begin : n.end;
}

// Quotes a string for an error message, with control characters made visible. Bytes from 0x80 up
// pass unchanged, so UTF-8 text stays readable.
std::string quoted_debug(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out += hex[c >> 4];
          out += hex[c & 0xF];
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string float_text(const Node& n) {
  // Written with a decimal point even when whole ("5000.0"), as the value was a number with a fraction or
  // an exponent.
  char buf[64];
  // The shortest form that reads back as the same double, which fits well within the buffer.
  auto r = std::to_chars(buf, buf + sizeof buf, n.float_value);
  std::string s(buf, r.ptr);
  // The "n" catches "inf" and "nan", which must not get a ".0".
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string describe(const Node& n) {
  switch (n.kind) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return std::string("boolean `") + (n.boolean ? "true" : "false") + "`";
    case Kind::PosInt:
      return "integer `" + std::to_string(n.uint_value) + "`";
    case Kind::NegInt:
      return "integer `" + std::to_string(n.int_value) + "`";
    case Kind::Float:
      return "floating point `" + float_text(n) + "`";
    case Kind::String:
      return "string " + quoted_debug(n.text);
    case Kind::Array:
      return "sequence";
    case Kind::Object:
      return "map";
  }
  return "value";
}

namespace {

// No reader takes a number with a fraction or an exponent, so every reader that meets one ends here; one too
// large for a double is refused as such, wherever it stands (an unknown key's value is never read).
void refuse_out_of_range(const Node& n) {
  if (n.kind == Kind::Float && std::isinf(n.float_value)) throw Error("number out of range", error_pos(n));
}

}  // namespace

void invalid_type(const Node& n, std::string_view expected) {
  // Comes first so that 1e999 is reported as "number out of range" and not as a wrong type.
  refuse_out_of_range(n);
  throw Error("invalid type: " + describe(n) + ", expected " + std::string(expected), error_pos(n));
}

void invalid_value(const Node& n, std::string_view expected) {
  refuse_out_of_range(n);
  throw Error("invalid value: " + describe(n) + ", expected " + std::string(expected), error_pos(n));
}

std::string read_string(const Node& n) {
  if (n.kind != Kind::String) invalid_type(n, "a string");
  return n.text;
}

bool read_bool(const Node& n) {
  if (n.kind != Kind::Bool) invalid_type(n, "a boolean");
  return n.boolean;
}

// The two errors differ: 1.5 has the wrong type, while 9223372036854775808 is an integer with an
// invalid value.
std::int64_t read_i64(const Node& n) {
  if (n.kind == Kind::NegInt) return n.int_value;
  if (n.kind != Kind::PosInt) invalid_type(n, "i64");
  if (n.uint_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    invalid_value(n, "i64");
  return static_cast<std::int64_t>(n.uint_value);
}

std::uint64_t read_u64(const Node& n) {
  // Must come before the test for PosInt: -1 is an integer out of range, not a wrong type.
  if (n.kind == Kind::NegInt) invalid_value(n, "u64");
  if (n.kind != Kind::PosInt) invalid_type(n, "u64");
  return n.uint_value;
}

std::uint16_t read_u16(const Node& n) {
  if (n.kind == Kind::NegInt) invalid_value(n, "u16");
  if (n.kind != Kind::PosInt) invalid_type(n, "u16");
  // Checked before the cast, which would turn 65536 into 0.
  if (n.uint_value > std::numeric_limits<std::uint16_t>::max()) invalid_value(n, "u16");
  return static_cast<std::uint16_t>(n.uint_value);
}

std::optional<std::string> read_optional_string(const Node& n) {
  // This covers a null that is present; a key that is absent is up to the caller.
  if (n.kind == Kind::Null) return std::nullopt;
  return read_string(n);
}

std::optional<std::int64_t> read_optional_i64(const Node& n) {
  if (n.kind == Kind::Null) return std::nullopt;
  return read_i64(n);
}

std::vector<std::string> read_string_list(const Node& n) {
  return read_list<std::string>(n, [](const Node& item) { return read_string(item); });
}

namespace detail {

std::string record_text(std::string_view name) {
  return "struct " + std::string(name);
}

// With three fields: "struct RemoteVersion with 3 elements".
std::string record_length_text(std::string_view name, std::size_t fields) {
  return "struct " + std::string(name) + " with " + std::to_string(fields) +
         (fields == 1 ? " element" : " elements");
}

// The caller picks the position, since a missing key has no node of its own.
void missing_field(std::string_view key, Pos at) {
  throw Error("missing field `" + std::string(key) + "`", at);
}

void duplicate_field(std::string_view key, Pos at) {
  throw Error("duplicate field `" + std::string(key) + "`", at);
}

void invalid_length(std::size_t got, const std::string& expected, Pos at) {
  throw Error("invalid length " + std::to_string(got) + ", expected " + expected, at);
}

void trailing_characters(Pos at) {
  throw Error("trailing characters", at);
}

}  // namespace detail

}  // namespace quorvane::json
