/*
 * Lists, saves and deletes rows of the automations and variables tables. Listing turns rows into
 * records by column position; saving inserts a row or overwrites the one with the same id, then
 * hands back the record with its id filled in. No lock is taken here: the functions work on the
 * connection they are given, so locking is left to the caller.
 */
#include "db/normalize.hpp"
#include "db/queries.hpp"
#include "db/query_support.hpp"
#include "util/uuid.hpp"

namespace quorvane {

using detail::execute;
using detail::query_rows;

// NOCASE folds ASCII letters only: "apple" sorts before "Banana", while "É" and "é" still count as
// different.
Result<std::vector<Automation>> db_list_automations(sqlite::Connection& conn) {
  return query_rows<Automation>(
      conn,
      "SELECT id, name, trigger_type, action_type, action_payload, enabled, cooldown_secs "
      "FROM automations ORDER BY name COLLATE NOCASE",
      [](sqlite::RowReader& r) {
        // The numbers are positions in the SELECT list above, so a column added or moved there
        // must be renumbered here too.
        Automation a;
        a.id = r.text(0);
        a.name = r.text(1);
        a.triggerType = r.text(2);
        a.actionType = r.text(3);
        a.actionPayload = r.text(4);
        a.enabled = r.flag(5);
        a.cooldownSecs = r.integer(6);
        return a;
      });
}

Result<Automation> db_upsert_automation(sqlite::Connection& conn, Automation automation) {
  // A second name for the parameter, not a copy: an id made on the next line is therefore also in
  // the record returned at the end.
  Automation& a = automation;
  if (a.id.empty()) a.id = new_uuid_v4();
  auto status =
      execute(conn,
              "INSERT INTO automations (id, name, trigger_type, action_type, action_payload, enabled, "
              "cooldown_secs) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
              "ON CONFLICT(id) DO UPDATE SET name = excluded.name, trigger_type = excluded.trigger_type, "
              "action_type = excluded.action_type, action_payload = excluded.action_payload, "
              "enabled = excluded.enabled, cooldown_secs = excluded.cooldown_secs",
              a.id, a.name, a.triggerType, a.actionType, a.actionPayload, a.enabled, a.cooldownSecs);
  if (!status) return std::move(status).take_error();
  return automation;
}

Status db_delete_automation(sqlite::Connection& conn, std::string_view id) {
  return execute(conn, "DELETE FROM automations WHERE id = ?1", id);
}

Result<std::vector<CustomVariable>> db_list_variables(sqlite::Connection& conn) {
  return query_rows<CustomVariable>(
      conn, "SELECT id, name, value FROM variables ORDER BY name COLLATE NOCASE", [](sqlite::RowReader& r) {
        CustomVariable v;
        v.id = r.text(0);
        v.name = r.text(1);
        v.value = r.text(2);
        return v;
      });
}

Result<CustomVariable> db_upsert_variable(sqlite::Connection& conn, CustomVariable var) {
  // The emptiness check comes after normalization, so a name that normalizes to nothing is refused
  // before any statement runs.
  var.name = normalize_variable_name(var.name);
  if (var.name.empty()) return fail("Variable name is required");
  if (var.id.empty()) var.id = new_uuid_v4();
  auto status = execute(conn,
                        "INSERT INTO variables (id, name, value) VALUES (?1, ?2, ?3) "
                        "ON CONFLICT(id) DO UPDATE SET name = excluded.name, value = excluded.value",
                        var.id, var.name, var.value);
  if (!status) return std::move(status).take_error();
  return var;
}

Status db_delete_variable(sqlite::Connection& conn, std::string_view id) {
  return execute(conn, "DELETE FROM variables WHERE id = ?1", id);
}

}  // namespace quorvane
