#pragma once
// The Helix calls that manage the EventSub subscription to a channel's ad breaks. Every request goes through
// a HelixSend, so the caller decides the deadline and the stop signal; none keeps anything between calls.

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "net/http_client.hpp"
#include "util/result.hpp"

namespace quorvane {

// Sends one request and answers the reply or the transport's (or the caller's deadline's) error text.
using HelixSend = std::function<boost::asio::awaitable<Result<HttpResponse>>(HttpRequest)>;

// Who asks: the application's client id and the streamer's access token, sent as "Client-Id" and
// "Authorization: Bearer ..." with every request. `subscriptions_url` is the Helix base followed by
// "/eventsub/subscriptions".
struct HelixCaller {
  std::string subscriptions_url;
  std::string client_id;
  std::string token;
  HelixSend send;
};

// A refused create: an existing subscription (its id as far as the reply told it; may be empty), or any other
// failure with its message.
struct SubscribeConflict {
  std::string id;
};
struct SubscribeOther {
  std::string message;
};
using SubscribeError = std::variant<SubscribeConflict, SubscribeOther>;

// "conflict id=" followed by the id, or the message.
std::string subscribe_error_text(const SubscribeError& error);

// The create request's body: type channel.ad_break.begin, version 1, the broadcaster condition and the
// WebSocket transport of this session.
std::string ad_break_subscription_body(std::string_view broadcaster_user_id, std::string_view session_id);

// POST /eventsub/subscriptions: none on success, else why not. 409 answers the conflicting id from the
// body's "id" or "/data/0/id".
boost::asio::awaitable<std::optional<SubscribeError>> create_ad_break_subscription(
    const HelixCaller& caller, std::string broadcaster_user_id, std::string session_id);

// DELETE /eventsub/subscriptions?id=...; nothing for an empty id. The answer is ignored.
boost::asio::awaitable<void> delete_eventsub_subscription(const HelixCaller& caller, std::string id);

// The session's subscribe step: create; on a conflict, delete the conflicting subscription and every other
// one of this broadcaster bound to another session, then create once more. Fails with the text to show.
boost::asio::awaitable<Status> subscribe_ad_breaks(const HelixCaller& caller, std::string broadcaster_user_id,
                                                   std::string session_id);

// "401 Unauthorized", "499 <unknown status code>": a status with its standard reason phrase.
std::string status_with_reason(int status);

// Every byte but ASCII letters, digits and "-._~" as %XX, for a value inside a query.
std::string percent_encode_query_value(std::string_view value);

}  // namespace quorvane
