#pragma once
// The ad-break code's calls to Twitch, each with a deadline and yielding to the bot session's stop signal:
// a call cut short answers an error text at once and its request finishes unseen. After a failure the caller
// checks the stop signal to tell a stop from a failure.

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <string>

#include "eventsub/streamer_ads_token.hpp"
#include "eventsub/subscription_calls.hpp"
#include "runtime/stop_flag.hpp"

namespace quorvane {

struct AppState;

// Helix requests through the application's HTTP clients (https only), each answered within
// kHelixDeadlineSecs of the ads clock.
HelixSend bounded_helix_send(std::shared_ptr<AppState> state, StopWatcher stop);

// get_streamer_ads_token within kTokenDeadlineSecs of the ads clock.
boost::asio::awaitable<Result<StreamerAdsToken>> bounded_streamer_ads_token(std::shared_ptr<AppState> state,
                                                                            std::string client_id,
                                                                            std::string channel,
                                                                            StopWatcher stop);

// The Helix base followed by "/eventsub/subscriptions".
std::string eventsub_subscriptions_url(const AppState& state);

}  // namespace quorvane
