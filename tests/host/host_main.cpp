// quorvane_test_host: the application's core in a temporary data folder, with local fakes for Twitch and
// the update manifest, serving the built web UI and a loopback bridge for browser tests. A test tool only;
// never installed or shipped.
//
// Takes no arguments. Prints one line "READY {port} {token} {overlay port}" when it serves on
// http://127.0.0.1:{port}; the application's overlay server listens on the overlay port, which is
// $QUORVANE_TEST_OVERLAY_PORT when set (a restarted host keeps its pages' address), else a free one. Every
// request must carry the token (see bridge_server.hpp; the routes are in host_routes.hpp). Ends on SIGTERM,
// SIGINT or the end of its standard input, and removes its data folder.

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <thread>

#include "app/setup.hpp"
#include "db/database.hpp"
#include "db/settings_store.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/fake_irc_server.hpp"
#include "fakes/scratch_folder.hpp"
#include "fakes/fake_twitch.hpp"
#include "fakes/free_port.hpp"
#include "host/bridge_server.hpp"
#include "host/host_app_handle.hpp"
#include "host/host_routes.hpp"
#include "host/irc_routes.hpp"
#include "host/scripted_shell.hpp"
#include "platform/credential_store.hpp"
#include "platform/folders.hpp"
#include "util/uuid.hpp"

namespace asio = boost::asio;
using namespace quorvane;
using namespace quorvane::testing;

namespace {

// Each second that Twitch asks the device-code poll to wait lasts this long here, so a login completes as
// soon as the test scripts the token reply.
constexpr std::chrono::milliseconds kPollSecond{50};

// The end of standard input (the test went away) ends the host like SIGTERM does.
void watch_stdin() {
  std::thread([] {
    char buffer[256];
    for (;;) {
      ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0 || (n < 0 && errno == EINTR)) continue;
      ::kill(::getpid(), SIGTERM);
      return;
    }
  }).detach();
}

// Stores the overlay port in the fresh database before set-up reads it, so hosts running side by side do not
// fight over the default port.
std::uint16_t seed_overlay_port() {
  std::uint16_t port = 0;
  if (const char* wanted = std::getenv("QUORVANE_TEST_OVERLAY_PORT"); wanted && *wanted) {
    port = static_cast<std::uint16_t>(std::stoul(wanted));
  } else {
    port = free_loopback_port();
  }
  auto conn = open_database(app_data_dir() / "quorvane.db");
  if (!conn) throw std::runtime_error("seeding the overlay port: " + conn.error());
  if (Status s = set_setting(*conn, "overlay_port", std::to_string(port)); !s)
    throw std::runtime_error("seeding the overlay port: " + s.error());
  return port;
}

int run_host() {
  testing::ScratchFolder scratch("quorvane-host");
  asio::io_context io(1);
  asio::signal_set signals(io, SIGTERM, SIGINT);
  signals.async_wait([&io](const boost::system::error_code&, int) { io.stop(); });
  watch_stdin();

  FakeTwitch twitch;
  FakeHttpServer manifest;
  ScriptedShell shell;
  HostAppHandle app;
  HostRoutes routes(app, shell, twitch, manifest);
  const std::string token = new_uuid_v4_simple();
  // The bot's chat server: every session the page starts connects here (see irc_routes.hpp).
  FakeIrcServer irc;
  BridgeServer server(io, token, [&routes, &irc](HostRequest r) -> asio::awaitable<HostResponse> {
    if (r.path.starts_with(kIrcRoutePrefix)) co_return handle_irc_route(irc, r);
    co_return co_await routes.handle(std::move(r));
  });
  app.connect(
      [&server](std::string_view event, std::string payload) { server.publish(event, std::move(payload)); });

  Services services;
  services.credentials = std::make_shared<MemoryCredentialStore>();
  // Clients that trust the fake Twitch's certificate; they speak plain HTTP to the manifest server too.
  services.new_http_client = FakeTwitch::http_clients();
  services.update_endpoints = {manifest.url("/Quorvane/version.json"),
                               manifest.url("/Quorvane/downloads.html")};
  services.twitch_endpoints = twitch.endpoints();
  services.irc_endpoint = irc.endpoint();
  // No EventSub service here: a bot session's ad-break sessions fail to connect locally, never reaching out.
  services.eventsub.url = "ws://127.0.0.1:1/ws";
  services.poll_sleep = [](std::chrono::seconds wait) -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor, kPollSecond * wait.count());
    co_await timer.async_wait(asio::use_awaitable);
  };

  const std::uint16_t overlay_port = seed_overlay_port();

  ShellSteps steps;
  steps.manage_state = [&app](std::shared_ptr<AppState> state) { app.set_state(std::move(state)); };
  steps.setup_tray = [] { return Status{}; };
  steps.hook_main_window = [] { return true; };
  if (Status s = setup(app, steps, std::move(services)); !s) {
    std::cerr << "quorvane_test_host: set-up failed: " << s.error() << "\n";
    app.stop();
    return 1;
  }

  std::cout << "READY " << server.port() << " " << token << " " << overlay_port << std::endl;
  io.run();
  app.stop();
  return 0;
}

}  // namespace

int main() {
  ::signal(SIGPIPE, SIG_IGN);
  try {
    return run_host();
  } catch (const std::exception& e) {
    std::cerr << "quorvane_test_host: " << e.what() << "\n";
    return 1;
  }
}
