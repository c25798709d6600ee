#pragma once
// The token that may read the channel's ad breaks: the streamer's own account with channel:read:ads. The
// streamer-ads login's token when it works, else the bot's token when the bot signs in as the streamer.

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <string>

#include "util/result.hpp"

namespace quorvane {

struct AppState;

struct StreamerAdsToken {
  std::string access_token;
  std::string broadcaster_user_id;
};

// Fails with a text for the user; the texts that need the user's action name "channel:read:ads", "Authorize"
// or "streamer", which the supervisor reads as a reason to wait longer before trying again. Takes no lock of
// the state; renewals of the streamer token go through the token guard (one at a time, none stored after a
// sign-out).
boost::asio::awaitable<Result<StreamerAdsToken>> get_streamer_ads_token(std::shared_ptr<AppState> state,
                                                                        std::string client_id,
                                                                        std::string channel);

}  // namespace quorvane
