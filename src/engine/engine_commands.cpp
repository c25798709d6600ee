// The page's engine commands.

#include "app/command_table.hpp"
#include "engine/automations.hpp"

namespace quorvane {

// The test performs the automation's real action; a missing or disabled automation reaches the
// page as an error.
void register_engine_commands(CommandTable& table) {
  table.at_once("test_automation", [](CommandCall& call) -> Reply {
    Status s = run_automation_by_id(call.app(), call.text("id"));
    if (!s.ok()) return std::move(s).take_error();
    return std::string(kNullReply);
  });
}

}  // namespace quorvane
