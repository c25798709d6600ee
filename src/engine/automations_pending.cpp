// Placeholder until automations are built: triggers run nothing yet.
#include "engine/automations.hpp"

namespace quorvane {

void run_event_automations(AppHandle&, std::string_view, std::string_view) {}

}  // namespace quorvane
