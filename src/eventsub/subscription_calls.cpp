/*
 * Creates the ad-break subscription and clears older ones that stand in its way.
 * `subscribe_ad_breaks` is the way in: it creates, and on a conflict deletes the named
 * subscription, then the listed stale ones, and creates once more. The clean-up steps report no
 * errors; the second create decides the outcome. Requests pass through `with_auth` and then the
 * caller's `send`.
 */
#include "eventsub/subscription_calls.hpp"

#include <boost/beast/http/status.hpp>

#include <nlohmann/json.hpp>

#include "util/json_write.hpp"

namespace quorvane {

namespace asio = boost::asio;

namespace {

// Naming the scope here also makes the supervisor choose its longer back-off when this text ends
// up in the failure.
constexpr const char* kAuthHint =
    " Needs channel:read:ads from the broadcaster account \u2014 reconnect Twitch (or Authorize streamer for "
    "ads) in Settings.";

HttpRequest with_auth(HttpRequest request, const HelixCaller& caller) {
  request.header("Client-Id", caller.client_id);
  request.header("Authorization", "Bearer " + caller.token);
  return request;
}

// Answers an empty string when the path is missing or holds something other than a string, so
// callers can compare without checking the shape of the JSON first.
std::string text_at(const nlohmann::json& value, const char* pointer) {
  const nlohmann::json::json_pointer p(pointer);
  if (!value.contains(p)) return "";
  const nlohmann::json& found = value.at(p);
  return found.is_string() ? found.get<std::string>() : "";
}

// A top-level "id" wins over the first entry of "data": {"data":[{"id":"x1"}]} gives "x1".
// Unreadable JSON or a body with neither gives an empty id, for which the later delete does
// nothing.
std::string conflict_id(const std::string& body) {
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return "";
  if (parsed.is_object()) {
    auto id = parsed.find("id");
    if (id != parsed.end() && id->is_string()) return id->get<std::string>();
  }
  return text_at(parsed, "/data/0/id");
}

// The ids of this broadcaster's subscriptions bound to another session, from the first page of the list.
asio::awaitable<std::vector<std::string>> stale_subscriptions(const HelixCaller& caller,
                                                              const std::string& broadcaster_user_id,
                                                              const std::string& session_id) {
  std::vector<std::string> stale;
  auto listed = co_await caller.send(with_auth(HttpRequest::get(caller.subscriptions_url), caller));
  // A failed listing counts as nothing to clear, and the second create is still tried.
  if (!listed.ok() || !listed->success()) co_return stale;
  nlohmann::json body = nlohmann::json::parse(listed->body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) co_return stale;
  auto data = body.find("data");
  if (data == body.end() || !data->is_array()) co_return stale;
  for (const nlohmann::json& sub : *data) {
    if (text_at(sub, "/condition/broadcaster_user_id") != broadcaster_user_id) continue;
    // The current session's own subscriptions are left alone.
    if (text_at(sub, "/transport/session_id") == session_id) continue;
    if (!sub.is_object()) continue;
    auto id = sub.find("id");
    if (id != sub.end() && id->is_string()) stale.push_back(id->get<std::string>());
  }
  co_return stale;
}

}  // namespace

std::string subscribe_error_text(const SubscribeError& error) {
  if (const auto* conflict = std::get_if<SubscribeConflict>(&error)) return "conflict id=" + conflict->id;
  // The variant has just two alternatives, so with the conflict ruled out this cannot throw.
  return std::get<SubscribeOther>(error).message;
}

std::string ad_break_subscription_body(std::string_view broadcaster_user_id, std::string_view session_id) {
  json::Value condition = json::Value::object();
  condition["broadcaster_user_id"] = std::string(broadcaster_user_id);
  json::Value transport = json::Value::object();
  transport["method"] = "websocket";
  transport["session_id"] = std::string(session_id);
  json::Value body = json::Value::object();
  body["type"] = "channel.ad_break.begin";
  body["version"] = "1";
  body["condition"] = std::move(condition);
  body["transport"] = std::move(transport);
  return json::write_compact(body);
}

std::string status_with_reason(int status) {
  namespace http = boost::beast::http;
  const std::string_view reason = http::obsolete_reason(static_cast<http::status>(status));
  // Beast answers a placeholder for codes it does not know, which is replaced here so that the
  // text keeps one fixed form.
  const bool known = reason != "<unknown-status>" &&
                     http::int_to_status(static_cast<unsigned>(status)) != http::status::unknown;
  return std::to_string(status) + " " + (known ? std::string(reason) : std::string("<unknown status code>"));
}

std::string percent_encode_query_value(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Read as unsigned, so bytes from 0x80 up give a valid index into `kHex`. A space (0x20) becomes
  // "%20", and the two bytes C3 A9 become "%C3%A9".
  for (unsigned char c : value) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

asio::awaitable<std::optional<SubscribeError>> create_ad_break_subscription(const HelixCaller& caller,
                                                                            std::string broadcaster_user_id,
                                                                            std::string session_id) {
  HttpRequest request = HttpRequest::post_json(caller.subscriptions_url,
                                               ad_break_subscription_body(broadcaster_user_id, session_id));
  auto reply = co_await caller.send(with_auth(std::move(request), caller));
  if (!reply.ok()) co_return SubscribeOther{reply.error()};
  if (reply->success()) co_return std::nullopt;
  // Kept apart from other failures because the caller can clear a conflict and try again.
  if (reply->status == 409) co_return SubscribeConflict{conflict_id(reply->body)};
  // The status and the raw body both go into the message, for example "403 Forbidden: " and the
  // body; `subscribe_ad_breaks` searches this text to decide on its hint.
  co_return SubscribeOther{status_with_reason(reply->status) + ": " + reply->body};
}

asio::awaitable<void> delete_eventsub_subscription(const HelixCaller& caller, std::string id) {
  if (id.empty()) co_return;
  // The id comes from Twitch's answer; encoded, it can only ever name one subscription.
  HttpRequest request = HttpRequest::del(caller.subscriptions_url + "?id=" + percent_encode_query_value(id));
  auto ignored = co_await caller.send(with_auth(std::move(request), caller));
  (void)ignored;
}

asio::awaitable<Status> subscribe_ad_breaks(const HelixCaller& caller, std::string broadcaster_user_id,
                                            std::string session_id) {
  auto first = co_await create_ad_break_subscription(caller, broadcaster_user_id, session_id);
  if (!first) co_return Status{};
  if (const auto* other = std::get_if<SubscribeOther>(&*first)) {
    const std::string& e = other->message;
    // Matches anywhere in the message, letter case included, so the body can bring in the hint as
    // well as the status.
    const bool hint = e.find("authorization") != std::string::npos || e.find("403") != std::string::npos;
    co_return fail("Could not subscribe to ad breaks." + std::string(hint ? kAuthHint : "") + " (" + e + ")");
  }

  // The id may be empty when the reply did not give one; the listing that follows can still find
  // the subscription.
  co_await delete_eventsub_subscription(caller, std::get<SubscribeConflict>(*first).id);
  std::vector<std::string> stale = co_await stale_subscriptions(caller, broadcaster_user_id, session_id);
  for (std::string& id : stale) co_await delete_eventsub_subscription(caller, std::move(id));

  // Tried just once more, so a conflict that persists ends as a failure with "conflict id=" in its
  // text and does not loop.
  auto second = co_await create_ad_break_subscription(caller, broadcaster_user_id, session_id);
  if (!second) co_return Status{};
  co_return fail("Could not subscribe to ad breaks after clearing conflict: " +
                 subscribe_error_text(*second));
}

}  // namespace quorvane
