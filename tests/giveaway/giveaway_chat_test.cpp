/*
 * Tests how chat messages and page commands drive a giveaway run. Most tests save a giveaway with
 * add(), open a run with start(), and pass messages to the chat handler through say(), then
 * compare the returned outcome with the entries table and the recorded events. The later tests go
 * through the dispatcher instead, covering start, stop, draw, the active run and the history.
 */
#include <gtest/gtest.h>

#include "engine/engine_fixture.hpp"
#include "giveaway/giveaway_chat.hpp"
#include "giveaway/giveaway_runs.hpp"

namespace quorvane {
namespace {

using testing::Activity;
using testing::EngineTest;
using testing::InvokeReply;
using Kind = GiveawayChatOutcome::Kind;

// Id, login and display name all differ, so an expected text shows which one was used: "ann" has
// the id "id-ann" and is "Dann" in the entry activity but "@ann" among the winners.
ChatMessage viewer(std::string name, std::string text) {
  ChatMessage m;
  m.user_id = "id-" + name;
  m.login = name;
  m.display_name = "D" + name;
  m.text = std::move(text);
  return m;
}
ChatMessage with_roles(ChatMessage m, bool mod, bool sub, bool broadcaster, bool vip = false) {
  m.is_moderator = mod || broadcaster;
  m.is_subscriber = sub;
  m.is_broadcaster = broadcaster;
  m.is_vip = vip;
  return m;
}

class GiveawayChatTest : public EngineTest {
 protected:
  // The entry word is saved as "!Enter" while the tests type "!enter", so each entry also checks
  // that case is ignored. The returned giveaway carries the id that start() needs.
  Giveaway add(std::string eligibility = "everyone", bool exclude_mods = false, bool confirm = false,
               std::int64_t winners = 1) {
    Giveaway g;
    g.title = "Mug";
    g.prize = "a mug";
    g.entryCommand = "!Enter";
    g.drawCommand = "!draw";
    g.winnerCount = winners;
    g.eligibility = std::move(eligibility);
    g.excludeMods = exclude_mods;
    g.confirmEntry = confirm;
    g.announceTemplate = "Won: ${winner} (${entries})";
    g.enabled = false;  // nothing here consults the flag
    return save(db_upsert_giveaway, g);
  }
  // Returns void because ASSERT_EQ requires it; a failure leaves this helper but not the calling
  // test. The events of the start itself are cleared, so tests count only what follows.
  void start(const Giveaway& g) {
    ASSERT_EQ(test_app().invoke("start_giveaway", R"({"id":")" + g.id + R"("})"),
              (InvokeReply{true, "null"}));
    clear_events();
  }
  GiveawayChatOutcome say(const ChatMessage& m) { return handle_giveaway_chat(app(), m); }
  // Counts rows over all runs, not just the open one, and returns the number as text.
  std::string entries() { return scalar("SELECT COUNT(*) FROM giveaway_entries"); }
};

TEST_F(GiveawayChatTest, NoOpenRunMeansNotAGiveawayMessage) {
  add();
  EXPECT_EQ(say(viewer("ann", "!enter")).kind, Kind::NotGiveaway);
}

TEST_F(GiveawayChatTest, WhichMessagesEnter) {
  start(add());
  const std::pair<const char*, bool> cases[] = {
      {"!enter", true},     {"  !ENTER  ", true},     {"!enter please", true},
      {"!entering", false}, {"please !enter", false}, {"enter", false},
  };
  // Each message comes from a new viewer, v0 to v5, so a refused repeat entry cannot be mistaken
  // for a word that did not match. The three matching forms give the count of 3 below.
  int n = 0;
  for (const auto& [text, enters] : cases) {
    auto out = say(viewer("v" + std::to_string(n++), text));
    EXPECT_EQ(out.kind, enters ? Kind::Handled : Kind::NotGiveaway) << text;
  }
  EXPECT_EQ(entries(), "3");
}

TEST_F(GiveawayChatTest, EligibilityModsAndTheBroadcaster) {
  struct Case {
    std::string eligibility;
    bool exclude_mods;
    ChatMessage who;
    bool enters;
  };
  // A moderator passes "sub" without subscribing unless moderators are excluded; a VIP does not.
  // The broadcaster is kept out even when subscribed.
  const std::vector<Case> cases = {
      {"everyone", false, viewer("a", "!enter"), true},
      {"sub", false, viewer("a", "!enter"), false},
      {"sub", false, with_roles(viewer("a", "!enter"), false, false, false, /*vip=*/true), false},
      {"sub", false, with_roles(viewer("a", "!enter"), false, true, false), true},
      {"sub", false, with_roles(viewer("a", "!enter"), true, false, false), true},
      {"sub", true, with_roles(viewer("a", "!enter"), true, false, false), false},
      {"everyone", true, with_roles(viewer("a", "!enter"), true, true, false), false},
      {"Sub", false, viewer("a", "!enter"), true},  // only exactly "sub" restricts
      {"everyone", false, with_roles(viewer("a", "!enter"), false, false, true), false},
      {"everyone", true, with_roles(viewer("a", "!enter"), false, true, true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(
        c.eligibility + (c.exclude_mods ? " exclude" : "") + " mod=" + std::to_string(c.who.is_moderator) +
        " sub=" + std::to_string(c.who.is_subscriber) + " bc=" + std::to_string(c.who.is_broadcaster));
    // The previous case's run is not stopped first, so the cases also rely on the newest start
    // being the run that is consulted.
    start(add(c.eligibility, c.exclude_mods));
    // A refused viewer's message is still consumed as Handled, so only the entry count tells the
    // two results apart.
    EXPECT_EQ(say(c.who).kind, Kind::Handled);
    EXPECT_EQ(entries(), c.enters ? "1" : "0");
    // The next case expects 0 or 1 rows, so this one's entry must go.
    test_app().exec("DELETE FROM giveaway_entries");
  }
}

TEST_F(GiveawayChatTest, EnteringTwiceAndTheConfirmation) {
  const Giveaway g = add("everyone", false, /*confirm=*/true);
  start(g);
  auto first = say(viewer("ann", "!enter"));
  EXPECT_EQ(first.kind, Kind::Reply);
  EXPECT_EQ(first.reply, "@Dann you're in! Good luck ✨");
  auto again = say(viewer("ann", "!enter"));
  EXPECT_EQ(again.kind, Kind::Handled);
  EXPECT_EQ(entries(), "1");
  // Two updates for two messages, although the second added neither a row nor an activity.
  EXPECT_EQ(events("giveaway-updated"), 2u);
  EXPECT_EQ(activities(), (std::vector<Activity>{{"giveaway", "Mug", "Dann entered", "/giveaways", g.id}}));
}

TEST_F(GiveawayChatTest, TheDrawWord) {
  const Giveaway g = add();
  start(g);
  EXPECT_EQ(say(viewer("ann", "!draw")).kind, Kind::Handled);  // no rights: consumed, no reply
  // A moderator may draw, but with no entries the run stays open, as the entry below shows.
  auto empty = say(with_roles(viewer("mod", "!draw"), true, false, false));
  EXPECT_EQ(empty.kind, Kind::Reply);
  EXPECT_EQ(empty.reply, "No one has entered yet.");

  say(viewer("ann", "!enter"));
  say(with_roles(viewer("bc", "!enter"), false, false, true));  // the broadcaster never enters
  clear_events();
  auto drawn = say(with_roles(viewer("bc", "!DRAW now"), false, false, true));
  EXPECT_EQ(drawn.kind, Kind::Reply);
  // The count is 1 because only ann's entry was taken, and the template's winner is the login with
  // an @.
  EXPECT_EQ(drawn.reply, "Won: @ann (1)");
  EXPECT_EQ(activities(),
            (std::vector<Activity>{{"giveaway", "Mug", "Winner(s): @ann", "/giveaways", g.id}}));
  EXPECT_EQ(events("giveaway-updated"), 1u);
  // Closed now: the words are ordinary chat again.
  EXPECT_EQ(say(with_roles(viewer("bc", "!draw"), false, false, true)).kind, Kind::NotGiveaway);
}

TEST_F(GiveawayChatTest, WhenBothWordsAreTheSameTheWordEnters) {
  Giveaway g = add();
  g.drawCommand = "!enter";
  save(db_upsert_giveaway, g);
  start(g);
  // Sent by a moderator, who could have drawn: a draw with no entries would have given a Reply, so
  // Handled together with one row shows that the message entered.
  EXPECT_EQ(say(with_roles(viewer("mod", "!enter"), true, false, false)).kind, Kind::Handled);
  EXPECT_EQ(entries(), "1");
}

// ---- The page's commands ----

TEST_F(GiveawayChatTest, StartStopAndReading) {
  const Giveaway g = add();
  EXPECT_EQ(test_app().invoke("get_active_giveaway"), (InvokeReply{true, "null"}));
  // Stopping with no open run succeeds and still emits one update, but records no activity.
  EXPECT_EQ(test_app().invoke("stop_giveaway"), (InvokeReply{true, "null"}));
  EXPECT_TRUE(activities().empty());
  EXPECT_EQ(events("giveaway-updated"), 1u);

  clear_events();
  EXPECT_EQ(test_app().invoke("start_giveaway", R"({"id":"nope"})"),
            (InvokeReply{false, "Giveaway not found."}));
  EXPECT_EQ(test_app().invoke("start_giveaway", R"({"id":")" + g.id + R"("})"), (InvokeReply{true, "null"}));
  EXPECT_EQ(activities(), (std::vector<Activity>{{"giveaway", "Mug", "Started", "/giveaways", g.id}}));
  say(viewer("ann", "!enter"));
  auto active = test_app().invoke("get_active_giveaway");
  ASSERT_TRUE(active.ok);
  // The text runs to the closing brace, so it also fixes entryCount and winners as the last
  // fields. entryCount is 1 from ann's message above.
  EXPECT_NE(active.payload.find(R"("status":"open","startedAt":"2026-03-01T12:00:00+00:00","endsAt":null,)"
                                R"("entryCount":1,"winners":[]})"),
            std::string::npos)
      << active.payload;

  clear_events();
  EXPECT_EQ(test_app().invoke("stop_giveaway"), (InvokeReply{true, "null"}));
  EXPECT_EQ(activities(), (std::vector<Activity>{{"giveaway", "Mug", "Stopped", "/giveaways", g.id}}));
  EXPECT_EQ(test_app().invoke("get_active_giveaway"), (InvokeReply{true, "null"}));
  EXPECT_EQ(test_app().invoke("list_giveaway_history"), (InvokeReply{true, "[]"}));  // stopped, not drawn
}

TEST_F(GiveawayChatTest, DrawCommand) {
  const Giveaway g = add("everyone", false, false, 2);
  EXPECT_EQ(test_app().invoke("draw_giveaway"), (InvokeReply{false, "No open giveaway."}));
  start(g);
  // The refused draw leaves the run open: ann and bob enter it below without another start.
  EXPECT_EQ(test_app().invoke("draw_giveaway"), (InvokeReply{false, "No one has entered yet."}));
  say(viewer("ann", "!enter"));
  say(viewer("bob", "!enter"));
  clear_events();

  // Without a bot session the draw stands and nothing is posted.
  auto drawn = test_app().invoke("draw_giveaway");
  ASSERT_TRUE(drawn.ok) << drawn.payload;
  // Both entrants must win as winnerCount is 2, but their order is random, so either is accepted.
  EXPECT_TRUE(drawn.payload == R"([{"userId":"id-ann","login":"ann"},{"userId":"id-bob","login":"bob"}])" ||
              drawn.payload == R"([{"userId":"id-bob","login":"bob"},{"userId":"id-ann","login":"ann"}])")
      << drawn.payload;
  EXPECT_EQ(events("giveaway-updated"), 1u);
  ASSERT_EQ(activities().size(), 1u);
  // Only the prefix is compared, for the same reason.
  EXPECT_EQ(activities()[0].detail.rfind("Winner(s): @", 0), 0u);

  // A drawn run is listed here, unlike the stopped one in the test above.
  auto history = test_app().invoke("list_giveaway_history", R"({"limit":5})");
  ASSERT_TRUE(history.ok);
  EXPECT_NE(history.payload.find(R"("title":"Mug","prize":"a mug")"), std::string::npos) << history.payload;

  // With a session the announcement goes to chat.
  connect_chat();
  // The draw closed the first run, so the same giveaway needs a new one.
  start(g);
  say(viewer("cid", "!enter"));
  // One entrant for two places gives one winner, not an error. The "(1)" posted below shows that
  // ann and bob, who entered the earlier run, are not counted again.
  EXPECT_EQ(test_app().invoke("draw_giveaway"),
            (InvokeReply{true, R"([{"userId":"id-cid","login":"cid"}])"}));
  EXPECT_EQ(posted(), std::vector<std::string>{"Won: @cid (1)"});
}

}  // namespace
}  // namespace quorvane
