// Backup export, preview and restore, and the StreamElements preview and import.

#include <chrono>
#include <mutex>

#include "app/app_state.hpp"
#include "app/command_table.hpp"
#include "backup/backup.hpp"
#include "db/record_json.hpp"
#include "seimport/seimport.hpp"

namespace quorvane {

namespace {

// Turns a typed result into the reply of a command: an error passes through unchanged, a value
// becomes the JSON text of its own to_json. A new result type needs such an overload before it can
// be used here.
template <class T>
Reply as_reply(Result<T> r) {
  if (!r.ok()) return std::move(r).take_error();
  return to_json(r.value());
}

// The export yields a status without a value, so as_reply does not fit: success is answered with
// the fixed null reply.
Reply export_backup_command(CommandCall& call) {
  AppState& state = call.state();
  const std::string path = call.text("path");
  auto status = export_backup(state.db, path, std::chrono::system_clock::now());
  if (!status) return std::move(status).take_error();
  return std::string(kNullReply);
}

Reply preview_backup_command(CommandCall& call) {
  return as_reply(preview_backup(call.text("path")));
}

// Every argument is read before restore_backup is called, so an argument that throws ends the call
// with the database untouched.
Reply restore_backup_command(CommandCall& call) {
  const std::string path = call.text("path");
  RestoreChoice choice;
  choice.commands = call.boolean("includeCommands");
  choice.timers = call.boolean("includeTimers");
  choice.giveaways = call.boolean("includeGiveaways");
  choice.automations = call.boolean("includeAutomations");
  choice.variables = call.boolean("includeVariables");
  choice.replace = call.boolean("replace");
  // Called without the database mutex held and given the whole state.db, unlike the import below,
  // which locks here and passes on just the connection.
  return as_reply(restore_backup(call.state().db, path, choice));
}

Reply parse_streamelements_zip_command(CommandCall& call) {
  return as_reply(parse_streamelements_zip(call.text("path")));
}

Reply import_streamelements_command(CommandCall& call) {
  const std::string path = call.text("path");
  SeSelection selection;
  selection.commandIds = call.text_list("commandIds");
  selection.timerIds = call.text_list("timerIds");
  selection.variableIds = call.text_list("variableIds");
  selection.automationIds = call.text_list("automationIds");
  selection.onCollision = call.text("onCollision");
  AppState& state = call.state();
  // Held for the whole import, the reading of the archive included.
  std::lock_guard lock(state.db.mutex);
  // The reply is built before the lock is released, since the guard is destroyed after the return
  // value.
  return as_reply(run_streamelements_import(state.db.conn, path, selection));
}

}  // namespace

// Registered as at_once, so each of these runs to its end inside dispatch_invoke, on the thread
// that called it.
void register_backup_commands(CommandTable& table) {
  table.at_once("export_backup", export_backup_command);
  table.at_once("preview_backup", preview_backup_command);
  table.at_once("restore_backup", restore_backup_command);
}

void register_import_commands(CommandTable& table) {
  table.at_once("parse_streamelements_zip", parse_streamelements_zip_command);
  table.at_once("import_streamelements", import_streamelements_command);
}

}  // namespace quorvane
