#include "eventsub/eventsub_task.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <iostream>

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "eventsub/ad_triggers.hpp"
#include "eventsub/ads_poller.hpp"
#include "eventsub/eventsub_session.hpp"
#include "eventsub/eventsub_timing.hpp"
#include "runtime/runtime.hpp"

namespace quorvane {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

asio::awaitable<void> run_eventsub_task(AppHandle& app, std::string client_id, std::string channel,
                                        StopWatcher stop) {
  std::shared_ptr<AppState> state = app.state();
  if (!state) co_return;
  const AdsClock clock = state->services.ads_clock;
  const std::string endpoint = state->services.eventsub.url;

  auto cells = std::make_shared<AdTriggerState>();
  // One poller per bot session, however many EventSub sessions come and go; it ends with the stop signal.
  app.runtime().spawn(poll_ads_schedule(app, client_id, channel, stop, cells));

  // A dropped stop signal counts as raised: a newer bot session that replaced this one's signal ends this
  // task instead of leaving two supervisors firing the same ad breaks.
  asio::steady_timer backoff(co_await asio::this_coro::executor);
  while (!stop.is_raised()) {
    set_ads_status(app, false, std::nullopt);
    Status ended = co_await run_eventsub_session(client_id, channel, endpoint, app, stop, cells);
    if (ended.ok()) break;

    const std::string& e = ended.error();
    std::cerr << "EventSub: " << e << std::endl;
    cells->eventsub_listening.store(false);
    set_ads_status(app, false, e);
    backoff.expires_after(clock.span(eventsub_backoff_secs(e)));
    co_await (backoff.async_wait(asio::as_tuple(asio::use_awaitable)) || stop.wait_raised());
  }

  cells->eventsub_listening.store(false);
  set_ads_status(app, false, std::nullopt);
  // Every ad end still waiting on this bot session finds its number outdated and runs nothing.
  cells->ad_generation.fetch_add(1);
}

}  // namespace quorvane
