// The overlay's address as the page shows it.

#include "app/app_state.hpp"
#include "app/command_table.hpp"
#include "db/record_json.hpp"
#include "overlay/overlay_state.hpp"

namespace quorvane {

namespace {

Reply get_overlay_info_command(CommandCall& call) {
  const OverlayState& overlay = *call.state().overlay_state;
  // `running` tells whether the overlay server really listens (a port already taken leaves it false).
  return to_json(OverlayInfo{"http://127.0.0.1:" + std::to_string(overlay.port) + "/", overlay.port,
                             overlay.listening.load()});
}

}  // namespace

void register_overlay_commands(CommandTable& table) {
  table.at_once("get_overlay_info", get_overlay_info_command);
}

}  // namespace quorvane
