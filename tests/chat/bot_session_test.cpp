// The bot session end to end: connect_bot through the dispatcher, the chat task against the fake Twitch IRC
// server over TLS, its three sources and every way it ends, and the session's state rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/app_state.hpp"
#include "chat/bot_session.hpp"
#include "db/queries.hpp"
#include "fakes/fake_irc_server.hpp"
#include "fakes/fake_twitch.hpp"
#include "fakes/open_sockets.hpp"
#include "fakes/test_app.hpp"
#include "platform/credential_store.hpp"

namespace quorvane {
namespace {

using testing::FakeCertificate;
using testing::FakeIrcServer;
using testing::FakeReply;
using testing::FakeTwitch;
using testing::InvokeReply;
using testing::TestApp;

// What a command without a result replies on success: the ok flag and the JSON text null.
constexpr InvokeReply kNull{true, "null"};

}  // namespace
}  // namespace quorvane

namespace quorvane::testing {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// InvokeReply. Without it a failed comparison could not show the payload as text.
void PrintTo(const InvokeReply& r, std::ostream* out) {
  *out << (r.ok ? "ok " : "error ") << r.payload;
}
}  // namespace quorvane::testing

namespace quorvane {
namespace {

nlohmann::json status_of(const testing::EmittedEvent& e) {
  return nlohmann::json::parse(e.payload);
}

// A signed-in application whose settings name a channel, with the bot's IRC server behind it.
struct Bot {
  // Passing nullopt leaves the bot with a closed port to connect to. The token and the validate
  // reply can only be set once app exists, and with setup_complete among the settings the
  // application connects by itself, so nothing slow should come before them. The check is an
  // EXPECT because ASSERT cannot be used in a constructor.
  explicit Bot(std::optional<IrcEndpoint> endpoint,
               std::vector<std::pair<std::string, std::string>> settings = {{"client_id", "cid"},
                                                                            {"channel", "StreamerX"},
                                                                            {"bot_login", "BotAcc"}})
      : app({.settings = std::move(settings), .tls = true, .irc_endpoint = std::move(endpoint)}) {
    EXPECT_TRUE(app.credentials().write(credential_entry::twitch_access_token, "tok").ok());
    app.server().on("GET", "/oauth2/validate", FakeTwitch::validated({}));
  }
  std::vector<testing::EmittedEvent> events(std::string_view name) { return app.app().events_named(name); }
  // Copies the status under its lock, because the chat task changes it from another thread.
  BotStatus status() {
    std::lock_guard lock(app.state().status_mutex);
    return app.state().bot_status;
  }
  // Whether a session's stop signal and chat sender are installed.
  std::pair<bool, bool> session_handles() {
    // Both locks are held together so that the two answers describe the same moment; reading them
    // one after the other could mix the states before and after a disconnect.
    std::lock_guard stop_lock(app.state().bot_stop_mutex);
    std::lock_guard tx_lock(app.state().chat_tx_mutex);
    return {app.state().bot_stop.has_value(), app.state().chat_tx.has_value()};
  }
  // Waits for the chat task's own end: the status that clears connected.
  bool wait_disconnected() {
    // Polls for up to 400 × 25 ms = 10 seconds. It returns true at once if no session was ever
    // connected, so callers connect first. The flag may clear before the event is published, which
    // is why tests also wait for the second status-changed.
    for (int i = 0; i < 400; ++i) {
      if (!status().connected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  TestApp app;
};

// The wanted text is moved into the lambda, so the predicate stays valid after this function's
// argument is gone.
auto line_is(std::string want) {
  return [want = std::move(want)](std::string_view line) { return line == want; };
}

TEST(BotSession, LogsInAnswersChatAndEndsWhenTheServerCloses) {
  FakeIrcServer irc({.accepted_token = "tok"});
  Bot bot(irc.endpoint());
  {
    std::lock_guard lock(bot.app.state().db.mutex);
    ChatCommand hello{.id = "",
                      .name = "hello",
                      .aliases = "",
                      .response = "Hi ${user} in ${channel}",
                      .enabled = true,
                      .permission = "everyone",
                      .mediaId = std::nullopt};
    ASSERT_TRUE(db_upsert_command(bot.app.state().db.conn, hello).ok());
  }
  {
    // Puts in values an earlier session might have left. The connect must clear the error but keep
    // the count, so the two chat lines below bring it from 41 to 42 and then 43.
    std::lock_guard lock(bot.app.state().status_mutex);
    bot.app.state().bot_status.chatLines = 41;
    bot.app.state().bot_status.lastError = "earlier";
  }

  EXPECT_EQ(bot.app.invoke("connect_bot"), kNull);
  auto published = bot.events("status-changed");
  // One event, already showing connected: connecting is never published as a separate step.
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].payload,
            R"({"connected":true,"connecting":false,"botLogin":"BotAcc","channel":"StreamerX","live":false,)"
            R"("lastError":null,"chatLines":41,"setupComplete":false,"adsListening":false,"adsError":null})");

  ASSERT_TRUE(irc.wait_for_lines(4));
  // The login lines must come in this order. Nick and channel are sent in lower case, while the
  // status above keeps the spelling from the settings.
  EXPECT_EQ(irc.lines(), (std::vector<std::string>{"CAP REQ :twitch.tv/tags twitch.tv/commands",
                                                   "PASS oauth:tok", "NICK botacc", "JOIN #streamerx"}));

  irc.send_line("PING :tmi.twitch.tv");
  EXPECT_TRUE(irc.wait_for_line(line_is("PONG :tmi.twitch.tv")));
  irc.send_line("@badges=;display-name=Ann;user-id=7 PING :x");  // tagged: ignored
  // A chat line split across TLS records, and a command answered on the connection.
  const std::string chat = testing::fake_privmsg("ann", "streamerx", "!Hello there");
  // The line arrives in three pieces: its first 20 characters, the rest with the CR, and the LF
  // alone. The reader has to hold on to the partial line until the LF. "!Hello" also has to match
  // the command stored as "hello".
  irc.send(chat.substr(0, 20));
  irc.send(chat.substr(20) + "\r");
  irc.send("\n");
  EXPECT_TRUE(irc.wait_for_line(line_is("PRIVMSG #streamerx :Hi ann in StreamerX")));
  ASSERT_TRUE(bot.app.app().wait_for("chat-message"));
  EXPECT_EQ(bot.events("chat-message")[0].payload, R"({"message":"!Hello there","user":"ann"})");
  EXPECT_EQ(bot.status().chatLines, 42u);
  // Mixes characters JSON must escape (quote, backslash, tab, 0x01) with ones it may leave as they
  // are (DEL, a two-byte letter and a four-byte emoji). The payload has to equal the JSON
  // library's output byte for byte.
  const std::string tricky = "q\"b\\s\tc\x01\x7f é \U0001F600";
  irc.send_line(testing::fake_privmsg("bob", "streamerx", tricky));
  ASSERT_TRUE(bot.app.app().wait_for("chat-message", 2));
  EXPECT_EQ(bot.events("chat-message")[1].payload,
            nlohmann::json({{"message", tricky}, {"user", "bob"}}).dump());

  // Queued texts go out as one PRIVMSG each; CR, LF and NUL cannot start a second command.
  EXPECT_EQ(bot.app.invoke("send_chat", R"({"message":"  hi\r\nJOIN #other\u0000x  "})"), kNull);
  // The outer spaces are trimmed and CR, LF and NUL each become one space, so "hi", CR, LF, "JOIN"
  // arrives as "hi", two spaces, "JOIN" on a single line.
  EXPECT_TRUE(irc.wait_for_line(line_is("PRIVMSG #streamerx :hi  JOIN #other x")));
  // The match is on the whole line, so it would succeed only if the text had been split into a
  // command of its own.
  EXPECT_FALSE(irc.wait_for_line(line_is("JOIN #other"), 0, 0, std::chrono::milliseconds(100)));

  irc.close();
  ASSERT_TRUE(bot.wait_disconnected());
  ASSERT_TRUE(bot.app.app().wait_for("status-changed", 2));
  EXPECT_TRUE(bot.events("bot-error").empty());
  EXPECT_EQ(bot.status().lastError, std::nullopt);  // cleared by the connect, not set by a clean end
  // A task that ended by itself leaves its chat sender installed, so sending fails with "channel
  // closed". Only disconnect_bot removes the sender, after which the reply changes to "Bot is not
  // connected."
  EXPECT_EQ(bot.app.invoke("send_chat", R"({"message":"late"})"), (InvokeReply{false, "channel closed"}));
  EXPECT_EQ(bot.app.invoke("disconnect_bot"), kNull);
  EXPECT_EQ(bot.app.invoke("send_chat", R"({"message":"late"})"),
            (InvokeReply{false, "Bot is not connected."}));
  // 41 plus the two chat lines received; neither the bot's own messages nor the refused sends are
  // counted.
  EXPECT_EQ(bot.status().chatLines, 43u);
}

TEST(BotSession, HowTheChatTaskEnds) {
  struct Case {
    const char* name;
    std::function<void(FakeIrcServer&)> act;
    std::optional<std::string> error;
  };
  // A case with nullopt is a quiet end; the others must be reported to the user. In the UTF-8 case
  // 0xC3 opens a two-byte character but a CR follows, and the PING line before it is valid. 70 ×
  // 1024 = 71680 bytes without a line end exceed the 65536 allowed.
  const Case cases[] = {
      {"close without TLS close-notify", [](FakeIrcServer& s) { s.close_without_notify(); }, std::nullopt},
      {"connection reset", [](FakeIrcServer& s) { s.reset(); }, "Connection reset by peer"},
      {"invalid UTF-8", [](FakeIrcServer& s) { s.send("PING :ok\r\n:x PRIVMSG #c :caf\xC3\r\n"); },
       "stream did not contain valid UTF-8"},
      {"a line without end over the cap", [](FakeIrcServer& s) { s.send(std::string(70 * 1024, 'a')); },
       "IRC line longer than 65536 bytes"},
      {"login refused", [](FakeIrcServer&) {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool refuse = std::string_view(c.name) == "login refused";
    // The bot always logs in with "tok", so a server that accepts only "other" refuses it.
    FakeIrcServer irc({.accepted_token = refuse ? "other" : "tok"});
    Bot bot(irc.endpoint("127.0.0.1"));
    ASSERT_EQ(bot.app.invoke("connect_bot"), kNull);
    // Waiting for the login lines puts each ending after the login has been sent. They are
    // expected in the refused case too, so the client sends all four without waiting for an
    // answer.
    ASSERT_TRUE(irc.wait_for_lines(4));
    c.act(irc);
    ASSERT_TRUE(bot.wait_disconnected());
    ASSERT_TRUE(bot.app.app().wait_for("status-changed", 2));
    auto errors = bot.events("bot-error");
    auto statuses = bot.events("status-changed");
    // One status for the connect and one for the end, with no extra event for the error.
    EXPECT_EQ(statuses.size(), 2u);
    EXPECT_FALSE(status_of(statuses.back())["connected"].get<bool>());
    if (c.error) {
      ASSERT_EQ(errors.size(), 1u);
      // The payload is a JSON string, quotes included, so the expected text is dumped as JSON
      // before comparing.
      EXPECT_EQ(errors[0].payload, nlohmann::json(*c.error).dump());
      EXPECT_EQ(status_of(statuses.back())["lastError"], *c.error);
    } else {
      EXPECT_TRUE(errors.empty());
      EXPECT_TRUE(status_of(statuses.back())["lastError"].is_null());
    }
  }
}

TEST(BotSession, ConnectionFailuresArriveAfterTheConnectedSnapshot) {
  FakeIrcServer wrong_name({.certificate = FakeCertificate::other_name});
  struct Case {
    std::optional<IrcEndpoint> endpoint;
    std::string error_prefix;
  };
  // Each endpoint fails at a different stage: the TCP connect, the certificate check, and loading
  // a CA file that does not exist. Only a prefix is compared, so the wording that follows it may
  // vary.
  const Case cases[] = {
      {std::nullopt, "IRC connect failed: Connection refused"},  // the closed port
      {wrong_name.endpoint("localhost"), "TLS handshake failed: certificate verify failed"},
      {IrcEndpoint{"localhost", wrong_name.port(), "/no/such/ca.pem"}, "TLS init failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error_prefix);
    Bot bot(c.endpoint);
    // The command still replies null: the connection is made later by the chat task, so its
    // failure can reach the user only through events and the status.
    ASSERT_EQ(bot.app.invoke("connect_bot"), kNull);
    ASSERT_TRUE(bot.app.app().wait_for("status-changed", 2));
    auto events = bot.app.app().events();
    std::vector<std::string> names;
    // Keeps the order across both event names, which asking for each name separately would lose.
    for (const auto& e : events)
      if (e.name == "status-changed" || e.name == "bot-error") names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"status-changed", "bot-error", "status-changed"}));
    EXPECT_TRUE(status_of(bot.events("status-changed")[0])["connected"].get<bool>());
    const std::string error = nlohmann::json::parse(bot.events("bot-error")[0].payload);
    EXPECT_EQ(error.rfind(c.error_prefix, 0), 0u) << error;
    BotStatus after = bot.status();
    EXPECT_FALSE(after.connected);
    EXPECT_FALSE(after.connecting);
    EXPECT_EQ(after.lastError, error);
  }
}

TEST(BotSession, RefusedConnectsStartNothingAndTheNextOneTriesAgain) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> settings;
    bool token;
    bool break_settings;
    std::string reply;
  };
  const Case cases[] = {
      {{{"client_id", "cid"}}, true, false, "Connect Twitch and set a channel first."},
      {{{"channel", "c"}}, true, false, "Connect Twitch and set a channel first."},
      {{{"client_id", "cid"}, {"channel", "c"}},
       false,
       false,
       "Not logged in. Connect your Twitch account first."},
      {{{"client_id", "cid"}, {"channel", "c"}}, true, true, ""},  // the database's own text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    Bot bot(std::nullopt, c.settings);
    if (!c.token) {
      // The Bot constructor stored a token, so the case without one has to take it away again.
      ASSERT_TRUE(bot.app.credentials().remove(credential_entry::twitch_access_token).ok());
    }
    // Without its table the settings query fails. That case leaves reply empty, so the test checks
    // only that the call fails and not the exact message.
    if (c.break_settings) bot.app.exec("DROP TABLE settings");
    InvokeReply reply = bot.app.invoke("connect_bot");
    EXPECT_FALSE(reply.ok);
    if (!c.reply.empty()) {
      EXPECT_EQ(reply.payload, c.reply);
    }
    // A refused connect leaves the status at its defaults: no connecting flag, and no lastError,
    // since the caller already has the reason in the reply.
    EXPECT_EQ(bot.status(), BotStatus{});
    EXPECT_TRUE(bot.app.app().events().empty());
    EXPECT_FALSE(bot.app.state().chat_tx);
    // Not stuck in "connecting": the next call runs the whole way again.
    EXPECT_EQ(bot.app.invoke("connect_bot"), reply);
  }
}

TEST(BotSession, ANameOfSpacesIsNotEmptyAndTheChannelStandsInForTheBotLogin) {
  FakeIrcServer irc;
  // A client id of one space passes the check for missing settings. The names are put in lower
  // case but not trimmed, so " Chan " gives "NICK" with two spaces before "chan", and the "#" of
  // the JOIN is followed by a space.
  Bot bot(irc.endpoint(), {{"client_id", " "}, {"channel", " Chan "}});
  ASSERT_EQ(bot.app.invoke("connect_bot"), kNull);
  ASSERT_TRUE(irc.wait_for_lines(4));
  EXPECT_EQ(irc.lines()[2], "NICK  chan ");
  EXPECT_EQ(irc.lines()[3], "JOIN # chan ");
  EXPECT_EQ(bot.status().botLogin, " Chan ");
  EXPECT_EQ(bot.status().channel, " Chan ");
}

TEST(BotSession, ASecondConnectWhileConnectedDoesNothing) {
  FakeIrcServer irc;
  Bot bot(irc.endpoint());
  auto r = bot.app.invoke("connect_bot");
  ASSERT_EQ(r, kNull) << r.payload;
  ASSERT_TRUE(irc.wait_for_lines(4));
  // Drops the first connect's events, so that anything recorded afterwards comes from the second
  // call.
  bot.app.app().clear();
  EXPECT_EQ(bot.app.invoke("connect_bot"), kNull);
  EXPECT_TRUE(bot.app.app().events().empty());
  EXPECT_FALSE(irc.wait_for_connections(2, std::chrono::milliseconds(200)));
}

TEST(BotSession, TwoRacingConnectsStartOneSession) {
  FakeIrcServer irc;
  Bot bot(irc.endpoint());
  std::vector<testing::PendingInvoke> calls;
  // All four calls are started before any is waited for, so they can overlap. The ones that do not
  // start the session must still reply null rather than an error.
  for (int i = 0; i < 4; ++i) calls.push_back(bot.app.start_invoke("connect_bot"));
  for (auto& call : calls) EXPECT_EQ(call.wait(), kNull);
  ASSERT_TRUE(irc.wait_for_lines(4));
  EXPECT_FALSE(irc.wait_for_connections(2, std::chrono::milliseconds(300)));
  EXPECT_EQ(bot.events("status-changed").size(), 1u);
}

TEST(BotSession, CallersThatCannotAwaitGetTheSameConnect) {
  {
    FakeIrcServer irc;
    Bot bot(irc.endpoint());
    EXPECT_TRUE(connect_bot_session_and_wait(bot.app.app(), bot.app.state()).ok());
    EXPECT_TRUE(bot.status().connected);
    EXPECT_TRUE(irc.wait_for_lines(4));
  }
  // With no channel set, the blocking call returns the same text that the connect_bot command
  // gives.
  Bot unset(std::nullopt, {{"client_id", "cid"}});
  EXPECT_EQ(connect_bot_session_and_wait(unset.app.app(), unset.app.state()).error(),
            "Connect Twitch and set a channel first.");
}

TEST(BotSession, DisconnectEndsTheTaskQuietly) {
  FakeIrcServer irc;
  Bot bot(irc.endpoint());
  ASSERT_EQ(bot.app.invoke("connect_bot"), kNull);
  ASSERT_TRUE(irc.wait_for_lines(4));
  EXPECT_EQ(bot.app.invoke("disconnect_bot"), kNull);
  EXPECT_TRUE(irc.wait_for_disconnect());
  // connect, disconnect_bot, and the chat task's own end
  ASSERT_TRUE(bot.app.app().wait_for("status-changed", 3));
  EXPECT_TRUE(bot.events("bot-error").empty());
  EXPECT_FALSE(bot.status().connected);
}

TEST(BotSession, AnEndedSessionNeverClearsItsSuccessor) {
  FakeIrcServer irc;
  Bot bot(irc.endpoint());
  ASSERT_EQ(bot.app.invoke("connect_bot"), kNull);
  ASSERT_TRUE(irc.wait_for_lines(4));
  EXPECT_EQ(bot.app.invoke("disconnect_bot"), kNull);
  EXPECT_EQ(bot.app.invoke("connect_bot"), kNull);
  // The last argument picks the connection, counted from 0: the first must be closed, and the
  // second must have logged in.
  ASSERT_TRUE(irc.wait_for_disconnect(0));
  ASSERT_TRUE(irc.wait_for_lines(4, 1));
  // The first task has ended and told the page; the second session is still the connected one.
  ASSERT_TRUE(bot.app.app().wait_for("status-changed", 4));
  EXPECT_TRUE(bot.status().connected);
  // The first task may end before or after the second connect publishes, so the last event can
  // come from either. It must show connected in both cases.
  EXPECT_TRUE(status_of(bot.events("status-changed").back())["connected"].get<bool>());
  EXPECT_EQ(bot.app.invoke("send_chat", R"({"message":"second"})"), kNull);
  EXPECT_TRUE(irc.wait_for_line(line_is("PRIVMSG #streamerx :second"), 1));
}

TEST(BotSession, ADisconnectDuringTheConnectWins) {
  FakeIrcServer irc;
  Bot bot(irc.endpoint());
  std::promise<void> release;
  // The handler may be copied, which a plain future does not allow; a shared_future can be copied,
  // and every copy waits for the same release.
  std::shared_future<void> released = release.get_future().share();
  bot.app.server().on("GET", "/oauth2/validate", [released](const testing::RecordedRequest&) {
    released.wait();
    return FakeTwitch::validated({});
  });
  auto connect = bot.app.start_invoke("connect_bot");
  // Once the request has arrived, the connect is known to be waiting inside its token check, so
  // the disconnect below lands in the middle of it.
  ASSERT_TRUE(bot.app.server().wait_for_request(0));
  EXPECT_EQ(bot.app.invoke("disconnect_bot"), kNull);
  release.set_value();
  // The overtaken connect still replies null, but it must install neither handle, open no
  // connection and leave the status at its defaults.
  EXPECT_EQ(connect.wait(), kNull);
  EXPECT_EQ(bot.status(), BotStatus{});
  EXPECT_FALSE(bot.app.state().chat_tx);
  EXPECT_FALSE(bot.app.state().bot_stop);
  EXPECT_FALSE(irc.wait_for_connections(1, std::chrono::milliseconds(300)));
  // The next connect goes ahead.
  EXPECT_EQ(bot.app.invoke("connect_bot"), kNull);
  EXPECT_TRUE(irc.wait_for_lines(4));
}

// A connect may finish at any point of a disconnect (the UI's and the control API's alike): the end is either
// no session, or the session that the status shows, never a chat task left logged in behind a status that
// says disconnected. The connect is held in its token check and let go just before the disconnect's step n,
// for every n, and last after the whole disconnect.
TEST(BotSession, AConnectFinishingAtAnyStepOfADisconnectLeavesNoHiddenSession) {
  // There is no fixed number of steps here. The loop ends after the first round in which the
  // disconnect finished before reaching the chosen step, so steps added to the disconnect later
  // are covered as well.
  for (int step = 0;; ++step) {
    SCOPED_TRACE("the connect finishes before step " + std::to_string(step) + " of the disconnect");
    FakeIrcServer irc;
    Bot bot(irc.endpoint("127.0.0.1"));
    std::promise<void> release;
    bot.app.server().on("GET", "/oauth2/validate",
                        [released = release.get_future().share()](const testing::RecordedRequest&) {
                          released.wait();
                          return FakeTwitch::validated({});
                        });
    testing::PendingInvoke connect = bot.app.start_invoke("connect_bot");
    ASSERT_TRUE(bot.app.server().wait_for_request(0));
    // Must run exactly once in each round, since setting a promise twice throws. It also waits for
    // the reply, so the connect has fully finished before the disconnect goes on.
    auto finish_connect = [&] {
      release.set_value();
      EXPECT_EQ(connect.wait(), kNull);
    };
    int steps = 0;
    // Runs before each step of the disconnect and counts from 0. If it ran three times, rounds 0
    // to 2 would finish the connect inside the disconnect, while in round 3 steps stays at 3,
    // inside is false, and the connect is released afterwards.
    bot.app.state().before_disconnect_step = [&] {
      if (steps++ == step) finish_connect();
    };
    EXPECT_EQ(bot.app.invoke("disconnect_bot"), kNull);
    const bool inside = steps > step;
    if (!inside) finish_connect();

    const BotStatus status = bot.status();
    EXPECT_FALSE(status.connecting);
    // The stop signal and the chat sender must both be there when the status shows connected, and
    // both be gone when it does not.
    EXPECT_EQ(bot.session_handles(), std::make_pair(status.connected, status.connected));
    if (status.connected) {
      EXPECT_TRUE(irc.wait_for_lines(4));
    } else {
      // A chat task that was started ends, publishing once more: after the connect's connected status and
      // the disconnect's own.
      const auto published = bot.events("status-changed");
      const bool started = std::any_of(published.begin(), published.end(), [](const auto& e) {
        return status_of(e)["connected"].template get<bool>();
      });
      // If the connect never showed connected, the disconnect's own status is the only one to
      // expect.
      EXPECT_TRUE(bot.app.app().wait_for("status-changed", started ? 3 : 1));
      // The socket count is taken from outside the application, so it reveals a chat task that is
      // still logged in even when the status says otherwise.
      EXPECT_EQ(testing::open_sockets_to(irc.port()), 0u);
      EXPECT_FALSE(bot.status().connected);
    }
    if (!inside) break;
  }
}

// Waits for a condition nothing announces (a socket the kernel holds); false after ten seconds.
bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A chat server that stalls the TCP connect, the TLS handshake or a write holds the chat task only until the
// stop signal: after a disconnect the task has ended, its socket is closed and the status shows no session.
TEST(BotSession, ADisconnectEndsATaskStuckOnAStalledServer) {
  using Stall = FakeIrcServer::Stall;
  const std::pair<Stall, const char*> cases[] = {
      {Stall::accept, "the TCP connect"}, {Stall::handshake, "the TLS handshake"}, {Stall::reading, "a write"}};
  for (const auto& [stall, name] : cases) {
    SCOPED_TRACE(name);
    FakeIrcServer irc({.stall = stall});
    Bot bot(irc.endpoint("127.0.0.1"));
    const std::size_t before = testing::open_sockets_to(irc.port());  // the stalled server's own, if any
    ASSERT_EQ(bot.app.invoke("connect_bot"), kNull);
    // The disconnect must come only once the task is really stuck, and each stall shows that
    // differently. A stalled TCP connect gives the server nothing to report, so the test looks for
    // the new socket instead.
    switch (stall) {
      case Stall::accept:
        ASSERT_TRUE(eventually([&] { return testing::open_sockets_to(irc.port()) > before; }));
        break;
      case Stall::handshake:
        ASSERT_TRUE(irc.wait_for_stall());
        break;
      default: {
        ASSERT_TRUE(irc.wait_for_lines(4));
        {
          // Far more than the socket buffers of both ends hold: with nobody reading, the write cannot end.
          std::lock_guard lock(bot.app.state().chat_tx_mutex);
          // 16 MiB placed straight in the session's queue, without going through the send_chat
          // command.
          ASSERT_TRUE(bot.app.state().chat_tx->send(std::string(16 << 20, 'x')).ok());
        }
        ASSERT_TRUE(irc.wait_for_stall());
      }
    }
    EXPECT_EQ(bot.app.invoke("disconnect_bot"), kNull);
    // connect, disconnect_bot, and the chat task's own end
    if (!bot.app.app().wait_for("status-changed", 3)) {
      ADD_FAILURE() << "the chat task did not end";
      continue;
    }
    EXPECT_EQ(testing::open_sockets_to(irc.port()), before);
    const BotStatus status = bot.status();
    EXPECT_FALSE(status.connected);
    EXPECT_FALSE(status.connecting);
    // Being stopped is not an error, even if it cuts off a connect, a handshake or a write.
    EXPECT_EQ(status.lastError, std::nullopt);
    EXPECT_TRUE(bot.events("bot-error").empty());
  }
}

// A server that takes the connection and never answers the handshake meets the handshake's deadline: the
// task ends with an error the user is shown, and its socket is closed.
TEST(BotSession, AHandshakeThatNeverCompletesMeetsItsDeadline) {
  FakeIrcServer irc({.stall = FakeIrcServer::Stall::handshake});
  IrcEndpoint endpoint = irc.endpoint("127.0.0.1");
  // Shortens the deadline to 200 ms so the test does not have to wait for the usual one.
  endpoint.tls_handshake_deadline = std::chrono::milliseconds(200);
  Bot bot(endpoint);
  ASSERT_EQ(bot.app.invoke("connect_bot"), kNull);
  ASSERT_TRUE(bot.app.app().wait_for("status-changed", 2));
  const std::string error = "TLS handshake failed: Connection timed out";
  ASSERT_EQ(bot.events("bot-error").size(), 1u);
  EXPECT_EQ(bot.events("bot-error")[0].payload, nlohmann::json(error).dump());
  EXPECT_FALSE(bot.status().connected);
  EXPECT_EQ(bot.status().lastError, error);
  // Confirms that the server had reached its stall, so the error came from the deadline and not
  // from a failed connection.
  EXPECT_TRUE(irc.wait_for_stall());
  EXPECT_EQ(testing::open_sockets_to(irc.port()), 0u);
}

// Gives an empty string while the file does not exist yet, so the loops below can start polling
// before the log is written.
std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(AutoConnect, ConnectsASetUpApplicationAndLogsTheOutcome) {
  FakeIrcServer irc;
  // No connect_bot is called in this test; setup_complete set to "1" is what makes the application
  // connect at start-up.
  Bot bot(irc.endpoint(), {{"setup_complete", "1"}, {"client_id", "cid"}, {"channel", "c"}});
  ASSERT_TRUE(irc.wait_for_lines(4));
  EXPECT_EQ(irc.lines()[3], "JOIN #c");
  // The command is added after the login and still gets an answer, so the session does not depend
  // on a list read when it connected.
  bot.app.exec(
      "INSERT INTO commands (id, name, aliases, response, enabled, permission, global_cooldown, "
      "user_cooldown) "
      "VALUES ('c1', 'hi', '', 'Hello ${user}!', 1, 'everyone', 0, 0)");
  irc.send_line(testing::fake_privmsg("ann", "c", "!hi"));
  EXPECT_TRUE(irc.wait_for_line(line_is("PRIVMSG #c :Hello ann!")));
  // The login lines can reach the server before the outcome is logged, so this polls for up to 100
  // × 20 ms = 2 seconds.
  for (int i = 0;
       i < 100 && read_text(bot.app.data_dir() / "startup.log").find("auto-connect") == std::string::npos;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(read_text(bot.app.data_dir() / "startup.log").find(" auto-connect ok\n"), std::string::npos);
}

TEST(AutoConnect, LogsWhyItSkippedAndStaysSilentWhenNotSetUp) {
  {
    // Uses TestApp directly because Bot would store a token, and this case needs the start-up
    // connect to find none.
    TestApp app({.settings = {{"setup_complete", "1"}, {"client_id", "cid"}, {"channel", "c"}}});
    const auto log = app.data_dir() / "startup.log";
    for (int i = 0; i < 100 && read_text(log).find("auto-connect") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(
        read_text(log).find(" auto-connect skipped: Not logged in. Connect your Twitch account first.\n"),
        std::string::npos);
  }
  // Only the exact text "1" counts as set up; "true", "01" and an empty value do not.
  for (const char* flag : {"true", "01", ""}) {
    TestApp app({.settings = {{"setup_complete", flag}, {"client_id", "cid"}, {"channel", "c"}}});
    // That nothing was logged can only be shown by waiting: checking straight away would pass even
    // if an attempt came a moment later.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    EXPECT_EQ(read_text(app.data_dir() / "startup.log").find("auto-connect"), std::string::npos) << flag;
  }
}

}  // namespace
}  // namespace quorvane
