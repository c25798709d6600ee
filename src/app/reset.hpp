#pragma once

#include "util/result.hpp"

namespace quorvane {

struct AppState;
class AppHandle;

// Erases everything configured on this computer and returns to the first-run state. Only the emptying of the
// tables can fail; what came before it stays done.
Status reset_app(AppState& state, AppHandle& app);

}  // namespace quorvane
