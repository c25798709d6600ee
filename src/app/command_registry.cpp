// The one place that names every subsystem with commands: each registers the rows whose logic it owns, in a
// file of its own folder, and the table is built here once.

#include "app/command_table.hpp"

namespace quorvane {

void register_app_commands(CommandTable& table);         // src/app/commands_app.cpp
void register_record_commands(CommandTable& table);      // src/db/record_commands.cpp
void register_auth_commands(CommandTable& table);        // src/auth/auth_commands.cpp
void register_update_commands(CommandTable& table);      // src/updates/update_commands.cpp
void register_overlay_commands(CommandTable& table);     // src/overlay/overlay_commands.cpp
void register_backup_commands(CommandTable& table);      // src/backup/backup_commands.cpp
void register_import_commands(CommandTable& table);      // src/seimport/seimport_commands.cpp
void register_chat_commands(CommandTable& table);        // src/chat/commands_chat.cpp
void register_engine_commands(CommandTable& table);      // src/engine/engine_commands.cpp
void register_giveaway_commands(CommandTable& table);    // src/giveaway/giveaway_commands.cpp
void register_streamdeck_commands(CommandTable& table);  // src/streamdeck/streamdeck_commands.cpp
void register_media_commands(CommandTable& table);       // src/media/media_commands.cpp

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    register_app_commands(t);
    register_record_commands(t);
    register_auth_commands(t);
    register_update_commands(t);
    register_overlay_commands(t);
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
