#include "util/json_write.hpp"

namespace quorvane::json {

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
  for (char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

}  // namespace quorvane::json
