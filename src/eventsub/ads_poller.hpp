#pragma once
// The ads-schedule poller: the fallback source of ad starts. Every 15 seconds it asks Helix for the time of
// the channel's last ad break and fires an ad start when that time changes while EventSub is not listening.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "eventsub/ad_triggers.hpp"
#include "net/http_client.hpp"
#include "runtime/stop_flag.hpp"

namespace quorvane {

class AppHandle;

// What one answer of GET /helix/channels/ads says: the last ad's time (none: no ad yet) and the duration.
struct AdsScheduleAnswer {
  std::optional<std::string> last_ad_at;
  std::uint64_t duration_secs = 60;  // 0 becomes 1; missing or unreadable: 60
};

// None when the answer is no usable schedule: a status outside 2xx, a body that is not JSON, no `data`
// array with a first element, or no `last_ad_at` in it.
std::optional<AdsScheduleAnswer> read_ads_schedule(const HttpResponse& reply);

// The poller's memory across polls.
struct AdsPollerMemory {
  std::optional<std::string> last_ad_at_seen;
  bool primed = false;
};

// Takes one answer into the memory; true when it reports a new ad start to fire (never while EventSub is
// listening, and never on the first answer, which only sets the baseline).
bool take_ads_answer(AdsPollerMemory& memory, const AdsScheduleAnswer& answer, bool eventsub_listening);

// Started detached by the supervisor; ends once the stop signal is raised (or dropped). Every failure is
// silent.
boost::asio::awaitable<void> poll_ads_schedule(AppHandle& app, std::string client_id, std::string channel,
                                               StopWatcher stop, std::shared_ptr<AdTriggerState> cells);

}  // namespace quorvane
