#include "app/setup.hpp"

#include <stdexcept>

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "app/startup_log.hpp"
#include "chat/bot_session.hpp"
#include "control/control_server.hpp"
#include "db/settings_store.hpp"
#include "engine/engine_loop.hpp"
#include "media/media_files.hpp"
#include "runtime/runtime.hpp"
#include "overlay/overlay_server.hpp"

namespace quorvane {

namespace {

// Set-up reads before the state exists: a failed read counts like a missing key.
std::optional<std::string> read_setting(sqlite::Connection& conn, std::string_view key) {
  auto value = get_setting(conn, key);
  return value.ok() ? *value : std::nullopt;
}

std::uint16_t read_port(sqlite::Connection& conn, std::string_view key, std::uint16_t fallback) {
  auto text = read_setting(conn, key);
  return (text ? parse_port_setting(*text) : std::nullopt).value_or(fallback);
}

}  // namespace

Status setup(AppHandle& app, const ShellSteps& shell, Services services) {
  append_startup_log("setup begin");

  auto opened = open_database();
  if (!opened.ok()) {
    append_startup_log("db open failed: " + opened.error());
    return std::move(opened).take_error();
  }
  sqlite::Connection conn = std::move(opened).value();

  std::uint16_t overlay_port = read_port(conn, settings_key::overlay_port, 1919);
  auto overlay = new_overlay_state(media_dir(), overlay_port);
  start_overlay_server(app.runtime(), overlay);

  std::uint16_t control_port = read_port(conn, settings_key::stream_deck_control_port, 1920);
  bool control_enabled = read_setting(conn, settings_key::stream_deck_control_enabled) == "1";
  std::string token = read_setting(conn, settings_key::stream_deck_token).value_or("");
  auto control = new_control_state(control_port, control_enabled, std::move(token));

  auto state = std::make_shared<AppState>(std::move(overlay), std::move(control), std::move(conn),
                                          std::move(services));
  if (shell.manage_state) shell.manage_state(state);

  // The control API listens whether or not it is enabled: its gate decides per request.
  app.runtime().spawn(run_control_server(app, state->control_state));

  Status tray = shell.setup_tray ? shell.setup_tray() : Status(fail("no tray in this build"));
  append_startup_log(tray.ok() ? std::string("tray ok") : "tray setup failed (continuing): " + tray.error());

  bool hooked = shell.hook_main_window && shell.hook_main_window();
  append_startup_log(hooked ? "window hooks ok" : "main window missing");

  // The bot connects by itself once set up (it writes its own start-up log line).
  app.runtime().spawn(auto_connect_on_start(app));
  start_engine_loop(app);

  append_startup_log("setup complete");
  return {};
}

int run_with_crash_guard(const std::function<void()>& run) {
  try {
    run();
    return 0;
  } catch (const std::exception& e) {
    write_crash_log(e.what());
  } catch (...) {
    write_crash_log("unknown failure");
  }
  // A crash is not a success: the process ends with a failure status.
  return 1;
}

}  // namespace quorvane
