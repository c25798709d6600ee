/*
 * Maps one HTTP request to one call on the fake IRC server and wraps the outcome as JSON. The GET
 * route is settled first, so what passes the method check is a POST whose body must parse to an
 * object before the route name is compared. Unknown routes end in 404, unusable bodies in 400.
 */
#include "host/irc_routes.hpp"

#include "util/json_write.hpp"

namespace quorvane::testing {

namespace {

HostResponse reply(int status, const json::Value& body) {
  return {status, "application/json", json::write_compact(body)};
}

HostResponse error(int status, std::string text) {
  json::Value body = json::Value::object();
  body["error"] = std::move(text);
  return reply(status, body);
}

HostResponse ok() {
  json::Value body = json::Value::object();
  body["ok"] = true;
  return reply(200, body);
}

}  // namespace

HostResponse handle_irc_route(FakeIrcServer& irc, const HostRequest& request) {
  // The caller must have matched the prefix: the cut goes by length alone, and substr throws when
  // the path is shorter. "/__test/irc/send" leaves "send".
  const std::string_view route = std::string_view(request.path).substr(kIrcRoutePrefix.size());
  if (request.method == "GET" && route == "lines") {
    const std::size_t count = irc.connection_count();
    json::Value body = json::Value::object();
    body["connections"] = count;
    // Connections are indexed from 0; with none, count - 1 would wrap around to a huge index.
    body["lines"] = count == 0 ? json::Value::array() : json::Value(irc.lines(count - 1));
    return reply(200, body);
  }
  if (request.method != "POST") return error(404, "no such route");
  // With exceptions off, malformed text gives a discarded value, which is no object and so gets
  // the 400 below.
  json::Value body = json::Value::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
  if (!body.is_object()) return error(400, "the body must be a JSON object");
  if (route == "send") {
    auto line = body.find("line");
    if (line == body.end() || !line->is_string()) return error(400, "line must be a string");
    irc.send_line(line->get<std::string>());
    return ok();
  }
  if (route == "close") {
    auto mode = body.find("mode");
    const std::string how = mode != body.end() && mode->is_string() ? mode->get<std::string>() : "notify";
    if (how == "notify") {
      irc.close();
    } else if (how == "bare") {
      irc.close_without_notify();
    } else if (how == "reset") {
      irc.reset();
    } else {
      return error(400, "mode must be notify, bare or reset");
    }
    return ok();
  }
  return error(404, "no such route");
}

}  // namespace quorvane::testing
