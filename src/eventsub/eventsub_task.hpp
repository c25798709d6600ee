#pragma once
// The ad-break supervisor of one bot session: EventSub sessions one after the other, and the ads-schedule
// poller beside them, until the session's stop signal is raised.

#include <boost/asio/awaitable.hpp>

#include <string>

#include "runtime/stop_flag.hpp"

namespace quorvane {

class AppHandle;

// Started detached by the bot session beside its chat task; nobody waits for it.
boost::asio::awaitable<void> run_eventsub_task(AppHandle& app, std::string client_id, std::string channel,
                                               StopWatcher stop);

}  // namespace quorvane
