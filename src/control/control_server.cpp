#include "control/control_server.hpp"

#include <cstdio>
#include <string>

#include "app/app_handle.hpp"
#include "control/control_routes.hpp"
#include "net/http_server.hpp"
#include "runtime/runtime.hpp"

namespace quorvane {

namespace {

void report(const std::string& message) {
  std::fprintf(stderr, "control API: %s\n", message.c_str());
  std::fflush(stderr);
}

}  // namespace

boost::asio::awaitable<void> run_control_server(AppHandle& app, std::shared_ptr<ControlState> control) {
  // Headers hold a short token and a content type; a chat body is one chat line. Both caps are far above
  // what the plugin sends. The plugin gets a plain answer when it sends more.
  net::HttpServerLimits limits;
  limits.max_connections = kControlMaxConnections;
  limits.header_limit = 8 * 1024;
  limits.body_limit = 64 * 1024;
  // A connection that sends nothing (or takes longer to read one request or write one reply) for this long
  // is closed.
  limits.request_timeout = std::chrono::seconds(30);
  limits.write_timeout = std::chrono::seconds(30);
  limits.answer_unreadable = true;
  limits.own_answer_fields = control_cross_origin_fields();

  auto server = net::HttpServer::bind(app.runtime().executor(), control->port, limits);
  if (!server) {
    report("control API bind 127.0.0.1:" + std::to_string(control->port) + ": " + server.error());
    co_return;
  }
  control->listening_port.store((*server)->port());
  auto handler = [&app, control](const net::Request& request) {
    return handle_control_request(app, *control, request);  // `control` outlives the server task
  };
  std::string error = co_await (*server)->serve(std::move(handler));
  control->listening_port.store(0);
  if (!error.empty()) report("control API serve: " + error);
}

}  // namespace quorvane
