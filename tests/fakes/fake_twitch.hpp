#pragma once
// A local Twitch for tests: the OAuth endpoints (/oauth2/device, /oauth2/token, /oauth2/validate), Helix
// (/helix/...) and GraphQL (/gql) on one FakeHttpServer over TLS. Replies are scripted per endpoint; every
// request is recorded with its headers and form.
//
//   FakeTwitch twitch;
//   services.twitch_endpoints = twitch.endpoints();
//   services.new_http_client = FakeTwitch::http_clients();          // trusts the fake's certificate
//   twitch.accept_token("tok", {.user_id = "7", .login = "bot"});  // validate and users answer for it
//   twitch.once(TwitchPath::token, FakeTwitch::tokens("new", "newrefresh"));
//   ... twitch.requests(TwitchPath::token)[0].form_value("grant_type") ...
//
// Validate and users answer from the accepted tokens unless a reply is scripted for them: validate 200 with
// the account for a known "OAuth {token}", else 401; users 200 with the account for a known
// "Bearer {token}", else 401. The other endpoints answer 404 until scripted. Other Helix paths can be
// scripted on server() directly.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "auth/twitch_endpoints.hpp"
#include "fakes/fake_http_server.hpp"
#include "net/http_client.hpp"

namespace quorvane::testing {

enum class TwitchPath {
  device,
  token,
  validate,
  users,
  gql,
  // Helix streams (the live check).
  streams,
  // Helix EventSub subscriptions (create, list, delete) and the ads schedule; 404 until scripted.
  subscriptions_create,
  subscriptions_list,
  subscriptions_delete,
  ads_schedule,
};

struct FakeTwitchAccount {
  std::string user_id = "1001";
  std::string login = "bot";
  std::string display_name = "Bot";
  std::vector<std::string> scopes = {};
};

class FakeTwitch {
 public:
  FakeTwitch();
  FakeTwitch(const FakeTwitch&) = delete;
  FakeTwitch& operator=(const FakeTwitch&) = delete;

  FakeHttpServer& server() { return server_; }
  // OAuth at the server's root, Helix under /helix, GraphQL at /gql.
  TwitchEndpoints endpoints() const;
  // Makes HTTP clients that verify TLS peers against the test certificate authority.
  static std::function<std::unique_ptr<HttpClient>()> http_clients();

  // The standing reply of an endpoint, replacing its default; and replies used once, in order, before it.
  void on(TwitchPath path, FakeReply reply);
  void on(TwitchPath path, FakeHandler handler);
  void once(TwitchPath path, FakeReply reply);

  // Validate and users recognise this token as the account's from now on.
  void accept_token(std::string token, FakeTwitchAccount account);
  void forget_token(const std::string& token);

  // The recorded requests to one endpoint, in order.
  std::vector<RecordedRequest> requests(TwitchPath path) const;
  // Every recorded request as "METHOD path", in order (the token endpoint adds " grant={grant_type}").
  std::vector<std::string> request_log() const;

  // Canned replies.
  static FakeReply device_start(std::string device_code, std::string user_code, std::uint64_t interval,
                                std::uint64_t expires_in = 1800,
                                std::string verification_uri = "https://www.twitch.tv/activate");
  static FakeReply tokens(std::string access_token, std::optional<std::string> refresh_token);
  static FakeReply pending();    // 400 authorization_pending
  static FakeReply slow_down();  // 400 slow_down
  static FakeReply user(const FakeTwitchAccount& account);
  static FakeReply validated(const FakeTwitchAccount& account);
  // GET /helix/streams: one stream in "data" when live, an empty list when not.
  static FakeReply streams(bool live);

 private:
  FakeReply answer_validate(const RecordedRequest& request);
  FakeReply answer_users(const RecordedRequest& request);

  FakeHttpServer server_;
  mutable std::mutex mutex_;
  std::map<std::string, FakeTwitchAccount> accounts_;  // by token
};

// The method and path of an endpoint, e.g. {"POST", "/oauth2/token"}.
std::pair<std::string, std::string> twitch_route(TwitchPath path);

}  // namespace quorvane::testing
