#pragma once
// One connection to Twitch's EventSub WebSocket service for the supervisor: the streamer's token, the
// welcome, the ad-break subscription, the keepalive, a requested reconnect, revocation, and every ad-break
// notification handed to the triggers. It never retries anything itself.

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <string>

#include "eventsub/ad_triggers.hpp"
#include "runtime/stop_flag.hpp"
#include "util/result.hpp"

namespace quorvane {

class AppHandle;

// Success: the session stopped because the stop signal was raised (or dropped). Failure: the short text the
// supervisor reports before its back-off.
boost::asio::awaitable<Status> run_eventsub_session(std::string client_id, std::string channel,
                                                    std::string endpoint_url, AppHandle& app,
                                                    StopWatcher stop, std::shared_ptr<AdTriggerState> cells);

}  // namespace quorvane
