// The settings page's Stream Deck commands.

#include "app/app_state.hpp"
#include "app/command_table.hpp"
#include "db/record_json.hpp"
#include "streamdeck/plugin_install.hpp"

namespace quorvane {

namespace {

Reply status_reply(Result<StreamDeckStatus> status) {
  if (!status) return std::move(status).take_error();
  return streamdeck_status_to_json(*status);
}

Reply get_streamdeck_status_command(CommandCall& call) {
  return streamdeck_status_to_json(get_streamdeck_status(call.state()));
}

Reply set_streamdeck_control_command(CommandCall& call) {
  const bool enabled = call.boolean("enabled");
  return status_reply(set_streamdeck_control(call.state(), enabled));
}

// Copies a folder of files: on the runtime, so the window's thread does not wait on the disk.
boost::asio::awaitable<Reply> install_streamdeck_plugin_command(CommandCall& call) {
  AppState& state = call.state();
  co_return status_reply(install_streamdeck_plugin(call.app(), state));
}

}  // namespace

void register_streamdeck_commands(CommandTable& table) {
  table.at_once("get_streamdeck_status", get_streamdeck_status_command);
  table.at_once("set_streamdeck_control", set_streamdeck_control_command);
  table.task("install_streamdeck_plugin", install_streamdeck_plugin_command);
}

}  // namespace quorvane
