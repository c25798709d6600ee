#pragma once
// The automations' cooldowns: per automation id, the whole UTC second from which a trigger may run it again.
// Kept in memory for the life of the process; runs on demand (the UI's test, the Stream Deck) neither consult
// nor stamp them.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace quorvane {

class AutomationCooldowns {
 public:
  // Any thread. True, and the automation stamped with now + cooldown_secs (held at the int64 limit), when it
  // is not cooling down at `now`; false otherwise. A cooldown of 0 or less never blocks a later run.
  bool try_start(std::string_view automation_id, std::int64_t cooldown_secs, std::int64_t now);

 private:
  std::mutex mutex_;
  std::map<std::string, std::int64_t, std::less<>> ready_at_;
};

}  // namespace quorvane
