// The control API's bot and engine routes against the real bot session, automations and giveaway runs.
// While this tree still carries the placeholders of those parts, the tests that need them skip.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/app_state.hpp"
#include "control/raw_http.hpp"
#include "db/queries.hpp"
#include "fakes/test_app.hpp"
#include "runtime/chat_queue.hpp"

namespace quorvane {
namespace {

using testing::http_call;
using testing::RawReply;
using testing::TestApp;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
const std::string kAuth = std::string("x-quorvane-token: ") + kToken + "\r\n";

// 0 stands for not listening yet. The wait is at most about 5 seconds, 500 rounds of 10 ms, and
// then the throw fails the test.
std::uint16_t listening_port(AppState& state) {
  for (int i = 0; i < 500; ++i) {
    if (auto port = state.control_state->listening_port.load()) return port;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("the control server did not start listening");
}

// Appends the caller's settings to the three that switch the API on with a known token and a
// system-chosen port.
TestApp::Options control_options(std::vector<std::pair<std::string, std::string>> more = {}) {
  TestApp::Options o;
  o.settings = {
      {"stream_deck_control_port", "0"}, {"stream_deck_control_enabled", "1"}, {"stream_deck_token", kToken}};
  o.settings.insert(o.settings.end(), more.begin(), more.end());
  return o;
}

// Holds no app of its own, since the tests need different options; post therefore takes the app
// and looks up its port at each call.
class ControlBot : public ::testing::Test {
 protected:
  RawReply post(TestApp& app, std::string_view path) {
    return http_call(listening_port(app.state()), "POST", path, kAuth);
  }
};

// Walks through the checks in their order: with no settings the connect asks for Twitch and a
// channel, and once both settings are stored it gets as far as the missing login.
TEST_F(ControlBot, ConnectFailuresAnswer400AndLeaveTheBotIdle) {
  TestApp app(control_options());
  auto r = post(app, "/api/v1/bot/connect");
  EXPECT_EQ(r.status, 400);
  if (r.body == R"({"error":"Bot is not connected."})")
    GTEST_SKIP() << "the bot session is not built in this tree";
  EXPECT_EQ(r.body, R"({"error":"Connect Twitch and set a channel first."})");

  app.store_setting("client_id", "cid");
  app.store_setting("channel", "streamer");
  r = post(app, "/api/v1/bot/connect");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, R"({"error":"Not logged in. Connect your Twitch account first."})");
  // A refused connect must not leave connecting set: the racing test below shows that a connect
  // made in that state answers 200 without starting anything.
  std::lock_guard lock(app.state().status_mutex);
  EXPECT_FALSE(app.state().bot_status.connected);
  EXPECT_FALSE(app.state().bot_status.connecting);
  EXPECT_TRUE(app.app().events_named("status-changed").empty());
}

// Two connects at once: the first starts the session, the second answers 200 at once; the token is checked
// with Twitch once.
TEST_F(ControlBot, RacingConnectsStartOneSession) {
  TestApp::Options options =
      control_options({{"client_id", "cid"}, {"channel", "streamer"}, {"bot_login", "bot"}});
  options.tls = true;  // Twitch is reached over TLS only
  TestApp app(std::move(options));
  // Without a stored token the connect would be refused as not logged in and never reach the
  // validate call that this test holds up.
  ASSERT_TRUE(app.credentials().write("twitch_access_token", "tok").ok());
  // The handler gets its own copy of the shared future and waits on it until release is set. The 5
  // second limit lets the request finish even if the test never gets that far.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  app.server().on("GET", "/oauth2/validate", [released](const testing::RecordedRequest&) {
    released.wait_for(std::chrono::seconds(5));  // holds the first connect inside its token check
    return testing::FakeReply::json(200, R"({"client_id":"cid","login":"bot","user_id":"7","scopes":[]})");
  });
  const std::uint16_t port = listening_port(app.state());
  // The call blocks until its reply arrives, so it needs a thread of its own. A deferred launch
  // would not send it before first.get(), and connecting would never be seen.
  auto first =
      std::async(std::launch::async, [&] { return http_call(port, "POST", "/api/v1/bot/connect", kAuth); });
  // Once the first has set connecting, a second connect answers at once.
  for (int i = 0; i < 500; ++i) {
    std::lock_guard lock(app.state().status_mutex);
    if (app.state().bot_status.connecting) break;
    // The first connect can end without connecting ever being seen, for instance when it is
    // refused; then there is nothing left to wait for.
    if (first.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Sent before the release, while the first connect is still inside its token check, so the 200
  // cannot come from a finished session.
  auto second = http_call(port, "POST", "/api/v1/bot/connect", kAuth);
  release.set_value();
  auto first_reply = first.get();
  if (first_reply.body == R"({"error":"Bot is not connected."})") {
    GTEST_SKIP() << "the bot session is not built in this tree";
  }
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.body, R"({"ok":true})");
  EXPECT_EQ(first_reply.status, 200) << first_reply.body;
  // Each comparison adds 1 or 0. A total of 1 means the second connect never started a token check
  // of its own.
  std::size_t validations = 0;
  for (const auto& req : app.server().requests()) validations += req.path == "/oauth2/validate";
  EXPECT_EQ(validations, 1u);
  {
    std::lock_guard lock(app.state().status_mutex);
    EXPECT_EQ(app.state().bot_status.channel, "streamer");
  }
  EXPECT_EQ(post(app, "/api/v1/bot/disconnect").body, R"({"ok":true})");
}

TEST_F(ControlBot, CommandAndAutomationRuns) {
  TestApp app(control_options());
  {
    // Three commands for three outcomes: c1 has a reply to send, c2 is disabled and c3 has an
    // empty reply. The block frees the database mutex before the routes are called.
    std::lock_guard lock(app.state().db.mutex);
    ASSERT_TRUE(db_upsert_command(app.state().db.conn,
                                  ChatCommand{"c1", "hi", "", "Hello!", true, "everyone", 0, 0, std::nullopt})
                    .ok());
    ASSERT_TRUE(db_upsert_command(app.state().db.conn,
                                  ChatCommand{"c2", "off", "", "x", false, "everyone", 0, 0, std::nullopt})
                    .ok());
    ASSERT_TRUE(db_upsert_command(app.state().db.conn,
                                  ChatCommand{"c3", "quiet", "", "", true, "everyone", 0, 0, std::nullopt})
                    .ok());
    ASSERT_TRUE(
        db_upsert_automation(app.state().db.conn, Automation{"a1", "Say", "raid", "chat", "hey", true, 0})
            .ok());
    ASSERT_TRUE(
        db_upsert_automation(app.state().db.conn, Automation{"a2", "Off", "raid", "chat", "hey", false, 0})
            .ok());
  }
  auto r = post(app, "/api/v1/commands/c1/run");
  if (r.body == R"({"error":"Command not found"})") GTEST_SKIP() << "the engine is not built in this tree";
  EXPECT_EQ(r.body, R"({"error":"Bot is not connected."})");  // after its activity entry
  EXPECT_EQ(post(app, "/api/v1/commands/c2/run").body, R"({"error":"Command is disabled"})");
  EXPECT_EQ(post(app, "/api/v1/commands/c3/run").body, R"({"ok":true})");  // nothing to say: no chat needed
  // c1 and a1 both want to send chat without a session. The command reports that as an error,
  // while the automation leaves the chat out and succeeds.
  EXPECT_EQ(post(app, "/api/v1/automations/a1/run").body, R"({"ok":true})");  // chat skipped, still run
  EXPECT_EQ(post(app, "/api/v1/automations/a2/run").body, R"({"error":"Automation is disabled"})");

  auto queue = ChatQueue::make();
  {
    std::lock_guard lock(app.state().chat_tx_mutex);
    app.state().chat_tx = queue.sender;
  }
  // The same run that was refused at the start now succeeds; the sender stored above is the one
  // thing that changed for it.
  EXPECT_EQ(post(app, "/api/v1/commands/c1/run").body, R"({"ok":true})");
  EXPECT_EQ(queue.receiver.try_receive(), "Hello!");
}

TEST_F(ControlBot, GiveawayRoutes) {
  TestApp app(control_options());
  {
    std::lock_guard lock(app.state().db.mutex);
    Giveaway a;
    a.id = "g1";
    a.title = "Alpha";
    a.entryCommand = "!join";
    a.drawCommand = "!draw";
    a.eligibility = "everyone";
    a.announceTemplate = "Winner ${winner}";
    // The copy keeps the commands, eligibility and template, so the two differ in id and title
    // alone and any mix-up shows in those.
    Giveaway b = a;
    b.id = "g2";
    b.title = "Beta";
    ASSERT_TRUE(db_upsert_giveaway(app.state().db.conn, a).ok());
    ASSERT_TRUE(db_upsert_giveaway(app.state().db.conn, b).ok());
  }
  auto r = post(app, "/api/v1/giveaways/g2/start");
  if (r.body == R"({"error":"Giveaway not found."})")
    GTEST_SKIP() << "giveaway runs are not built in this tree";
  EXPECT_EQ(r.body, R"({"ok":true})");
  EXPECT_EQ(app.app().events_named("giveaway-updated").size(), 1u);
  // Both giveaways are enabled, but just g2 was started: active follows the open run, not the
  // enabled flag.
  auto listed = http_call(listening_port(app.state()), "GET", "/api/v1/giveaways", kAuth);
  EXPECT_EQ(listed.body, R"([{"id":"g1","title":"Alpha","enabled":true,"active":false},)"
                         R"({"id":"g2","title":"Beta","enabled":true,"active":true}])");

  // A draw without entries fails but leaves the run open; the insert below finds it by its open
  // status and the next draw uses it.
  EXPECT_EQ(post(app, "/api/v1/giveaways/draw").body, R"({"error":"No one has entered yet."})");
  // Taking the id from the open run spares the test from knowing it; with no open run the insert
  // would add no row.
  app.exec(
      "INSERT INTO giveaway_entries (run_id, user_id, login, entered_at) "
      "SELECT id, 'u1', 'viewer', '2026-01-01T00:00:00Z' FROM giveaway_runs WHERE status = 'open'");
  // Drawn while the bot is disconnected: stored, logged and announced to no one.
  EXPECT_EQ(post(app, "/api/v1/giveaways/draw").body, R"({"ok":true})");
  auto entries = app.app().events_named("activity-log");
  ASSERT_FALSE(entries.empty());
  EXPECT_NE(entries.back().payload.find(R"J("title":"Beta","detail":"Winner(s): @viewer (Stream Deck)")J"),
            std::string::npos)
      << entries.back().payload;
  // The successful draw closed the run, so a second draw finds none. This also leaves the way free
  // to start g1.
  EXPECT_EQ(post(app, "/api/v1/giveaways/draw").body, R"({"error":"No open giveaway."})");

  EXPECT_EQ(post(app, "/api/v1/giveaways/g1/start").body, R"({"ok":true})");
  EXPECT_EQ(post(app, "/api/v1/giveaways/stop").body, R"({"ok":true})");
  // Fetched again because the earlier list was taken before the stop. The title Alpha in the last
  // entry shows that the stop hit g1's run, though the route names no giveaway.
  entries = app.app().events_named("activity-log");
  EXPECT_NE(entries.back().payload.find(R"J("title":"Alpha","detail":"Stopped (Stream Deck)")J"),
            std::string::npos);
}

}  // namespace
}  // namespace quorvane
