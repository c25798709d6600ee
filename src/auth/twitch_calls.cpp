/*
 * Makes the HTTP calls to Twitch's OAuth and Helix endpoints and turns their replies into records
 * or error texts. A small builder shapes each request, send_https refuses a URL without TLS, and
 * the reply is then judged in a fixed order: transport failure, status, unreadable body, and last
 * the JSON. The device-token poll differs, since it needs the body of a failure reply to tell
 * waiting from refusal. Nothing is kept between calls; the endpoints, the client factory and the
 * sleep hook come from Services.
 */
#include "auth/twitch_calls.hpp"

#include <memory>

#include "net/http_async.hpp"
#include "runtime/runtime.hpp"

namespace quorvane {

namespace asio = boost::asio;

namespace {

constexpr const char* kNotHttps = "Twitch requests must use HTTPS.";

// A factory set in Services replaces the curl client. The caller owns the client and must keep it
// until its request has been answered, because send_https takes it by reference.
std::unique_ptr<HttpClient> new_client(const Services& services) {
  if (services.new_http_client) return services.new_http_client();
  return std::make_unique<CurlHttpClient>();
}

// Tokens and client ids are sent only over TLS, whose peer the client always verifies.
asio::awaitable<Result<HttpResponse>> send_https(HttpClient& client, HttpRequest request) {
  if (request.url.rfind("https://", 0) != 0) co_return fail(kNotHttps);
  co_return co_await async_send(client, std::move(request));
}

asio::awaitable<void> wait_seconds(const Services& services, std::uint64_t seconds) {
  std::chrono::seconds duration(static_cast<std::chrono::seconds::rep>(seconds));
  // The hook, when set, replaces the real timer, so the poll's pace can be controlled from
  // outside.
  if (services.poll_sleep) {
    co_await services.poll_sleep(duration);
  } else {
    co_await sleep_for(duration);
  }
}

// OAuth takes scopes as one space-separated text: "a" and "b" become "a b", and an empty list
// becomes "".
std::string join_scopes(const std::vector<std::string>& scopes) {
  std::string joined;
  for (std::size_t i = 0; i < scopes.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += scopes[i];
  }
  return joined;
}

// A success body read as a record; the HTTP client's decoding text when it does not match.
template <class R>
Result<R> decode(const Result<R>& read) {
  if (!read.ok()) return fail(kBodyDecodingError);
  return read.value();
}

HttpRequest device_code_request(const TwitchEndpoints& endpoints, std::string client_id,
                                const std::vector<std::string>& scopes) {
  return HttpRequest::post_form(endpoints.oauth_base + "/oauth2/device",
                                {{"client_id", std::move(client_id)}, {"scopes", join_scopes(scopes)}});
}

// Takes the id and the code by reference and copies them, because the poll sends the same pair
// again in each round.
HttpRequest device_token_request(const TwitchEndpoints& endpoints, const std::string& client_id,
                                 const std::string& device_code) {
  return HttpRequest::post_form(endpoints.oauth_base + "/oauth2/token",
                                {{"client_id", client_id},
                                 {"device_code", device_code},
                                 {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}});
}

// Replies of the calls whose failure status alone decides, so that such a body is never read.
HttpRequest status_decides(HttpRequest request) {
  // Not for the two device-code calls: they use the failure body, one for its error text and the
  // other to decide whether to go on polling.
  request.max_failure_body_bytes = 0;
  return request;
}

HttpRequest validate_request(const TwitchEndpoints& endpoints, const std::string& access_token) {
  return status_decides(HttpRequest::get(endpoints.oauth_base + "/oauth2/validate")
                            .header("Authorization", "OAuth " + access_token));
}

HttpRequest refresh_request(const TwitchEndpoints& endpoints, std::string client_id,
                            std::string refresh_token) {
  return status_decides(HttpRequest::post_form(endpoints.oauth_base + "/oauth2/token",
                                               {{"client_id", std::move(client_id)},
                                                {"grant_type", "refresh_token"},
                                                {"refresh_token", std::move(refresh_token)}}));
}

HttpRequest users_request(const TwitchEndpoints& endpoints, std::string client_id,
                          const std::string& access_token) {
  return status_decides(HttpRequest::get(endpoints.helix_base + "/users")
                            .header("Client-Id", std::move(client_id))
                            .header("Authorization", "Bearer " + access_token));
}

}  // namespace

asio::awaitable<Result<HttpResponse>> send_to_twitch(const Services& services, HttpRequest request) {
  // Held in a local so that the client outlives the co_await below.
  std::unique_ptr<HttpClient> client = new_client(services);
  co_return co_await send_https(*client, std::move(request));
}

asio::awaitable<Result<DeviceStart>> request_device_code(const Services& services, std::string client_id,
                                                         std::vector<std::string> scopes) {
  auto reply = co_await send_to_twitch(
      services, device_code_request(services.twitch_endpoints, std::move(client_id), scopes));
  if (!reply.ok()) co_return std::move(reply).take_error();
  // A failure body that cannot be read counts as the empty text.
  if (!reply->success())
    co_return fail("Device code request failed: " + (reply->body_error ? std::string() : reply->body));
  // Reached only with a success status, where an unreadable body leaves no record to return; a
  // failure status has already answered above.
  if (reply->body_error) co_return fail(*reply->body_error);
  co_return decode(device_start_from_text(reply->body));
}

asio::awaitable<Result<TokenResponse>> poll_device_token(const Services& services, std::string client_id,
                                                         std::string device_code, std::uint64_t interval) {
  // A zero interval would send requests back to back. The caller here passes at least 1 already,
  // but this function does not rely on it.
  if (interval == 0) interval = 1;
  // One client serves all rounds of the poll, unlike the single calls, which create one each.
  std::unique_ptr<HttpClient> client = new_client(services);
  for (;;) {
    // The wait comes before the first request too, as the user needs time to enter the code: with
    // an interval of 5 the first request goes out after about 5 seconds.
    co_await wait_seconds(services, interval);
    auto reply =
        co_await send_https(*client, device_token_request(services.twitch_endpoints, client_id, device_code));
    // A transport failure ends the whole login; only the two replies tested below keep the loop
    // going.
    if (!reply.ok()) co_return std::move(reply).take_error();
    // The body is read whatever the status; one that cannot be read ends the poll with the client's text.
    if (reply->body_error) co_return fail(*reply->body_error);
    const std::string& body = reply->body;
    // The parser's own error text is passed on here, whereas the other calls replace it through
    // decode.
    if (reply->success()) co_return token_response_from_text(body);
    // Twitch reports a code not yet approved with a failure status, so the text of the body has to
    // be searched before the status can count as a refusal.
    if (body.find("authorization_pending") != std::string::npos) continue;
    if (body.find("slow_down") != std::string::npos) {
      // The device-code standard asks for 5 more seconds on each slow_down, kept for the rest of
      // the poll: an interval of 5 becomes 10, and 15 after a second one.
      interval += 5;
      continue;
    }
    co_return fail("Authorization failed: " + body);
  }
}

asio::awaitable<Result<Validate>> validate_token(const Services& services, std::string access_token) {
  auto reply = co_await send_to_twitch(services, validate_request(services.twitch_endpoints, access_token));
  if (!reply.ok()) co_return std::move(reply).take_error();
  if (!reply->success()) co_return fail("Twitch session invalid.");
  if (reply->body_error) co_return fail(*reply->body_error);
  co_return decode(validate_from_text(reply->body));
}

asio::awaitable<Result<TokenResponse>> refresh_access_token(const Services& services, std::string client_id,
                                                            std::string refresh_token) {
  auto reply = co_await send_to_twitch(
      services, refresh_request(services.twitch_endpoints, std::move(client_id), std::move(refresh_token)));
  if (!reply.ok()) co_return std::move(reply).take_error();
  if (!reply->success()) co_return fail("Could not refresh Twitch session. Please reconnect.");
  if (reply->body_error) co_return fail(*reply->body_error);
  co_return decode(token_response_from_text(reply->body));
}

asio::awaitable<bool> ensure_token_valid(const Services& services, std::string access_token) {
  auto validated = co_await validate_token(services, std::move(access_token));
  // Every failure becomes false, a transport error or an undecodable body as much as a refusal, so
  // false means the token was not confirmed.
  co_return validated.ok();
}

asio::awaitable<Result<HelixUser>> fetch_twitch_user(const Services& services, std::string client_id,
                                                     std::string access_token) {
  // The request names no user, and Helix then answers with the owner of the access token, which is
  // how a login learns whose account it is.
  auto reply = co_await send_to_twitch(
      services, users_request(services.twitch_endpoints, std::move(client_id), access_token));
  if (!reply.ok()) co_return std::move(reply).take_error();
  if (!reply->success()) co_return fail("Failed to fetch Twitch user.");
  if (reply->body_error) co_return fail(*reply->body_error);
  auto users = decode(users_response_from_text(reply->body));
  if (!users.ok()) co_return std::move(users).take_error();
  // Must come before front(), which is undefined on an empty vector; a success status alone does
  // not promise an entry.
  if (users->data.empty()) co_return fail("No Twitch user returned.");
  co_return std::move(users->data.front());
}

}  // namespace quorvane
