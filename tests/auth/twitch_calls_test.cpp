/*
 * Checks what the Twitch request functions send and how they turn replies into values or error
 * texts. Replies queued with once are used up in order and come before the standing ones set by on
 * or accept_token, so a test queues them before it runs the call. The request log and the list of
 * waits keep growing within a test, which is why rows look at the last request or count from a
 * remembered offset. Device code requests and polling form the login, while validation, refresh
 * and the user lookup work on tokens already issued.
 */
#include "auth/twitch_calls.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "auth/auth_fixture.hpp"

namespace quorvane {
namespace {

using testing::FakeFields;
using testing::FakeReply;
using testing::FakeTwitch;
using testing::PollWait;
using ::testing::StartsWith;
using testing::TwitchPath;

class TwitchCallsTest : public testing::AuthFixture {
 protected:
  const Services& services() { return state().services; }
};

// The order matters: the scopes are joined with single spaces in the order given, and the expected
// form spells out that string.
const std::vector<std::string> kBotScopes = {"chat:read",        "chat:edit",
                                             "user:read:chat",   "channel:read:subscriptions",
                                             "channel:read:ads", "moderator:read:followers"};

// The blanks around " id " show that the client id is sent untrimmed. An empty scope list still
// sends the scopes field, with an empty value.
TEST_F(TwitchCallsTest, DeviceCodeRequestSendsTheClientIdAndTheJoinedScopes) {
  struct Case {
    std::vector<std::string> scopes;
    std::string joined;
  };
  const Case cases[] = {
      {kBotScopes,
       "chat:read chat:edit user:read:chat channel:read:subscriptions channel:read:ads "
       "moderator:read:followers"},
      {{"channel:read:ads"}, "channel:read:ads"},
      {{}, ""},
  };
  twitch().on(TwitchPath::device, FakeTwitch::device_start("dev", "ABCD", 5, 1800));
  for (const Case& c : cases) {
    auto start = run(request_device_code(services(), " id ", c.scopes));
    ASSERT_TRUE(start.ok()) << start.error();
    EXPECT_EQ(start->device_code, "dev");
    EXPECT_EQ(start->user_code, "ABCD");
    EXPECT_EQ(start->interval, 5u);
    EXPECT_EQ(start->expires_in, 1800u);
    EXPECT_EQ(start->verification_uri, "https://www.twitch.tv/activate");
    auto request = twitch().requests(TwitchPath::device).back();
    EXPECT_EQ(request.form, (FakeFields{{"client_id", " id "}, {"scopes", c.joined}})) << c.joined;
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
  }
}

TEST_F(TwitchCallsTest, DeviceCodeRequestFailures) {
  struct Case {
    const char* name;
    std::optional<FakeReply> reply;  // none: the transport fails
    std::string expected;
  };
  // A refusal puts the raw body behind the prefix, so an empty body leaves the prefix with its
  // trailing space. A 200 that cannot be read gives a fixed text without position, and a transport
  // error passes through unchanged.
  const Case cases[] = {
      {"refused", FakeReply::json(400, R"({"status":400,"message":"invalid client"})"),
       R"(Device code request failed: {"status":400,"message":"invalid client"})"},
      {"refused without a body", FakeReply::empty(500), "Device code request failed: "},
      {"success that is no JSON", FakeReply::text(200, "<html>"), "error decoding response body"},
      {"success missing a key", FakeReply::json(200, R"({"device_code":"d"})"),
       "error decoding response body"},
      {"transport failure", std::nullopt, "Connection reset by fake"},
  };
  for (const Case& c : cases) {
    if (c.reply) {
      twitch().once(TwitchPath::device, *c.reply);
    } else {
      fail_transport("/oauth2/device", "Connection reset by fake");
    }
    auto start = run(request_device_code(services(), "id", kBotScopes));
    ASSERT_FALSE(start.ok()) << c.name;
    EXPECT_EQ(start.error(), c.expected) << c.name;
  }
}

// The scheme is checked before anything is sent, as a client id or token would otherwise travel
// unencrypted. ensure_token_valid has no error text and answers just false.
TEST_F(TwitchCallsTest, PlainHttpAddressesAreRefusedWithoutARequest) {
  // A real plain HTTP server listens here, so a request that slipped through would be counted.
  testing::FakeHttpServer plain;
  use_endpoints({plain.url(""), plain.url("/helix"), plain.url("/gql")});
  auto start = run(request_device_code(services(), "id", kBotScopes));
  ASSERT_FALSE(start.ok());
  EXPECT_EQ(start.error(), "Twitch requests must use HTTPS.");
  EXPECT_FALSE(run(ensure_token_valid(services(), "tok")));
  EXPECT_EQ(plain.request_count(), 0u);
}

// Runs without the fixture, because it looks at a default-constructed TwitchEndpoints and needs no
// fake.
TEST(TwitchEndpointsDefault, AreTwitchsHttpsHosts) {
  TwitchEndpoints production;
  EXPECT_EQ(production.oauth_base, "https://id.twitch.tv");
  EXPECT_EQ(production.helix_base, "https://api.twitch.tv/helix");
  EXPECT_EQ(production.gql_url, "https://gql.twitch.tv/gql");
}

// The waits of the poll, each with the number of token requests made before it, for a device interval and a
// run of replies that ends with the tokens.
TEST_F(TwitchCallsTest, PollWaitsTheIntervalBeforeEveryRequest) {
  using std::chrono::seconds;
  struct Case {
    const char* name;
    std::uint64_t interval;
    std::vector<FakeReply> replies_before_tokens;
    std::vector<seconds> waits;
  };
  // With an interval of 5, two slow_down replies give waits of 5, 10 and 15: each adds 5 seconds.
  // The pending reply after them keeps 15 and does not fall back to 5. An interval of 0 is raised
  // to 1, which prevents polling without a pause. A body with both words keeps the interval, so
  // pending wins over slow_down.
  const Case cases[] = {
      {"tokens at once", 5, {}, {seconds(5)}},
      {"pending twice",
       5,
       {FakeTwitch::pending(), FakeTwitch::pending()},
       {seconds(5), seconds(5), seconds(5)}},
      {"interval 0 waits 1", 0, {FakeTwitch::pending()}, {seconds(1), seconds(1)}},
      {"slow_down twice, then pending",
       5,
       {FakeTwitch::slow_down(), FakeTwitch::slow_down(), FakeTwitch::pending()},
       {seconds(5), seconds(10), seconds(15), seconds(15)}},
      {"both words count as pending",
       5,
       {FakeReply::json(400, R"({"message":"authorization_pending","hint":"slow_down"})")},
       {seconds(5), seconds(5)}},
  };
  // Counts the token requests of all rows so far, since the fake's log is not emptied between
  // them.
  std::size_t before = 0;
  for (const Case& c : cases) {
    for (const FakeReply& r : c.replies_before_tokens) twitch().once(TwitchPath::token, r);
    // The tokens end the poll, so a row needs one more wait than it has replies before them.
    twitch().once(TwitchPath::token, FakeTwitch::tokens("acc", "ref"));
    const std::size_t waits_before = waits().size();

    auto tokens = run(poll_device_token(services(), "id", "dev", c.interval));
    ASSERT_TRUE(tokens.ok()) << c.name << ": " << tokens.error();
    EXPECT_EQ(tokens->access_token, "acc");
    EXPECT_EQ(tokens->refresh_token, "ref");

    std::vector<PollWait> expected;
    // Pairing a wait with the number of earlier requests proves that it comes before its request.
    // The second row starts with before = 1 and expects its three waits at 1, 2 and 3 requests.
    for (std::size_t i = 0; i < c.waits.size(); ++i) expected.push_back({c.waits[i], before + i});
    auto seen = waits();
    EXPECT_EQ(std::vector<PollWait>(seen.begin() + waits_before, seen.end()), expected) << c.name;
    before += c.waits.size();
    EXPECT_EQ(twitch().requests(TwitchPath::token).size(), before) << c.name;
  }
  // The first poll stands for the rest, as the form depends on the client id and device code,
  // which are the same in every row.
  EXPECT_EQ(twitch().requests(TwitchPath::token).front().form,
            (FakeFields{{"client_id", "id"},
                        {"device_code", "dev"},
                        {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}}));
}

TEST_F(TwitchCallsTest, PollEndsOnAnyOtherReply) {
  struct Case {
    const char* name;
    std::optional<FakeReply> reply;  // none: the transport fails
    std::string expected;
  };
  // A refusal keeps its body as it is, down to the blank after access_denied. Unlike the device
  // code request, the poll passes on the JSON reader's own text with its position: column 21 is
  // the closing brace of {"refresh_token":"r"}.
  const Case cases[] = {
      {"expired", FakeReply::json(400, R"({"status":400,"message":"expired_token"})"),
       R"(Authorization failed: {"status":400,"message":"expired_token"})"},
      {"denied, not JSON", FakeReply::text(403, "access_denied "), "Authorization failed: access_denied "},
      {"success without access_token", FakeReply::json(200, R"({"refresh_token":"r"})"),
       "missing field `access_token` at line 1 column 21"},
      {"success that is no JSON", FakeReply::text(200, "<html>"), "expected value at line 1 column 1"},
      {"transport failure", std::nullopt, "Recv failure: fake"},
  };
  for (const Case& c : cases) {
    // For the rows with a reply, the poll has to go on once before it meets the reply that must
    // end it.
    twitch().once(TwitchPath::token, FakeTwitch::pending());
    if (c.reply) {
      twitch().once(TwitchPath::token, *c.reply);
    } else {
      // The failure is set up from within a wait, so it is in place before the following token
      // request goes out.
      on_wait([this] { fail_transport("/oauth2/token", "Recv failure: fake"); });
    }
    auto tokens = run(poll_device_token(services(), "id", "dev", 1));
    ASSERT_FALSE(tokens.ok()) << c.name;
    EXPECT_EQ(tokens.error(), c.expected) << c.name;
  }
}

// A body that cannot be read after the head: a success body gives the HTTP client's text; a failure status
// gives each call's own message, reading at most a small part of the body and none where it is not needed.
TEST_F(TwitchCallsTest, UnreadableBodiesGetEachCallsText) {
  using testing::FakeMisbehaviour;
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  // The calls return different Result types, which this generic lambda reduces to a string. An
  // unexpected success turns into a text that matches no row.
  auto error_of = [](const auto& result) { return result.ok() ? std::string("(no error)") : result.error(); };
  std::map<std::string, std::function<std::string()>> calls = {
      {"device", [&] { return error_of(run(request_device_code(services(), "id", kBotScopes))); }},
      {"poll", [&] { return error_of(run(poll_device_token(services(), "id", "dev", 1))); }},
      {"validate", [&] { return error_of(run(validate_token(services(), "tok"))); }},
      {"refresh", [&] { return error_of(run(refresh_access_token(services(), "id", "r"))); }},
      {"users", [&] { return error_of(run(fetch_twitch_user(services(), "id", "tok"))); }},
  };
  // 100 bytes announced and 50 sent leave the 50 that the expected error text mentions.
  const FakeReply cut_short = FakeReply::misbehaving(200, {.announced = 100, .sent = 50});
  const FakeReply huge = FakeReply::misbehaving(200, {.announced = kGiB, .sent = kGiB});
  // With no announced length the limit cannot be checked from the head and has to be applied while
  // the body is read.
  const FakeReply endless = FakeReply::misbehaving(200, {.announced = std::nullopt, .endless = true});
  // Takes the reply by value, so changing the status leaves the shared one at 200 for the other
  // rows.
  auto failing = [](FakeReply reply, int status) {
    reply.status = status;
    return reply;
  };
  struct Case {
    const char* call;
    TwitchPath path;
    FakeReply reply;
    std::string error_start;
  };
  // Success bodies may have up to 1048576 bytes, the poll's failure bodies 65536. The poll must
  // read a failure body to tell pending from refusal, so an unreadable one gives the read error.
  // The device code request merely quotes the body and goes on with an empty one; validation,
  // refresh and the user lookup have a fixed text for a failure status.
  const Case cases[] = {
      {"device", TwitchPath::device, cut_short, "transfer closed with 50 bytes remaining to read"},
      {"device", TwitchPath::device, huge, "response body larger than 1048576 bytes"},
      {"device", TwitchPath::device, failing(cut_short, 400), "Device code request failed: "},
      {"device", TwitchPath::device, failing(endless, 400), "Device code request failed: "},
      {"poll", TwitchPath::token, failing(cut_short, 400), "transfer closed with 50 bytes remaining to read"},
      {"poll", TwitchPath::token, failing(endless, 400), "response body larger than 65536 bytes"},
      {"poll", TwitchPath::token, endless, "response body larger than 1048576 bytes"},
      {"validate", TwitchPath::validate, cut_short, "transfer closed with 50 bytes remaining to read"},
      {"validate", TwitchPath::validate, failing(huge, 401), "Twitch session invalid."},
      {"refresh", TwitchPath::token, endless, "response body larger than 1048576 bytes"},
      {"refresh", TwitchPath::token, failing(endless, 400),
       "Could not refresh Twitch session. Please reconnect."},
      {"users", TwitchPath::users, huge, "response body larger than 1048576 bytes"},
      {"users", TwitchPath::users, failing(endless, 401), "Failed to fetch Twitch user."},
  };
  for (const Case& c : cases) {
    twitch().once(c.path, c.reply);
    std::string error = calls.at(c.call)();
    // A text ending in ": " has to match in full. StartsWith would also accept part of the broken
    // body behind the prefix.
    if (std::string_view(c.error_start).ends_with(": ")) {
      EXPECT_EQ(error, c.error_start) << c.call;  // the unreadable failure body counts as empty
    } else {
      EXPECT_THAT(error, StartsWith(c.error_start)) << c.call;
    }
  }
  // Reading a single 1 GiB body to its end would break this 64 MiB bound. The room above the read
  // limits allows for bytes that were sent but never read.
  EXPECT_LT(twitch().server().misbehaving_bytes_sent(), 64 * (std::uint64_t{1} << 20));
}

TEST_F(TwitchCallsTest, ValidateSendsTheTokenAsOAuth) {
  twitch().accept_token("good", {.user_id = "7", .login = "bot", .scopes = {"chat:read"}});
  auto ok = run(validate_token(services(), "good"));
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->user_id, "7");
  EXPECT_EQ(ok->login, "bot");
  EXPECT_EQ(ok->scopes, std::vector<std::string>{"chat:read"});
  // Validation uses the OAuth scheme, whereas the user lookup below sends the same kind of token
  // as Bearer.
  EXPECT_EQ(twitch().requests(TwitchPath::validate).back().header("Authorization"), "OAuth good");

  auto refused = run(validate_token(services(), "bad"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Twitch session invalid.");
  EXPECT_FALSE(run(ensure_token_valid(services(), "bad")));

  // The status is 200 but user_id is missing, so the reply must not count as a valid session.
  twitch().once(TwitchPath::validate, FakeReply::json(200, R"({"login":"bot"})"));
  auto unreadable = run(validate_token(services(), "good"));
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error(), "error decoding response body");
  // Queued again because the previous call used the first one up. ensure_token_valid answers false
  // to it and true on the next call, when the accepted token's standing reply is back: a bad reply
  // is not remembered.
  twitch().once(TwitchPath::validate, FakeReply::json(200, R"({"login":"bot"})"));
  EXPECT_FALSE(run(ensure_token_valid(services(), "good")));
  EXPECT_TRUE(run(ensure_token_valid(services(), "good")));
}

TEST_F(TwitchCallsTest, RefreshSendsThePublicClientGrant) {
  twitch().once(TwitchPath::token, FakeTwitch::tokens("new", std::nullopt));
  auto renewed = run(refresh_access_token(services(), "id", "r1"));
  ASSERT_TRUE(renewed.ok()) << renewed.error();
  EXPECT_EQ(renewed->access_token, "new");
  // A missing refresh token is no error. The empty value tells the caller that the old one stays
  // in use.
  EXPECT_EQ(renewed->refresh_token, std::nullopt);
  auto request = twitch().requests(TwitchPath::token).back();
  // The comparison covers the whole form, so an added field such as a client secret would fail.
  // The absent Authorization header belongs to the same rule: a public client has no secret to
  // show.
  EXPECT_EQ(request.form,
            (FakeFields{{"client_id", "id"}, {"grant_type", "refresh_token"}, {"refresh_token", "r1"}}));
  EXPECT_EQ(request.header("Authorization"), std::nullopt);

  twitch().once(TwitchPath::token,
                FakeReply::json(400, R"({"status":400,"message":"Invalid refresh token"})"));
  auto refused = run(refresh_access_token(services(), "id", "r1"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Could not refresh Twitch session. Please reconnect.");

  twitch().once(TwitchPath::token, FakeReply::json(200, R"({"refresh_token":"r"})"));
  auto unreadable = run(refresh_access_token(services(), "id", "r1"));
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error(), "error decoding response body");
}

TEST_F(TwitchCallsTest, FetchUserAsksHelixForTheTokensOwnAccount) {
  // \x61 is the letter a. Written plainly, it would be read as one more hex digit of \xA9.
  twitch().accept_token("tok", {.user_id = "9", .login = "streamer", .display_name = "Str\xC3\xA9\x61mer"});
  auto user = run(fetch_twitch_user(services(), "cid", "tok"));
  ASSERT_TRUE(user.ok()) << user.error();
  EXPECT_EQ(user->id, "9");
  EXPECT_EQ(user->login, "streamer");
  EXPECT_EQ(user->display_name, "Str\xC3\xA9\x61mer");
  auto request = twitch().requests(TwitchPath::users).back();
  // The target has no query: without an id or login, Helix returns the account the token belongs
  // to.
  EXPECT_EQ(request.target, "/helix/users");
  ASSERT_GE(request.headers.size(), 2u);
  std::vector<std::string> names;
  // Collecting the two headers in the order sent checks their order and also that neither is sent
  // twice.
  for (const auto& [name, value] : request.headers)
    if (name == "Client-Id" || name == "Authorization") names.push_back(name + ": " + value);
  EXPECT_EQ(names, (std::vector<std::string>{"Client-Id: cid", "Authorization: Bearer tok"}));

  struct Case {
    const char* name;
    FakeReply reply;
    std::string expected;  // the first user's login, or the error
  };
  // The first of several users is taken. The 500 row carries a perfectly readable user, which
  // shows that the status is judged before the body. The last row lacks display_name, and one
  // incomplete user makes the whole reply unreadable.
  const Case cases[] = {
      {"two users",
       FakeReply::json(200, R"({"data":[{"id":"1","login":"a","display_name":"A"},)"
                            R"({"id":"2","login":"b","display_name":"B"}]})"),
       "a"},
      {"no user", FakeReply::json(200, R"({"data":[]})"), "No Twitch user returned."},
      {"refused", FakeReply::json(500, R"({"data":[{"id":"1","login":"a","display_name":"A"}]})"),
       "Failed to fetch Twitch user."},
      {"unreadable", FakeReply::json(200, R"({"data":[{"id":"1","login":"a"}]})"),
       "error decoding response body"},
  };
  for (const Case& c : cases) {
    twitch().once(TwitchPath::users, c.reply);
    auto got = run(fetch_twitch_user(services(), "cid", "tok"));
    EXPECT_EQ(got.ok() ? got->login : got.error(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quorvane
