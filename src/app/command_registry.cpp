// Every subsystem that owns command logic registers its rows here, once.

#include "app/command_table.hpp"

namespace quorvane {

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    register_app_commands(t);
    register_record_commands(t);
    register_auth_commands(t);
    register_backup_commands(t);
    register_import_commands(t);
    register_chat_commands(t);
    register_engine_commands(t);
    register_giveaway_commands(t);
    register_streamdeck_commands(t);
    register_media_commands(t);
    return t;
  }();
  return table;
}

}  // namespace quorvane
