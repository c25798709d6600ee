// Tokens live only in the credential store: a whole sign-in, renewal, ads authorization and sign-out with
// recognisable token values leaves none of them in an event, a reply, a file of the data folder or the
// standard error output.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/app_state.hpp"
#include "auth/auth_fixture.hpp"
#include "auth/token_upkeep.hpp"
#include "db/settings_store.hpp"

namespace quorvane {
namespace {

using testing::AuthReply;
using testing::FakeReply;
using testing::FakeTwitch;
using testing::TwitchPath;
namespace entry = credential_entry;

// No value is part of another one, so a hit points at a single token: two access and refresh pairs
// for the bot, then two pairs for ads.
const std::vector<std::string> kSentinels = {"SENTINELacc1x", "SENTINELref1x", "SENTINELacc2x",
                                             "SENTINELref2x", "SENTINELads1x", "SENTINELadsr1x",
                                             "SENTINELads2x", "SENTINELadsr2x"};

class TokenSecrecyTest : public testing::AuthFixture {
 protected:
  // Keeps the payload of successful and failed replies alike before handing the reply back,
  // because the search at the end reads replies_. A command sent through invoke directly would
  // escape that search.
  AuthReply call(std::string_view name, std::string_view args = "{}") {
    AuthReply r = invoke(name, args);
    replies_.push_back(r.payload);
    return r;
  }

  std::vector<std::string> replies_;
};

TEST_F(TokenSecrecyTest, NoTokenLeavesTheCredentialStore) {
  ::testing::internal::CaptureStderr();
  set_setting(settings_key::client_id, "cid");
  set_setting(settings_key::channel, "streamer");
  set_setting(settings_key::account_mode, "bot");
  twitch().on(TwitchPath::device, FakeTwitch::device_start("dev", "CODE", 1));

  // Bot login.
  twitch().accept_token("SENTINELacc1x", {.user_id = "1", .login = "mybot"});
  twitch().once(TwitchPath::token, FakeTwitch::pending());
  twitch().once(TwitchPath::token, FakeTwitch::tokens("SENTINELacc1x", "SENTINELref1x"));
  EXPECT_TRUE(call("start_device_login", R"({"scopes":["chat:read"]})").ok);
  // The login goes on after the command's reply, so the test waits for its event before it takes
  // the token away from the fake.
  wait_event("auth-success");

  // Renewal: refused once, then renewed.
  twitch().forget_token("SENTINELacc1x");
  twitch().once(TwitchPath::token, FakeReply::json(400, R"({"message":"Invalid refresh token"})"));
  EXPECT_FALSE(run(get_bot_access_token(state(), "cid")).ok());
  // A second attempt can work because the refused one leaves SENTINELref1x in the store.
  twitch().once(TwitchPath::token, FakeTwitch::tokens("SENTINELacc2x", "SENTINELref2x"));
  auto renewed = run(get_bot_access_token(state(), "cid"));
  ASSERT_TRUE(renewed.ok()) << renewed.error();
  // Proves that the sentinels really reach the store. Otherwise the search below could pass just
  // because no token was ever kept.
  EXPECT_EQ(stored(entry::twitch_refresh_token), "SENTINELref2x");

  // Ads authorization: first by the wrong account (dropped), then by the channel's.
  twitch().accept_token("SENTINELads1x", {.user_id = "2", .login = "someoneelse"});
  twitch().once(TwitchPath::token, FakeTwitch::tokens("SENTINELads1x", "SENTINELadsr1x"));
  EXPECT_TRUE(call("start_streamer_ads_login").ok);
  wait_event("ads-auth-error");
  // This login differs from the configured channel "streamer" in letter case alone and still
  // counts as the channel's account.
  twitch().accept_token("SENTINELads2x", {.user_id = "3", .login = "Streamer"});
  twitch().once(TwitchPath::token, FakeTwitch::tokens("SENTINELads2x", "SENTINELadsr2x"));
  EXPECT_TRUE(call("start_streamer_ads_login").ok);
  wait_event("ads-auth-success");
  EXPECT_EQ(stored(entry::twitch_ads_access_token), "SENTINELads2x");

  // Settings and status are asked for before logout, while tokens are still stored and could show
  // up in the replies.
  EXPECT_TRUE(call("get_settings").ok);
  EXPECT_TRUE(call("get_status").ok);
  EXPECT_TRUE(call("logout").ok);
  const std::string err = ::testing::internal::GetCapturedStderr();

  std::vector<std::pair<std::string, std::string>> places;  // where, what it holds
  for (const auto& e : app().events()) places.emplace_back("event " + e.name, e.payload);
  for (const auto& r : replies_) places.emplace_back("reply", r);
  for (const auto& file : std::filesystem::recursive_directory_iterator(data_dir())) {
    if (file.is_regular_file()) places.emplace_back(file.path().string(), testing::read_file(file.path()));
  }
  places.emplace_back("standard error", err);
  // Guards against a search through nothing. The three awaited events, the six replies and the
  // standard error text already make 3 + 6 + 1 = 10, before a single file is counted.
  ASSERT_GE(places.size(), 10u);
  for (const auto& [where, text] : places) {
    for (const std::string& sentinel : kSentinels) EXPECT_EQ(text.find(sentinel), std::string::npos) << where;
  }
}

}  // namespace
}  // namespace quorvane
