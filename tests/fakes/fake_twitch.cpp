/*
 * Plays Twitch's login and API endpoints on one TLS FakeHttpServer. twitch_route turns each
 * TwitchPath into a method and path, and scripting replies and reading back requests by TwitchPath
 * both go through it. Token checks and user lookups are answered live from accounts_, which the
 * test thread changes and the server thread reads, both under mutex_; the other endpoints reply
 * only as scripted. The reply builders at the end touch no state of the fake and supply the JSON
 * for such scripts.
 */
#include "fakes/fake_twitch.hpp"

#include "util/json_write.hpp"

namespace quorvane::testing {

namespace {

std::string account_json(const FakeTwitchAccount& a) {
  json::Value user = json::Value::object();
  user["id"] = a.user_id;
  user["login"] = a.login;
  user["display_name"] = a.display_name;
  user["type"] = "";
  user["broadcaster_type"] = "";
  json::Value data = json::Value::array();
  data.push_back(user);
  json::Value body = json::Value::object();
  body["data"] = data;
  return json::write_compact(body);
}

// rfind with position 0 can match only at the start, so this is a case-sensitive prefix test:
// "Bearer abc" with "Bearer " gives "abc", with "OAuth " nothing, as does a missing header.
std::optional<std::string> after_prefix(const std::optional<std::string>& header, std::string_view prefix) {
  if (!header || header->rfind(prefix, 0) != 0) return std::nullopt;
  return header->substr(prefix.size());
}

FakeReply unauthorized() {
  return FakeReply::json(401, R"({"status":401,"message":"invalid access token"})");
}

}  // namespace

std::pair<std::string, std::string> twitch_route(TwitchPath path) {
  // Without a default case a compiler can warn of an enumerator that has no route; a value outside
  // the enum falls through to two empty strings.
  switch (path) {
    case TwitchPath::device:
      return {"POST", "/oauth2/device"};
    case TwitchPath::token:
      return {"POST", "/oauth2/token"};
    case TwitchPath::validate:
      return {"GET", "/oauth2/validate"};
    case TwitchPath::users:
      return {"GET", "/helix/users"};
    case TwitchPath::gql:
      return {"POST", "/gql"};
    case TwitchPath::streams:
      return {"GET", "/helix/streams"};
    // The three subscription routes share one path and differ in the method alone, so both parts
    // are needed to tell them apart.
    case TwitchPath::subscriptions_create:
      return {"POST", "/helix/eventsub/subscriptions"};
    case TwitchPath::subscriptions_list:
      return {"GET", "/helix/eventsub/subscriptions"};
    case TwitchPath::subscriptions_delete:
      return {"DELETE", "/helix/eventsub/subscriptions"};
    case TwitchPath::ads_schedule:
      return {"GET", "/helix/channels/ads"};
  }
  return {};
}

FakeTwitch::FakeTwitch() : server_(FakeHttpServer::Options{.tls = true}) {
  // Standing handlers: a later on() for the same path replaces them, while once() is served ahead
  // of them. They keep this, so the object must stay where it is.
  on(TwitchPath::validate, [this](const RecordedRequest& r) { return answer_validate(r); });
  on(TwitchPath::users, [this](const RecordedRequest& r) { return answer_users(r); });
}

TwitchEndpoints FakeTwitch::endpoints() const {
  return TwitchEndpoints{server_.url(""), server_.url("/helix"), server_.url("/gql")};
}

std::function<std::unique_ptr<HttpClient>()> FakeTwitch::http_clients() {
  // Captures nothing, so the factory may outlive the fake. Each client gets the test authority's
  // file to accept the server's certificate.
  return []() -> std::unique_ptr<HttpClient> {
    CurlHttpClient::Options options;
    options.ca_file = fake_test_ca_file();
    return std::make_unique<CurlHttpClient>(options);
  };
}

void FakeTwitch::on(TwitchPath path, FakeReply reply) {
  auto [method, target] = twitch_route(path);
  server_.on(method, target, std::move(reply));
}

void FakeTwitch::on(TwitchPath path, FakeHandler handler) {
  auto [method, target] = twitch_route(path);
  server_.on(method, target, std::move(handler));
}

void FakeTwitch::once(TwitchPath path, FakeReply reply) {
  auto [method, target] = twitch_route(path);
  server_.once(method, target, std::move(reply));
}

void FakeTwitch::accept_token(std::string token, FakeTwitchAccount account) {
  std::lock_guard lock(mutex_);
  accounts_.insert_or_assign(std::move(token), std::move(account));
}

void FakeTwitch::forget_token(const std::string& token) {
  std::lock_guard lock(mutex_);
  accounts_.erase(token);
}

std::vector<RecordedRequest> FakeTwitch::requests(TwitchPath path) const {
  auto [method, target] = twitch_route(path);
  std::vector<RecordedRequest> out;
  // requests() returns a copy, so moving entries out of it leaves the server's record intact.
  for (RecordedRequest& r : server_.requests())
    if (r.method == method && r.path == target) out.push_back(std::move(r));
  return out;
}

std::vector<std::string> FakeTwitch::request_log() const {
  std::vector<std::string> out;
  for (const RecordedRequest& r : server_.requests()) {
    // The path has no query; a token refresh reads "POST /oauth2/token grant=refresh_token".
    std::string line = r.method + " " + r.path;
    if (auto grant = r.form_value("grant_type")) line += " grant=" + *grant;
    out.push_back(std::move(line));
  }
  return out;
}

FakeReply FakeTwitch::answer_validate(const RecordedRequest& request) {
  auto token = after_prefix(request.header("Authorization"), "OAuth ");
  // Held until the reply is built, since it points into the map and forget_token could erase the
  // entry from another thread.
  std::lock_guard lock(mutex_);
  auto it = token ? accounts_.find(*token) : accounts_.end();
  if (it == accounts_.end()) return unauthorized();
  return validated(it->second);
}

FakeReply FakeTwitch::answer_users(const RecordedRequest& request) {
  // This route expects "Bearer ", the validate route "OAuth "; the wrong scheme gets 401 even with
  // a known token.
  auto token = after_prefix(request.header("Authorization"), "Bearer ");
  std::lock_guard lock(mutex_);
  auto it = token ? accounts_.find(*token) : accounts_.end();
  if (it == accounts_.end()) return unauthorized();
  return user(it->second);
}

FakeReply FakeTwitch::device_start(std::string device_code, std::string user_code, std::uint64_t interval,
                                   std::uint64_t expires_in, std::string verification_uri) {
  json::Value body = json::Value::object();
  body["device_code"] = std::move(device_code);
  body["expires_in"] = expires_in;
  body["interval"] = interval;
  body["user_code"] = std::move(user_code);
  body["verification_uri"] = std::move(verification_uri);
  return FakeReply::json(200, json::write_compact(body));
}

FakeReply FakeTwitch::tokens(std::string access_token, std::optional<std::string> refresh_token) {
  json::Value body = json::Value::object();
  body["access_token"] = std::move(access_token);
  body["expires_in"] = 14400;
  if (refresh_token) body["refresh_token"] = std::move(*refresh_token);
  body["scope"] = json::Value::array({"chat:read"});
  body["token_type"] = "bearer";
  return FakeReply::json(200, json::write_compact(body));
}

FakeReply FakeTwitch::pending() {
  return FakeReply::json(400, R"({"status":400,"message":"authorization_pending"})");
}

// Same status as pending(), so the message alone tells a client which one it got.
FakeReply FakeTwitch::slow_down() {
  return FakeReply::json(400, R"({"status":400,"message":"slow_down"})");
}

FakeReply FakeTwitch::user(const FakeTwitchAccount& account) {
  return FakeReply::json(200, account_json(account));
}

FakeReply FakeTwitch::validated(const FakeTwitchAccount& account) {
  json::Value body = json::Value::object();
  body["client_id"] = "fakeclient";
  body["login"] = account.login;
  body["scopes"] = account.scopes;
  body["user_id"] = account.user_id;
  body["expires_in"] = 5000;
  return FakeReply::json(200, json::write_compact(body));
}

FakeReply FakeTwitch::streams(bool live) {
  // An offline channel is a 200 with an empty data list, not an error.
  if (!live) return FakeReply::json(200, R"({"data":[],"pagination":{}})");
  return FakeReply::json(200, R"({"data":[{"id":"1","user_login":"streamer","type":"live","title":"Hi",)"
                              R"("viewer_count":3,"started_at":"2026-01-01T00:00:00Z"}],"pagination":{}})");
}

}  // namespace quorvane::testing
