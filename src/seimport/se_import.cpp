// Storing the selected items of a StreamElements export under the chosen collision rule.

#include <algorithm>

#include "db/normalize.hpp"
#include "db/queries.hpp"
#include "seimport/seimport.hpp"
#include "util/uuid.hpp"

namespace quorvane {

namespace {

// Exact comparison. An empty list selects nothing, and an id that matches no item has no effect
// and raises no error.
bool id_selected(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The comparison is exact, so the caller passes a name that is already normalised. The pointer
// refers into `stored` and holds only while that vector is left unchanged.
const ChatCommand* find_command_by_name(const std::vector<ChatCommand>& stored, const std::string& name) {
  auto it = std::find_if(stored.begin(), stored.end(), [&](const ChatCommand& c) { return c.name == name; });
  return it == stored.end() ? nullptr : &*it;
}

const CustomVariable* find_variable_by_name(const std::vector<CustomVariable>& stored,
                                            const std::string& name) {
  auto it =
      std::find_if(stored.begin(), stored.end(), [&](const CustomVariable& v) { return v.name == name; });
  return it == stored.end() ? nullptr : &*it;
}

// Only chat automations count as present. One with the same trigger but another action type
// neither causes a skip nor gets overwritten.
const Automation* find_chat_automation_for_trigger(const std::vector<Automation>& stored,
                                                   const std::string& trigger) {
  auto it = std::find_if(stored.begin(), stored.end(), [&](const Automation& a) {
    return a.triggerType == trigger && a.actionType == "chat";
  });
  return it == stored.end() ? nullptr : &*it;
}

}  // namespace

// Takes a snapshot of the stored records, then handles commands, timers, variables and alerts in
// turn, each time reading the file, filtering by selection id, applying the collision rule where
// there is one and saving. The first error ends the run, so a malformed timers.json is noticed
// only after the commands have been stored.
Result<ImportResult> run_streamelements_import(sqlite::Connection& conn, ExportArchive& archive,
                                               const SeSelection& selection) {
  // Any other value leaves both flags false; a colliding item then gets a fresh id below.
  const bool skip = selection.onCollision == "skip";
  const bool overwrite = selection.onCollision == "overwrite";
  // What counts as present is what was stored when the import began; items written by this import are not.
  auto stored_commands = db_list_commands(conn);
  if (!stored_commands) return std::move(stored_commands).take_error();
  auto stored_variables = db_list_variables(conn);
  if (!stored_variables) return std::move(stored_variables).take_error();
  auto stored_automations = db_list_automations(conn);
  if (!stored_automations) return std::move(stored_automations).take_error();

  ImportResult result;

  auto commands = read_record_file<SeCommand>(archive);
  if (!commands) return std::move(commands).take_error();
  // An absent file becomes an empty list, so the loop does nothing. value_or returns a temporary
  // vector, which the range-for keeps alive until the loop ends.
  for (const SeCommand& c : commands->value_or(std::vector<SeCommand>{})) {
    // Comes before the collision check, so unselected items are not counted as skipped.
    if (!id_selected(selection.commandIds, se_command_id(c))) continue;
    // The normalised form serves both the lookup and the stored name; the selection id above uses
    // the command word as exported.
    std::string key = normalize_command_name(c.command);
    const ChatCommand* present = find_command_by_name(*stored_commands, key);
    if (present != nullptr && skip) {
      ++result.skipped;
      continue;
    }
    ChatCommand cmd;
    // Reusing the stored id is what directs the upsert at the existing record. A new UUID is drawn
    // both when nothing is present and when the rule is neither "skip" nor "overwrite".
    cmd.id = present != nullptr && overwrite ? present->id : new_uuid_v4();
    cmd.name = std::move(key);
    cmd.response = convert_placeholders(c.reply);
    cmd.enabled = c.enabled;
    cmd.permission = permission_for_access_level(c.accessLevel);
    // Values below 1, including the 0 of a missing key, fall back to 5 seconds here and 15 for the
    // user cooldown. An export with only "user": 30 is stored as global 5, user 30.
    cmd.globalCooldown = c.cooldown.global >= 1 ? c.cooldown.global : 5;
    cmd.userCooldown = c.cooldown.user >= 1 ? c.cooldown.user : 15;
    if (auto saved = db_upsert_command(conn, std::move(cmd)); !saved) return std::move(saved).take_error();
    ++result.importedCommands;
  }

  auto timers = read_record_file<SeTimer>(archive);
  if (!timers) return std::move(timers).take_error();
  for (const SeTimer& t : timers->value_or(std::vector<SeTimer>{})) {
    if (!id_selected(selection.timerIds, timer_preview_id(t))) continue;
    const std::int64_t interval = timer_interval(t);
    ChatTimer timer;
    // Timers have no collision check: each selected one gets a new id whatever onCollision says,
    // so importing the same export twice submits it under two ids.
    timer.id = new_uuid_v4();
    timer.name = t.name.empty() ? "Imported " + std::to_string(interval) : t.name;
    timer.message = timer_message_text(t);
    timer.intervalMins = interval;
    timer.minChatLines = t.chatLines;
    timer.enabled = t.enabled;
    // True only when the online schedule is enabled and the offline one is not. With both enabled,
    // or neither, the timer is not limited to live time.
    timer.liveOnly = t.online.enabled && !t.offline.enabled;
    if (auto saved = db_upsert_timer(conn, std::move(timer)); !saved) return std::move(saved).take_error();
    ++result.importedTimers;
  }

  auto variables = read_record_file<SeVariable>(archive);
  if (!variables) return std::move(variables).take_error();
  for (const SeVariable& v : variables->value_or(std::vector<SeVariable>{})) {
    if (!id_selected(selection.variableIds, se_variable_id(v))) continue;
    std::string name = normalize_variable_name(v.name);
    // The preview drops such names too. They are not counted as skipped, which is kept for
    // collisions.
    if (name.empty()) continue;
    const CustomVariable* present = find_variable_by_name(*stored_variables, name);
    if (present != nullptr && skip) {
      ++result.skipped;
      continue;
    }
    // Braced initialisers are evaluated left to right, and the lookup by `name` is already done,
    // so moving it here is fine.
    CustomVariable var{present != nullptr && overwrite ? present->id : new_uuid_v4(), std::move(name),
                       v.value};
    if (auto saved = db_upsert_variable(conn, std::move(var)); !saved) return std::move(saved).take_error();
    ++result.importedVariables;
  }

  // The alerts are collected again from the archive rather than taken from the preview, so the
  // selection works only if the same archive yields the same ids both times.
  auto alerts = collect_alert_automations(archive);
  if (!alerts) return std::move(alerts).take_error();
  for (SePreviewAutomation& a : *alerts) {
    if (!id_selected(selection.automationIds, a.id)) continue;
    // Needs a.triggerType intact, so it has to stay ahead of the moves below.
    const Automation* present = find_chat_automation_for_trigger(*stored_automations, a.triggerType);
    if (present != nullptr && skip) {
      ++result.skipped;
      continue;
    }
    // The action type "chat" is the one find_chat_automation_for_trigger looks for, so a later
    // import finds this record as present.
    Automation automation{present != nullptr && overwrite ? present->id : new_uuid_v4(),
                          std::move(a.name),
                          std::move(a.triggerType),
                          "chat",
                          std::move(a.actionPayload),
                          a.enabled,
                          0};
    if (auto saved = db_upsert_automation(conn, std::move(automation)); !saved)
      return std::move(saved).take_error();
    ++result.importedAutomations;
  }
  return result;
}

Result<ImportResult> run_streamelements_import(sqlite::Connection& conn, const std::filesystem::path& path,
                                               const SeSelection& selection) {
  // One opening serves every file: the archive is only read, and each file is looked up again by name.
  auto archive = open_export(path);
  // An archive that cannot be opened ends the call before the database is touched.
  if (!archive) return std::move(archive).take_error();
  return run_streamelements_import(conn, *archive, selection);
}

}  // namespace quorvane
