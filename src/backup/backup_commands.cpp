// Backup export, preview and restore.

#include <chrono>

#include "app/app_state.hpp"
#include "app/command_table.hpp"
#include "backup/backup.hpp"
#include "db/record_json.hpp"

namespace quorvane {

namespace {

Reply export_backup_command(CommandCall& call) {
  AppState& state = call.state();
  const std::string path = call.text("path");
  // The clock is read before export_backup waits for the database lock, so the export time can be
  // slightly earlier than the moment the lists are loaded.
  return null_or_error(export_backup(state.db, path, std::chrono::system_clock::now()));
}

Reply preview_backup_command(CommandCall& call) {
  // Needs neither the database nor its lock, only the file.
  return json_or_error(preview_backup(call.text("path")));
}

Reply restore_backup_command(CommandCall& call) {
  const std::string path = call.text("path");
  RestoreChoice choice;
  // Each field is overwritten from the call, so the defaults of RestoreChoice play no part in this
  // command.
  choice.commands = call.boolean("includeCommands");
  choice.timers = call.boolean("includeTimers");
  choice.giveaways = call.boolean("includeGiveaways");
  choice.automations = call.boolean("includeAutomations");
  choice.variables = call.boolean("includeVariables");
  choice.replace = call.boolean("replace");
  return json_or_error(restore_backup(call.state().db, path, choice));
}

}  // namespace

void register_backup_commands(CommandTable& table) {
  table.at_once("export_backup", export_backup_command);
  table.at_once("preview_backup", preview_backup_command);
  table.at_once("restore_backup", restore_backup_command);
}

}  // namespace quorvane
