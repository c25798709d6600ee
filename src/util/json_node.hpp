#pragma once
// A small JSON document model for strict reading. Unlike a general-purpose DOM it keeps what the reading
// rules need: every object member in document order (so repeated keys can be refused), the kind of each
// number as it was written (integer or not), and, for documents parsed from text, where each value starts and
// ends so that reading errors can say "at line L column C".

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quorvane::json {

// 1-based line and column (in bytes) of one character of the source text. Column 0 means "before the first
// character of the line", which only an error at the very start of empty input uses.
struct Pos {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  bool valid() const { return line != 0; }
};

enum class Kind { Null, Bool, PosInt, NegInt, Float, String, Array, Object };

struct Member;

struct Node {
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t uint_value = 0;  // PosInt
  std::int64_t int_value = 0;    // NegInt
  double float_value = 0;        // Float; infinite when too large for a double (readers refuse it)
  std::string text;              // String: the decoded value; Float: the literal as written
  std::vector<Node> items;       // Array
  std::vector<Member> members;   // Object, in document order, repeated keys included
  Pos begin;                     // first character of the value (invalid for values not parsed from text)
  Pos end;                       // last character of the value

  bool from_text() const { return begin.valid(); }
  bool is_object() const { return kind == Kind::Object; }
  bool is_array() const { return kind == Kind::Array; }
};

struct Member {
  std::string key;
  Pos key_end;  // the key's closing quote
  Node value;
};

// A reading error: the message without position, and where reading stopped (when read from text).
class Error : public std::runtime_error {
 public:
  Error(std::string message, Pos pos = {})
      : std::runtime_error(with_pos(message, pos)), message_(std::move(message)), pos_(pos) {}
  const std::string& message() const { return message_; }
  Pos pos() const { return pos_; }

 private:
  static std::string with_pos(const std::string& m, Pos p);
  std::string message_;
  Pos pos_;
};

// Parses one JSON value from `text`; only white space may follow it ("trailing characters" otherwise).
// Syntax errors carry the position. Nesting deeper than 128 levels is refused.
Node parse(std::string_view text);

// Bounds for documents that come from files the user picked (backups, exports): the parsed tree costs far
// more memory per value than the text does, so the number of values is capped as well as the depth.
struct ParseLimits {
  int max_depth = 128;
  std::size_t max_values = static_cast<std::size_t>(-1);
};

// Same as parse, refusing "recursion limit exceeded" beyond `max_depth` levels and "too many values" past
// `max_values` values (every scalar, array and object counts one), both with the position.
Node parse(std::string_view text, const ParseLimits& limits);

// Same, but the nodes carry no positions: for values that the reading rules treat as already parsed (command
// arguments), whose errors name no line or column.
Node parse_value(std::string_view text);

// Converts an already-parsed nlohmann value (no positions).
Node from_nlohmann(const nlohmann::json& value);

}  // namespace quorvane::json
