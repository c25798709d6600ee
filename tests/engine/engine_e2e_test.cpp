// One road through the bot with the engine on it: a fake Twitch IRC server, a connected bot session, a timer
// posted by the engine loop, a cheer running an automation, a viewer entering a giveaway from chat and the
// draw command announcing the winner in chat.

#include <gtest/gtest.h>

#include "engine/engine_fixture.hpp"
#include "fakes/fake_irc_server.hpp"
#include "fakes/fake_twitch.hpp"
#include "platform/credential_store.hpp"

namespace quorvane {
namespace {

using testing::FakeIrcServer;
using testing::InvokeReply;
using testing::TestApp;

TEST(EngineEndToEnd, TimerCheerAndAGiveawayThroughChat) {
  // This token must equal the one written to the credential store below, or the bot could not log
  // in.
  FakeIrcServer irc({.accepted_token = "tok"});
  auto world = std::make_shared<testing::FakeEngineWorld>();
  world->set("2026-03-01T12:00:00+00:00");
  TestApp::Options options;
  options.tls = true;
  options.irc_endpoint = irc.endpoint();
  options.engine = testing::fake_seams(world);
  options.settings = {{"client_id", "cid"}, {"channel", "chan"}, {"bot_login", "bot"}};
  TestApp app(options);
  ASSERT_TRUE(app.credentials().write(credential_entry::twitch_access_token, "tok").ok());
  app.server().on("GET", "/oauth2/validate", testing::FakeTwitch::validated({}));

  {
    // The lock covers just these direct writes and is released before the bot and engine start
    // using the database.
    std::lock_guard lock(app.state().db.mutex);
    sqlite::Connection& conn = app.state().db.conn;
    ASSERT_TRUE(
        db_upsert_timer(conn, ChatTimer{"", "Follow", "Follow ${channel}!", 10, 0, true, false}).ok());
    ASSERT_TRUE(db_upsert_automation(conn, Automation{"", "Bits thanks", "cheer", "chat",
                                                      "Thanks ${user} for the bits!", true, 0})
                    .ok());
  }
  Giveaway gw;
  gw.title = "Mug";
  gw.prize = "a mug";
  gw.entryCommand = "!enter";
  gw.drawCommand = "!pickwinner";
  gw.winnerCount = 1;
  gw.eligibility = "everyone";
  gw.confirmEntry = true;
  gw.announceTemplate = "🎉 Congratulations ${winner}! You won ${prize}! (${entries} entered)";
  {
    std::lock_guard lock(app.state().db.mutex);
    auto saved = db_upsert_giveaway(app.state().db.conn, gw);
    ASSERT_TRUE(saved.ok());
    // Keep the saved copy: its id is what start_giveaway is given.
    gw = *saved;
  }

  ASSERT_EQ(app.invoke("connect_bot"), (InvokeReply{true, "null"}));
  // Wait until the bot has asked to join before triggering any chat traffic.
  ASSERT_TRUE(irc.wait_for_line([](std::string_view l) { return l == "JOIN #chan"; }));
  // Waits for the exact line, so a text with anything added or missing counts as not said.
  auto said = [&](std::string text) {
    return irc.wait_for_line([&](std::string_view l) { return l == "PRIVMSG #chan :" + text; }).has_value();
  };

  // One tick, run by hand, is enough to make the timer post.
  testing::run(app.app().runtime(), engine_tick(app.app()));
  EXPECT_TRUE(said("Follow chan!"));

  // The bits tag makes this message a cheer as well as chat.
  irc.send_line(testing::fake_privmsg("ann", "chan", "Cheer100 great stream", "bits=100"));
  EXPECT_TRUE(said("Thanks ann for the bits!"));

  ASSERT_EQ(app.invoke("start_giveaway", R"({"id":")" + gw.id + R"("})"), (InvokeReply{true, "null"}));
  irc.send_line(testing::fake_privmsg("bob", "chan", "!enter"));
  // Waiting for this reply also orders the steps: bob's entry has been handled before the draw.
  EXPECT_TRUE(said("@bob you're in! Good luck ✨"));

  // The draw is invoked directly, not typed in chat. With one entrant and one winner, the result
  // cannot vary.
  auto drawn = app.invoke("draw_giveaway");
  ASSERT_TRUE(drawn.ok) << drawn.payload;
  EXPECT_NE(drawn.payload.find(R"("login":"bob")"), std::string::npos);
  EXPECT_TRUE(said("🎉 Congratulations @bob! You won a mug! (1 entered)"));
  // The winner must also be found in the stored history, not just in the draw's reply.
  EXPECT_EQ(app.invoke("list_giveaway_history").payload.find(R"("login":"bob")") != std::string::npos, true);
}

}  // namespace
}  // namespace quorvane
