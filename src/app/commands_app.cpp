// Status, settings, set-up completion, version, overlay address, update check and reset.

#include "app/app_handle.hpp"
#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/command_table.hpp"
#include "app/reset.hpp"
#include "app/version.hpp"
#include "db/record_json.hpp"
#include "db/settings_store.hpp"
#include "updates/update_check.hpp"
#include "updates/update_check_async.hpp"
#include "util/json_write.hpp"

namespace quorvane {

namespace {

Reply null_or_error(Status s) {
  if (!s.ok()) return std::move(s).take_error();
  return std::string(kNullReply);
}

Reply get_status_command(CommandCall& call) {
  return status_to_json(get_status(call.state()));
}

// The credential store is asked over D-Bus: this runs on the runtime so that the window never waits on it.
boost::asio::awaitable<Reply> get_settings_command(CommandCall& call) {
  AppState& state = call.state();
  static MemoryCredentialStore no_store;  // a build without a credential store reports no ads token
  CredentialStore& store = state.services.credentials ? *state.services.credentials : no_store;
  auto settings = get_settings(state.db, store);
  if (!settings.ok()) co_return std::move(settings).take_error();
  co_return to_json(*settings);
}

Reply save_settings_command(CommandCall& call) {
  AppState& state = call.state();
  AppSettings settings = call.record("settings", read_app_settings);
  return null_or_error(save_settings(state.db, *state.control_state, settings));
}

Reply disconnect_bot_command(CommandCall& call) {
  AppState& state = call.state();
  disconnect_bot(state, call.app());
  return std::string(kNullReply);
}

Reply complete_setup_command(CommandCall& call) {
  AppState& state = call.state();
  std::lock_guard lock(state.db.mutex);
  return null_or_error(set_setting(state.db.conn, settings_key::setup_complete, "1"));
}

Reply get_app_version_command(CommandCall&) {
  return json::write_compact(json::Value(std::string(kAppVersion)));
}

Reply get_overlay_info_command(CommandCall& call) {
  const OverlayState& overlay = *call.state().overlay_state;
  // `running` tells whether the overlay server really listens (a port already taken leaves it false).
  return to_json(OverlayInfo{"http://127.0.0.1:" + std::to_string(overlay.port) + "/", overlay.port,
                             overlay.listening.load()});
}

boost::asio::awaitable<Reply> check_for_update_command(CommandCall& call) {
  AppState& state = call.state();
  std::unique_ptr<HttpClient> http = state.services.new_http_client();
  auto info = co_await check_for_update_async(state.db, *http, state.services.update_endpoints,
                                              std::chrono::system_clock::now());
  if (!info.ok()) co_return std::move(info).take_error();
  co_return update_info_to_json(*info);
}

Reply dismiss_update_command(CommandCall& call) {
  AppState& state = call.state();
  return null_or_error(dismiss_update(state.db, call.text("version")));
}

// On the runtime: deleting the stored tokens talks to the credential store, which may ask to be unlocked.
boost::asio::awaitable<Reply> reset_app_command(CommandCall& call) {
  AppState& state = call.state();
  co_return null_or_error(reset_app(state, call.app()));
}

}  // namespace

void register_app_commands(CommandTable& table) {
  table.at_once("get_status", get_status_command);
  table.task("get_settings", get_settings_command);
  table.at_once("save_settings", save_settings_command);
  table.at_once("disconnect_bot", disconnect_bot_command);
  table.at_once("complete_setup", complete_setup_command);
  table.at_once("get_app_version", get_app_version_command);
  table.at_once("get_overlay_info", get_overlay_info_command);
  table.task("check_for_update", check_for_update_command);
  table.at_once("dismiss_update", dismiss_update_command);
  table.task("reset_app", reset_app_command);
}

}  // namespace quorvane
