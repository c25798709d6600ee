#include "control/control_server.hpp"

#include <cstdio>

#include "app/app_handle.hpp"
#include "control/control_routes.hpp"
#include "control/http_server.hpp"

namespace quorvane {

boost::asio::awaitable<void> run_control_server(AppHandle& app, std::shared_ptr<ControlState> control) {
  // Headers hold a short token and a content type; a chat body is one chat line. Both caps are far above
  // what the plugin sends.
  httpd::Limits limits;
  limits.header_bytes = 8 * 1024;
  limits.body_bytes = 64 * 1024;
  limits.idle = std::chrono::seconds(30);
  auto handler = [&app, control](const httpd::Request& request) {
    return handle_control_request(app, *control, request);  // `control` outlives the server task
  };
  auto listening = [control](std::uint16_t port) { control->listening_port.store(port); };
  Status served = co_await httpd::serve(app.runtime(), "127.0.0.1", control->port, limits, std::move(handler),
                                        std::move(listening));
  control->listening_port.store(0);
  std::fprintf(stderr, "control API: control API %s\n", served.error().c_str());
  std::fflush(stderr);
}

}  // namespace quorvane
