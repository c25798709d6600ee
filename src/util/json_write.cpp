/*
 * Turns parsed nodes into ordered JSON values by recursion, and serialises such values as text,
 * either on one line or indented to fit inside an enclosing document.
 */
#include "util/json_write.hpp"

#include <cmath>

namespace quorvane::json {

Value node_to_value(const Node& n) {
  switch (n.kind) {
    case Kind::Null:
      return nullptr;
    case Kind::Bool:
      return n.boolean;
    // Unsigned and signed integers stay apart, so a number above 2^63 - 1 is written in full
    // instead of turning negative or being rounded as a double.
    case Kind::PosInt:
      return n.uint_value;
    case Kind::NegInt:
      return n.int_value;
    case Kind::Float:
      return std::isfinite(n.float_value) ? Value(n.float_value) : Value(nullptr);
    case Kind::String:
      return n.text;
    case Kind::Array: {
      Value out = Value::array();
      for (const Node& item : n.items) out.push_back(node_to_value(item));
      return out;
    }
    case Kind::Object: {
      Value out = Value::object();
      for (const Member& m : n.members) out[m.key] = node_to_value(m.value);
      return out;
    }
  }
  return nullptr;
}

std::string write_compact(const Value& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string write_pretty(const Value& v, int depth) {
  std::string text = v.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  if (depth <= 0) return text;
  // Shift every line after the first: the first line continues wherever the caller placed it.
  std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  // A raw newline here is layout, since dump escapes those inside strings; at depth 1 a closing
  // bracket moves from column 0 to 2.
  for (char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

}  // namespace quorvane::json
