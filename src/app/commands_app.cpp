// The application's own rows: status, settings, disconnecting the bot, set-up completion, version and reset.

#include "app/app_handle.hpp"
#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/command_table.hpp"
#include "app/reset.hpp"
#include "app/version.hpp"
#include "db/record_json.hpp"
#include "db/settings_store.hpp"
#include "util/json_write.hpp"

namespace quorvane {

namespace {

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
  table.task("reset_app", reset_app_command);
}

}  // namespace quorvane
