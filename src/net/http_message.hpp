#pragma once
// A request as the loopback HTTP server hands it to a plain handler, the reply the handler gives back, and
// pure helpers for reading a request target. Free of Beast and Asio, so that routes and their tests compile
// quickly.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/text.hpp"

namespace quorvane::net {

struct Field {
  std::string name;
  std::string value;
};

struct Request {
  std::string method;          // as sent, e.g. "GET"
  std::string target;          // the origin-form target: path and optional query
  std::vector<Field> headers;  // in the order received, repeated names kept
  std::string body;

  // The first field of that name (ASCII case ignored), if any.
  std::optional<std::string_view> header(std::string_view name) const {
    for (const auto& f : headers)
      if (eq_ignore_ascii_case(f.name, name)) return std::string_view(f.value);
    return std::nullopt;
  }
};

struct Reply {
  int status = 200;
  std::vector<Field> headers;  // Content-Length and Connection are the server's
  std::string body;

  static Reply json(int status, std::string body) {
    return Reply{status, {{"Content-Type", "application/json"}}, std::move(body)};
  }
  static Reply text(int status, std::string body) {
    return Reply{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(body)};
  }
};

// "/a/b?x=1" → "/a/b". Pure.
std::string_view target_path(std::string_view target);
// Percent-decodes a path segment; none when an escape is malformed. Pure.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace quorvane::net
