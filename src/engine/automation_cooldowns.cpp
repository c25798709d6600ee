/*
 * Decides whether a triggered automation may run, testing and stamping under one lock so that two
 * threads cannot both start it.
 */
#include "engine/automation_cooldowns.hpp"

#include "engine/engine_seams.hpp"

namespace quorvane {

bool AutomationCooldowns::try_start(std::string_view automation_id, std::int64_t cooldown_secs,
                                    std::int64_t now) {
  std::lock_guard lock(mutex_);
  auto it = ready_at_.find(automation_id);
  // With a stamp of 130, a run at 129 is refused and one at 130 passes.
  if (it != ready_at_.end() && now < it->second) return false;
  std::int64_t ready = saturating_add(now, cooldown_secs);
  if (it != ready_at_.end())
    it->second = ready;
  else
    ready_at_.emplace(std::string(automation_id), ready);
  return true;
}

}  // namespace quorvane
