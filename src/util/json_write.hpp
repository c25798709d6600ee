#pragma once
// Writing JSON text. Records are built as nlohmann::ordered_json (members in declaration order) and written
// here: compact (no white space outside strings) for replies and stored JSON, pretty (two-space step) for the
// backup document. Control characters are escaped as \b \f \n \r \t or \u00xx (lower-case hex); every other
// character, U+007F and non-ASCII included, is written as its UTF-8 bytes. Invalid UTF-8 never throws: each
// bad byte is written as U+FFFD.

#include <string>

#include <nlohmann/json.hpp>

#include "util/json_node.hpp"

namespace quorvane::json {

using Value = nlohmann::ordered_json;

// A parsed document as a value to write again, members in document order. A number too large for a double
// (which the reader keeps as an infinity) becomes null, since JSON text has no form for it; of a repeated key
// the last value is kept, in the place where the key first appeared.
Value node_to_value(const Node& node);

std::string write_compact(const Value& v);

// Pretty form; `depth` is the nesting level at which the value starts in the enclosing document: its inner
// lines are indented by 2 * (depth + 1) spaces and its closing bracket by 2 * depth.
std::string write_pretty(const Value& v, int depth = 0);

}  // namespace quorvane::json
