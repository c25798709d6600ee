// The StreamElements preview and import.

#include <mutex>

#include "app/app_state.hpp"
#include "app/command_table.hpp"
#include "db/record_json.hpp"
#include "seimport/seimport.hpp"

namespace quorvane {

namespace {

// Takes no database lock: the parser gets only the path, and no connection.
Reply parse_streamelements_zip_command(CommandCall& call) {
  return json_or_error(parse_streamelements_zip(call.text("path")));
}

// Gets the archive's path again and nothing from the preview, so the import reads the file anew.
// The ids, like the collision choice, are passed on unchecked here; a failed import reaches the
// page as the error that json_or_error makes of the result.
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
  return json_or_error(run_streamelements_import(state.db.conn, path, selection));
}

}  // namespace

void register_import_commands(CommandTable& table) {
  table.at_once("parse_streamelements_zip", parse_streamelements_zip_command);
  table.at_once("import_streamelements", import_streamelements_command);
}

}  // namespace quorvane
