/*
 * Runs the EventSub session, the task that supervises it and the ad schedule poller against fake
 * EventSub and Twitch servers. A test first sets what the fakes answer, then starts the work on
 * the app's runtime and steers it by sending frames, dropping sockets or ending the stop flag.
 * Activity entries tell the test which stage has been reached, so it waits for them before taking
 * the next step. A session ends with a status, and its error text is what the tests compare and
 * what the supervisor uses to choose its wait. The stop flag and the trigger cells are shared with
 * the running work.
 */
#include "eventsub/eventsub_session.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "eventsub/ads_poller.hpp"
#include "eventsub/eventsub_fixture.hpp"
#include "eventsub/eventsub_task.hpp"
#include "eventsub/subscription_calls.hpp"
#include "eventsub/ws_client.hpp"

namespace quorvane {
namespace {

using testing::FakeEventSub;
using testing::FakeReply;
using ::testing::HasSubstr;
using testing::kMsPerSecond;
using ::testing::StartsWith;
using testing::TwitchPath;
using Clock = std::chrono::steady_clock;

const std::string kListening = "Listening for midroll ad breaks (EventSub + schedule backup).";

// Turns the seconds of the tested code into test time, where one second lasts kMsPerSecond
// milliseconds. Waits and limits have to go through it to agree with the timers under test.
std::chrono::milliseconds secs(int n) {
  return std::chrono::milliseconds(n * kMsPerSecond);
}

// Every test begins with an authorized streamer and a create call that succeeds with 202. Tests
// about refusals replace that reply or remove the token.
class EventSubSessionTest : public testing::EventSubFixture {
 protected:
  EventSubSessionTest() : EventSubSessionTest(FakeEventSub::Options{}) {}
  // Takes the server options so that a derived fixture can run the same setup against another kind
  // of endpoint.
  explicit EventSubSessionTest(FakeEventSub::Options options) : EventSubFixture(options) {
    authorize_streamer();
    twitch().on(TwitchPath::subscriptions_create, FakeReply::json(202, "{}"));
  }

  // The session and the poller get this same object, so a test can read the listening flag or set
  // it in place of a session.
  std::shared_ptr<AdTriggerState> cells = std::make_shared<AdTriggerState>();
  // Optional so that a test can destroy the flag without raising it. A new flag must be put in
  // place before the next session asks for a watch.
  std::optional<StopFlag> stop{std::in_place};

  // The fake sends no keepalives: the window is long unless a test is about it.
  void welcome_every_connection(std::optional<std::uint64_t> keepalive = 600) {
    // Connections count from 0 and session ids from 1, so connection 0 is welcomed as "s1".
    eventsub().on_connect([keepalive](std::size_t i, const std::string&) {
      return std::vector<std::string>{FakeEventSub::welcome("s" + std::to_string(i + 1), keepalive)};
    });
  }
  // Starts one session alone, without the supervisor or the poller, so a failure comes back to the
  // test instead of leading to a retry.
  std::future<Status> start_session() {
    return testing::start(app().runtime(),
                          run_eventsub_session("cid", "chan", eventsub().url(), app(), stop->watch(), cells));
  }
  // Waits for the session to end and turns a clean end into the word "stopped", so that both
  // outcomes can be compared as one string.
  std::string failure(std::future<Status>& session) {
    Status s = testing::finish(session);
    return s.ok() ? "stopped" : s.error();
  }
  std::string notification(int duration) {
    return FakeEventSub::notification(R"({"subscription":{"type":"channel.ad_break.begin"},"event":{)"
                                      R"("duration_seconds":)" +
                                      std::to_string(duration) + R"(,"broadcaster_user_login":"chan"}})");
  }
  static std::string started(int duration) {
    return "Started (" + std::to_string(duration) + "s via eventsub) \u2014 running ad_start automations";
  }
};

TEST_F(EventSubSessionTest, WelcomeSubscribesThenNotificationsRunTheTriggersUntilTheStop) {
  welcome_every_connection();
  auto task = testing::start(app().runtime(), run_eventsub_task(app(), "cid", "chan", stop->watch()));
  ASSERT_TRUE(wait_detail(kListening));
  auto created = twitch().requests(TwitchPath::subscriptions_create);
  ASSERT_EQ(created.size(), 1u);
  // The session id in the request comes from the welcome frame, which is why the subscription can
  // be created only after it has arrived.
  EXPECT_EQ(created[0].body, ad_break_subscription_body("42", "s1"));
  EXPECT_EQ(created[0].header("Authorization"), "Bearer stok");
  // The flag is polled, so the test does not depend on whether the entry or the flag changes
  // first.
  EXPECT_TRUE(eventually([&] { return ads_listening(); }));

  eventsub().send_text(0, notification(90));
  ASSERT_TRUE(wait_detail(started(90)));
  // The fake sends nothing about the end of the break, so this entry has to come from the
  // announced duration running out.
  ASSERT_TRUE(wait_detail("Ended \u2014 running ad_end automations"));

  // A break that is still running when the bot session ends never ends with automations.
  set_now(now() + 100);
  // The clock has been moved on first, so this break does not share its time with the one before.
  eventsub().send_text(0, notification(10));
  ASSERT_TRUE(wait_detail(started(10)));
  stop->raise();
  testing::finish(task);
  EXPECT_FALSE(ads_listening());
  EXPECT_EQ(ads_error(), std::nullopt);
  EXPECT_TRUE(eventsub().wait_ended(0));
  EXPECT_TRUE(eventsub().client_sent_close(0));
  // Twenty seconds outlast the ten-second break, so an end left pending after the stop would have
  // shown itself by now. The single entry counted below belongs to the first break.
  std::this_thread::sleep_for(secs(20));
  EXPECT_EQ(count_details("Ended \u2014 running ad_end automations"), 1u);
}

TEST_F(EventSubSessionTest, KeepaliveWindow) {
  // Nothing at all: 20 seconds.
  auto start = Clock::now();
  auto silent = start_session();
  EXPECT_EQ(failure(silent), "EventSub keepalive timeout \u2014 reconnecting");
  // Only the lower limit is checked, because a busy machine can make the timeout arrive late but
  // must not make it arrive early.
  EXPECT_GE(Clock::now() - start, secs(20));
  EXPECT_TRUE(eventsub().wait_ended(0));
  EXPECT_TRUE(eventsub().client_sent_close(0));

  // A welcome with 30 gives 60 seconds; a ping renews the window like any frame.
  welcome_every_connection(30);
  start = Clock::now();
  auto welcomed = start_session();
  ASSERT_TRUE(wait_detail(kListening));
  std::this_thread::sleep_for(secs(40));
  // The silent session above used connection 0, so this one is connection 1.
  eventsub().send_ping(1, "hi");
  EXPECT_EQ(failure(welcomed), "EventSub keepalive timeout \u2014 reconnecting");
  // The ping comes 40 seconds in and starts a new window of 60, which makes 100. Without the
  // renewal the session would have ended at about 60.
  EXPECT_GE(Clock::now() - start, secs(100));
  EXPECT_EQ(eventsub().pongs(1), std::vector<std::string>{"hi"});
}

TEST_F(EventSubSessionTest, FailureTexts) {
  struct Case {
    std::function<void(FakeEventSub&)> act;  // on connection 0 once it is listening
    std::string expected;
  };
  // The broken envelope is 33 characters long, and the missing field is noticed at its closing
  // brace, hence column 33. The oversized message exceeds the cap by a single byte. The revocation
  // has to stay last, because the checks after the loop read the entries and the status it leaves
  // behind.
  const Case cases[] = {
      {[](FakeEventSub& f) { f.drop(0); }, "ws closed"},
      {[](FakeEventSub& f) { f.send_close(0); }, "ws closed by server"},
      {[](FakeEventSub& f) { f.send_text(0, R"({"metadata":{"message_type":"x"}})"); },
       "bad ws json: missing field `payload` at line 1 column 33"},
      {[](FakeEventSub& f) { f.send_text(0, std::string(kWsMessageCap + 1, ' ')); },
       "ws read: The WebSocket message exceeded the locally configured limit"},
      {[](FakeEventSub& f) { f.send_text(0, FakeEventSub::revocation()); }, "subscription revoked"},
  };
  for (const Case& c : cases) {
    // A server for each case keeps the socket under test at index 0.
    testing::FakeEventSub server;
    server.on_connect([](std::size_t, const std::string&) {
      return std::vector<std::string>{FakeEventSub::welcome("s1", 600)};
    });
    // Without this, the listening entry of the previous case would satisfy the wait below before
    // the new session is ready.
    app().clear();
    auto session = testing::start(
        app().runtime(), run_eventsub_session("cid", "chan", server.url(), app(), stop->watch(), cells));
    ASSERT_TRUE(wait_detail(kListening)) << c.expected;
    c.act(server);
    EXPECT_EQ(failure(session), c.expected);
  }
  // The revocation's own notice and status.
  EXPECT_EQ(count_details("Twitch revoked the ad subscription \u2014 reconnect the bot."), 1u);
  EXPECT_FALSE(cells->eventsub_listening.load());
  EXPECT_EQ(ads_error(), "Ad EventSub subscription was revoked. Reconnect the bot.");

  eventsub().on_connect([](std::size_t, const std::string&) {
    return std::vector<std::string>{
        R"({"metadata":{"message_type":"session_welcome"},"payload":{"session":{"keepalive_timeout_seconds":5}}})"};
  });
  // The reader's own error is kept behind a prefix that names the stage, so the text still tells
  // which field was missing.
  auto bad_welcome = start_session();
  EXPECT_THAT(failure(bad_welcome), StartsWith("welcome payload: missing field `id`"));
}

TEST_F(EventSubSessionTest, FailuresBeforeTheWelcome) {
  // No token: the text is shown as an activity entry too.
  ASSERT_TRUE(store().remove(credential_entry::twitch_ads_access_token).ok());
  auto no_token = start_session();
  EXPECT_EQ(failure(no_token), "Not logged in. Connect your Twitch account first.");
  EXPECT_EQ(count_details("Not logged in. Connect your Twitch account first."), 1u);

  // The token has to be back, or the next session would fail at the same place and never try to
  // connect.
  authorize_streamer();
  std::future<Status> refused =
      testing::start(app().runtime(),
                     run_eventsub_session("cid", "chan", "ws://127.0.0.1:1/ws", app(), stop->watch(), cells));
  // The rest of the text comes from the network layer and may differ between systems, so only the
  // prefix is compared.
  EXPECT_THAT(failure(refused), StartsWith("connect failed: "));

  welcome_every_connection();
  twitch().on(TwitchPath::subscriptions_create, FakeReply::json(403, "{}"));
  auto subscribe = start_session();
  // The text is kept because it is checked twice: as the result of the session and as the activity
  // entry shown to the user.
  const std::string text = failure(subscribe);
  EXPECT_THAT(text, StartsWith("Could not subscribe to ad breaks. Needs channel:read:ads"));
  EXPECT_EQ(count_details(text), 1u);
  EXPECT_TRUE(eventsub().client_sent_close(0) || eventsub().wait_ended(0));
}

TEST_F(EventSubSessionTest, ReconnectHandlesTheOldSocketUntilTheNewWelcome) {
  eventsub().on_connect([](std::size_t i, const std::string&) {
    if (i == 0) return std::vector<std::string>{FakeEventSub::welcome("s1", 600)};
    // The second connection opens with a keepalive, so the test decides when the handover happens,
    // and a frame that is not a welcome must not complete it.
    return std::vector<std::string>{FakeEventSub::keepalive()};
  });
  auto session = start_session();
  ASSERT_TRUE(wait_detail(kListening));
  eventsub().send_text(0, FakeEventSub::reconnect("s1", eventsub().url("/ws?reconnect=1")));
  ASSERT_TRUE(eventsub().wait_for_connection(1));
  EXPECT_EQ(eventsub().target(1), "/ws?reconnect=1");

  // The new socket has no welcome yet, so the old one still has to deliver breaks. Closing it too
  // early would lose this one.
  eventsub().send_text(0, notification(30));
  ASSERT_TRUE(wait_detail(started(30)));
  eventsub().send_text(1, FakeEventSub::welcome("s2", 600));
  // The old socket may go only now that the new one has been welcomed.
  ASSERT_TRUE(eventsub().wait_ended(0));
  EXPECT_TRUE(eventsub().client_sent_close(0));

  set_now(now() + 100);
  eventsub().send_text(1, notification(45));
  ASSERT_TRUE(wait_detail(started(45)));
  // The subscription moves along with the reconnect, so there is still just the one create call,
  // and the listening entry is not repeated.
  EXPECT_EQ(twitch().requests(TwitchPath::subscriptions_create).size(), 1u);
  EXPECT_EQ(count_details(kListening), 1u);
  EXPECT_TRUE(cells->eventsub_listening.load());

  stop->raise();
  EXPECT_EQ(failure(session), "stopped");
  EXPECT_TRUE(eventsub().wait_ended(1));
}

TEST_F(EventSubSessionTest, ReconnectRefusalsAndTimeout) {
  eventsub().on_connect([](std::size_t i, const std::string&) {
    // Connections 0 and 1 are the first sockets of the two sessions below. Connection 2 is the
    // second session's reconnect and receives nothing.
    if (i <= 1) return std::vector<std::string>{FakeEventSub::welcome("s1", 600)};
    return std::vector<std::string>{};
  });
  // An empty address is ignored; another host is refused without connecting.
  auto elsewhere = start_session();
  ASSERT_TRUE(wait_detail(kListening));
  eventsub().send_text(0, FakeEventSub::reconnect("s1", ""));
  // The port is the same, but the host differs from the one first connected to, and that is enough
  // for a refusal.
  eventsub().send_text(0,
                       FakeEventSub::reconnect("s1", "ws://localhost:" + std::to_string(eventsub().port())));
  EXPECT_EQ(failure(elsewhere), "reconnect connect failed: the address is not on the EventSub host");
  // A count of one shows that the address was judged before a socket was opened.
  EXPECT_EQ(eventsub().connection_count(), 1u);

  // No welcome on the new socket within 15 seconds.
  auto silent = start_session();
  // The first session's entry is still in the list, so the second session is ready only when there
  // are two.
  ASSERT_TRUE(wait_detail(kListening, 2));
  eventsub().send_text(1, FakeEventSub::reconnect("s1", eventsub().url("/ws")));
  const auto start = Clock::now();
  EXPECT_EQ(failure(silent), "reconnect welcome timeout");
  EXPECT_GE(Clock::now() - start, secs(15));
}

TEST_F(EventSubSessionTest, SupervisorBacksOffByTheFailureText) {
  // "ws closed" waits 5 seconds; a refusal naming channel:read:ads waits 60.
  eventsub().on_connect([](std::size_t i, const std::string&) {
    return std::vector<std::string>{FakeEventSub::welcome("s" + std::to_string(i + 1), 600)};
  });
  const auto started = Clock::now();
  auto task = testing::start(app().runtime(), run_eventsub_task(app(), "cid", "chan", stop->watch()));
  ASSERT_TRUE(wait_detail(kListening));
  const auto dropped = Clock::now();
  eventsub().drop(0);
  ASSERT_TRUE(eventsub().wait_for_connection(1));
  // An upper limit of 60 is enough to tell the short wait from the long one.
  EXPECT_LT(Clock::now() - dropped, secs(60));
  ASSERT_TRUE(wait_detail(kListening, 2));

  twitch().on(TwitchPath::subscriptions_create, FakeReply::json(403, "{}"));
  eventsub().drop(1);
  ASSERT_TRUE(eventsub().wait_for_connection(2));
  const auto refused = Clock::now();
  // Once the status names the 403, the refusal has been handled, so the pause below falls into the
  // wait that follows it.
  EXPECT_TRUE(
      eventually([&] { return ads_error().has_value() && ads_error()->find("403") != std::string::npos; }));
  // Thirty seconds are well past the short wait of 5 and well short of 60, so a fourth connection
  // here would mean that the wrong wait was chosen.
  std::this_thread::sleep_for(secs(30));
  EXPECT_EQ(eventsub().connection_count(), 3u);

  // The stop ends the long wait at once.
  stop->raise();
  testing::finish(task);
  EXPECT_LT(Clock::now() - refused, secs(60));
  EXPECT_FALSE(ads_listening());
  EXPECT_EQ(ads_error(), std::nullopt);
  // One poller for the whole bot session (a poll every 15 seconds), not one per EventSub session.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  // The division rounds down, and the added one stands for the poll at the start: 70 seconds allow
  // 4 + 1 = 5 polls. A poller for each of the three connections would add its own first poll.
  EXPECT_LE(twitch().requests(TwitchPath::ads_schedule).size(),
            static_cast<std::size_t>(elapsed / secs(15)) + 1);
}

TEST_F(EventSubSessionTest, ADroppedStopSignalEndsTheSessionAtEveryStage) {
  for (int round = 0; round < 3; ++round) {
    // The last stage of a round leaves a handler that sends nothing, so each round has to restore
    // the welcome.
    welcome_every_connection();
    // While listening.
    stop.emplace();
    app().clear();
    auto listening = start_session();
    ASSERT_TRUE(wait_detail(kListening));
    // The flag is destroyed without being raised, and the session has to take that as a stop, or
    // nothing would be left that could end it.
    stop.reset();
    EXPECT_EQ(failure(listening), "stopped");

    // While the subscription call hangs.
    twitch().on(TwitchPath::subscriptions_create, FakeReply::never_answer());
    stop.emplace();
    // Requests add up over the rounds, so the wait compares with the count from before this
    // session rather than with a fixed number.
    const std::size_t before = twitch().requests(TwitchPath::subscriptions_create).size();
    auto subscribing = start_session();
    ASSERT_TRUE(
        eventually([&] { return twitch().requests(TwitchPath::subscriptions_create).size() > before; }));
    stop.reset();
    EXPECT_EQ(failure(subscribing), "stopped");
    // The hanging reply has to be replaced, or the next stage would never reach the listening
    // entry.
    twitch().on(TwitchPath::subscriptions_create, FakeReply::json(202, "{}"));

    // While waiting for a reconnect's welcome.
    eventsub().on_connect(
        [](std::size_t, const std::string&) { return std::vector<std::string>{FakeEventSub::welcome("s", 600)}; });
    stop.emplace();
    app().clear();
    auto reconnecting = start_session();
    ASSERT_TRUE(wait_detail(kListening));
    // The index differs from round to round, so it is taken from the count: the socket opened last
    // is at count - 1.
    const std::size_t index = eventsub().connection_count() - 1;
    // Set only after the first socket has its welcome, so that the reconnect alone is left waiting
    // for one.
    eventsub().on_connect([](std::size_t, const std::string&) { return std::vector<std::string>{}; });
    eventsub().send_text(index, FakeEventSub::reconnect("s", eventsub().url("/ws")));
    ASSERT_TRUE(eventsub().wait_for_connection(index + 1));
    stop.reset();
    EXPECT_EQ(failure(reconnecting), "stopped");
  }
}

TEST_F(EventSubSessionTest, PollerSetsABaselineAndFiresOnlyWhileEventSubIsNotListening) {
  // Both arguments go into the JSON as they are, so a text value must bring its own quotes. An
  // empty duration leaves the key out.
  auto schedule = [](std::string last_ad_at, std::string duration) {
    return FakeReply::json(200, R"({"data":[{"next_ad_at":"x","last_ad_at":)" + last_ad_at +
                                    (duration.empty() ? "" : R"(,"duration":)" + duration) + "}]}");
  };
  // The replies are used in order: t1 sets the baseline, the 401 gives no answer and leaves it
  // alone, the second t1 is no change, and t2 fires. Its duration of 0 is raised to 1, hence "1s"
  // in the entry.
  twitch().once(TwitchPath::ads_schedule, schedule(R"("t1")", "30"));
  twitch().once(TwitchPath::ads_schedule, FakeReply::json(401, "{}"));
  twitch().once(TwitchPath::ads_schedule, schedule(R"("t1")", "30"));
  twitch().once(TwitchPath::ads_schedule, schedule(R"("t2")", "0"));
  twitch().on(TwitchPath::ads_schedule, schedule(R"("t2")", "0"));
  auto poller =
      testing::start(app().runtime(), poll_ads_schedule(app(), "cid", "chan", stop->watch(), cells));
  ASSERT_TRUE(wait_detail("Started (1s via ad schedule) \u2014 running ad_start automations"));
  // The t2 reply keeps repeating, so a single entry shows that an unchanged time does not fire
  // again.
  EXPECT_EQ(count_details("Started (1s via ad schedule) \u2014 running ad_start automations"), 1u);
  auto request = twitch().requests(TwitchPath::ads_schedule).at(0);
  EXPECT_EQ(request.query, "broadcaster_id=42");
  EXPECT_EQ(request.header("Client-Id"), "cid");

  // A change while EventSub listens only moves the baseline.
  cells->eventsub_listening.store(true);
  set_now(now() + 1000);
  twitch().on(TwitchPath::ads_schedule, schedule(R"("t3")", ""));
  const std::size_t polls = twitch().requests(TwitchPath::ads_schedule).size();
  ASSERT_TRUE(eventually([&] { return twitch().requests(TwitchPath::ads_schedule).size() >= polls + 2; }));
  cells->eventsub_listening.store(false);
  // The same t3 is polled again with the flag cleared, and it must not count as news.
  ASSERT_TRUE(eventually([&] { return twitch().requests(TwitchPath::ads_schedule).size() >= polls + 4; }));
  EXPECT_EQ(activity_details().size(), 2u);  // the start above and its end

  const auto raised = Clock::now();
  stop->raise();
  testing::finish(poller);
  // The limit is one poll interval, so the stop has to interrupt the wait between polls.
  EXPECT_LT(Clock::now() - raised, secs(15));
}

// Repeats the session setup with a fake that speaks TLS.
class EventSubTlsTest : public EventSubSessionTest {
 protected:
  EventSubTlsTest() : EventSubSessionTest(FakeEventSub::Options{.tls = true}) {}
};

TEST_F(EventSubTlsTest, SecureEndpointIsVerifiedAgainstItsTrust) {
  welcome_every_connection();
  auto session = start_session();
  ASSERT_TRUE(wait_detail(kListening));
  stop->raise();
  EXPECT_EQ(failure(session), "stopped");

  // The system's roots do not know the test authority.
  WsConnectOptions options;
  // Opened directly with default options, so nothing from the app adds the test authority and the
  // handshake has to fail.
  auto untrusted = run(open_ws_connection(eventsub().url(), options));
  ASSERT_FALSE(untrusted.ok());
  EXPECT_THAT(untrusted.error(), HasSubstr("certificate verify failed"));
}

}  // namespace
}  // namespace quorvane
