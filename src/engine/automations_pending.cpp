// Placeholder until automations are built: triggers run nothing yet.
#include "engine/automations.hpp"

namespace quorvane {

void run_event_automations(AppHandle&, std::string_view, std::string_view) {}

Status run_automation_by_id(AppHandle&, std::string_view) { return fail("Automation not found"); }

Status run_command_by_id(AppHandle&, std::string_view) { return fail("Command not found"); }

}  // namespace quorvane
