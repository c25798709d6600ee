/*
 * Runs automations, commands and media clips through the engine and checks what they leave behind:
 * activity entries, queued chat texts and enabled flags in the database. The fixture's helpers
 * save a record and return the saved one, whose id later calls and expected entries use. An event
 * reaches its automations by trigger name, while a run on demand names one record by id and
 * reports refusal as an error. Chat texts are queued only after connect_chat, so tests that expect
 * posts call it first.
 */
#include <gtest/gtest.h>

#include "engine/automations.hpp"
#include "engine/engine_fixture.hpp"

namespace quorvane {
namespace {

using testing::Activity;
using testing::EngineTest;

class AutomationsTest : public EngineTest {
 protected:
  Automation add(std::string name, std::string trigger, std::string action, std::string payload,
                 bool enabled = true, std::int64_t cooldown = 0) {
    // The id goes in empty; the returned record carries the one that runs, deletes and expected
    // entries refer to.
    return save(db_upsert_automation, Automation{"", std::move(name), std::move(trigger), std::move(action),
                                                 std::move(payload), enabled, cooldown});
  }
  // The name is stored without its chat prefix: "quiet" here appears as "!quiet" in the activity
  // entries.
  ChatCommand add_command(std::string name, std::string response = "", bool enabled = true,
                          std::optional<std::string> media = std::nullopt) {
    ChatCommand c;
    c.name = std::move(name);
    c.response = std::move(response);
    c.enabled = enabled;
    c.permission = "everyone";
    c.mediaId = std::move(media);
    return save(db_upsert_command, c);
  }
  ChatTimer add_timer(std::string name) {
    ChatTimer t;
    t.name = std::move(name);
    t.message = "m";
    t.intervalMins = 10;
    return save(db_upsert_timer, t);
  }
  MediaClip add_clip(std::string name) {
    MediaClip c;
    c.name = std::move(name);
    c.mediaType = "sound";
    c.fileName = "x.mp3";
    return save(db_upsert_media, c);
  }
  // Reads the flag from the table as text, "1" or "0", because the records the helpers returned do
  // not follow later switches.
  std::string enabled_of(std::string_view table, std::string_view id) {
    return scalar("SELECT enabled FROM " + std::string(table) + " WHERE id = '" + std::string(id) + "'");
  }
  Activity automation_entry(const Automation& a, std::string detail) {
    return Activity{"automation", a.name, std::move(detail), "/automations", a.id};
  }
};

// Every action, run from a trigger: the entry written first, then the action's own effect.
TEST_F(AutomationsTest, EachActionOfATriggeredAutomation) {
  connect_chat();
  {
    // The channel fills ${channel} in the chat payload. The status is shared, so it is written
    // under its mutex, and the block releases that before any automation runs.
    std::lock_guard lock(state().status_mutex);
    state().bot_status.channel = "StreamerX";
  }
  // A stored variable is usable in a payload by its name: ${discord} becomes "d.gg/x".
  save(db_upsert_variable, CustomVariable{"", "discord", "d.gg/x"});
  const ChatCommand hello = add_command("hello");
  const ChatTimer promo = add_timer("Promo");

  // The label is the start of the entry's detail; the trigger and the user's name are appended to
  // it when comparing.
  struct Case {
    std::string action, payload, label;
    std::vector<std::string> posted;
  };
  // Order matters: each disable precedes its enable, so both flags must end at "1". The command is
  // switched off by name and on by id, the timer the other way round. A clip that does not exist
  // still gets its "played media" entry, and an unknown action is logged under its own name.
  const std::vector<Case> cases = {
      {"chat",
       "Thanks ${user} (${login}) in ${channel} ${discord}!",
       "sent chat",
       {"Thanks Ann (ann) in StreamerX d.gg/x!"}},
      {"chat", "", "sent chat", {""}},  // an empty text is still queued
      {"disable_command", "hello", "disabled command", {}},
      {"enable_command", hello.id, "enabled command", {}},
      {"disable_timer", promo.id, "disabled timer", {}},
      {"enable_timer", "Promo", "enabled timer", {}},
      {"play_media", "no such clip", "played media", {}},
      {"shout", "x", "shout", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + " " + c.payload);
    clear_events();
    const Automation a = add("A " + c.action, "subscribe", c.action, c.payload);
    run_event_automations(app(), "subscribe", "Ann");
    EXPECT_EQ(activities(),
              std::vector<Activity>{automation_entry(a, c.label + " · trigger subscribe · Ann")});
    EXPECT_EQ(posted(), c.posted);
    // Without this delete the next case's "subscribe" event would also run this automation and add
    // a second entry. The database mutex is taken only after the run, for the direct use of the
    // connection.
    std::lock_guard lock(state().db.mutex);
    ASSERT_TRUE(db_delete_automation(conn(), a.id).ok());
  }
  // Enable/disable ran in table order: disabled then enabled again.
  EXPECT_EQ(enabled_of("commands", hello.id), "1");
  EXPECT_EQ(enabled_of("timers", promo.id), "1");
}

// A prefix, a capital letter or a leading space each prevents a match and leaves the flag at "1".
// The last run, with the exact name, shows that the same setup does switch the command off.
TEST_F(AutomationsTest, SwitchesMatchOnlyTheExactNameOrId) {
  const ChatCommand hello = add_command("hello");
  for (const char* payload : {"!hello", "Hello", " hello"}) {
    add("Off", "raid", "disable_command", payload);
    run_event_automations(app(), "raid", "Ann");
    EXPECT_EQ(enabled_of("commands", hello.id), "1") << payload;
    test_app().exec("DELETE FROM automations");
  }
  add("Off", "raid", "disable_command", "hello");
  run_event_automations(app(), "raid", "Ann");
  EXPECT_EQ(enabled_of("commands", hello.id), "0");
}

// The two matching automations are saved in reverse, so running them in insertion order would put
// "b second" first and fail.
TEST_F(AutomationsTest, AllEnabledMatchesRunInNameOrderAndUnmatchedKnownTriggersLeaveANote) {
  const Automation b = add("b second", "raid", "other", "");
  const Automation a = add("A first", "raid", "other", "");
  add("c disabled", "raid", "other", "", /*enabled=*/false);
  // The trailing space keeps this trigger from matching "cheer" below, which is why that event
  // leaves the note about no match.
  add("d other trigger", "cheer ", "other", "");
  run_event_automations(app(), "raid", "Ann");
  EXPECT_EQ(activities(), (std::vector<Activity>{automation_entry(a, "other · trigger raid · Ann"),
                                                 automation_entry(b, "other · trigger raid · Ann")}));

  clear_events();
  run_event_automations(app(), "cheer", "Ann");
  // The note belongs to no automation, so it has no record id.
  const Activity note{"automation", "Event: cheer", "Received for Ann, but no enabled automation matches.",
                      "/automations", std::nullopt};
  EXPECT_EQ(activities(), std::vector<Activity>{note});
  clear_events();
  run_event_automations(app(), "giftpaidupgrade", "Ann");  // a raw notice kind: no trace
  EXPECT_TRUE(activities().empty());
}

// connect_chat is not called here. The "sent chat" entry is written before the post is attempted,
// so it stays in the log and the skip follows as a second entry.
TEST_F(AutomationsTest, AChatActionWithoutABotSessionSaysItWasSkipped) {
  const Automation a = add("Thanks", "subscribe", "chat", "Thanks ${user}!");
  run_event_automations(app(), "subscribe", "Ann");
  EXPECT_EQ(activities(), (std::vector<Activity>{
                              automation_entry(a, "sent chat · trigger subscribe · Ann"),
                              automation_entry(a, "Skipped chat action — bot is not connected."),
                          }));
}

// Cooldowns on triggered runs, with the engine's clock: a run inside the window is skipped, the second at
// which it ends runs again; 0 and negative never block; a huge cooldown saturates instead of wrapping round
// to the past.
TEST_F(AutomationsTest, CooldownEdges) {
  connect_chat();
  struct Case {
    std::int64_t cooldown;
    std::int64_t second_after;  // seconds after the first run
    bool second_runs;
  };
  const Case cases[] = {
      {10, 0, false},
      {10, 9, false},
      {10, 10, true},
      {0, 0, true},
      {-5, 0, true},
      {INT64_MAX, 1, false},
      {INT64_MAX - 1, 1, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cooldown) + " after " + std::to_string(c.second_after));
    test_app().exec("DELETE FROM automations");
    // Each case gets a new automation and its own trigger ("t0", "t1" and so on), so no case
    // shares either with an earlier one.
    std::string trigger = "t" + std::to_string(n++);
    add("Cd", trigger, "chat", "x", true, c.cooldown);
    run_event_automations(app(), trigger, "Ann");
    // Only the fake clock moves, so the test does not wait. With a cooldown of 10, a second event
    // after 9 seconds is skipped and one after 10 runs.
    world().advance(std::chrono::seconds(c.second_after));
    run_event_automations(app(), trigger, "Ann");
    EXPECT_EQ(posted().size(), c.second_runs ? 2u : 1u);
  }
  // Runs on demand neither wait for nor start a cooldown.
  test_app().exec("DELETE FROM automations");
  // The clock stands still for all three runs. The triggered one passes although a run on demand
  // came just before it, and the last passes inside the 60 seconds the triggered one began, giving
  // three posts.
  const Automation a = add("Cd", "raid", "chat", "x", true, 60);
  ASSERT_TRUE(run_automation_by_id(app(), a.id).ok());
  run_event_automations(app(), "raid", "Ann");
  ASSERT_TRUE(run_automation_by_id(app(), a.id).ok());
  EXPECT_EQ(posted().size(), 3u);
}

TEST_F(AutomationsTest, RunningAnAutomationById) {
  connect_chat();
  const Automation on = add("On", "ad_start", "chat", "hi ${user}");
  const Automation off = add("Off", "raid", "chat", "x", /*enabled=*/false);
  EXPECT_EQ(run_automation_by_id(app(), "nope").error(), "Automation not found");
  EXPECT_EQ(run_automation_by_id(app(), off.id).error(), "Automation is disabled");
  // Both refusals come before anything is logged.
  EXPECT_TRUE(activities().empty());
  ASSERT_TRUE(run_automation_by_id(app(), on.id).ok());
  EXPECT_EQ(posted(), std::vector<std::string>{"hi Stream Deck"});
  EXPECT_EQ(activities(),
            std::vector<Activity>{automation_entry(on, "sent chat · trigger ad_start · Stream Deck")});

  // The page's test button goes through the same runner.
  auto reply = test_app().invoke("test_automation", R"({"id":"nope"})");
  EXPECT_EQ(reply, (testing::InvokeReply{false, "Automation not found"}));
  EXPECT_EQ(test_app().invoke("test_automation", R"({"id":")" + on.id + R"("})"),
            (testing::InvokeReply{true, "null"}));
}

TEST_F(AutomationsTest, RunningACommandById) {
  const MediaClip clip = add_clip("Airhorn");
  const ChatCommand quiet = add_command("quiet");
  // The outer spaces of the response are gone when it is posted, and the media reference finds the
  // clip by name despite its spaces and capitals.
  const ChatCommand loud = add_command("loud", "  ${user} in ${channel}: ${login}  ", true, " AIRHORN ");
  const ChatCommand off = add_command("off", "x", false);
  EXPECT_EQ(run_command_by_id(app(), "nope").error(), "Command not found");
  EXPECT_EQ(run_command_by_id(app(), off.id).error(), "Command is disabled");

  EXPECT_TRUE(run_command_by_id(app(), quiet.id).ok());  // an empty response needs no connection
  // Subscribe before the run, or the overlay message would be missed. The clip plays and the entry
  // is written even though the command then fails for want of a connection.
  auto overlay = state().overlay_state->sender.subscribe();
  EXPECT_EQ(run_command_by_id(app(), loud.id).error(), "Bot is not connected.");
  auto played = testing::run(app().runtime(), overlay.receive());
  EXPECT_NE(played.text.find("Airhorn"), std::string::npos);
  EXPECT_EQ(activities(),
            (std::vector<Activity>{
                {"command", "!quiet", "Triggered by Stream Deck", "/commands", quiet.id},
                {"command", "!loud", "Triggered by Stream Deck · media Airhorn", "/commands", loud.id},
            }));

  connect_chat();
  {
    std::lock_guard lock(state().status_mutex);
    state().bot_status.channel = "Chan";
  }
  EXPECT_TRUE(run_command_by_id(app(), loud.id).ok());
  EXPECT_EQ(posted(), std::vector<std::string>{"Stream Deck in Chan: streamdeck"});
  (void)clip;
}

// Unlike the command switches, a clip's name is matched without outer spaces and regardless of
// case, but part of a name is not enough. The result is the stored name, or nullopt when nothing
// matches.
TEST_F(AutomationsTest, PlayingAClipByIdOrName) {
  const MediaClip clip = add_clip("Airhorn");
  EXPECT_EQ(play_media_clip(app(), clip.id), "Airhorn");
  EXPECT_EQ(play_media_clip(app(), " airhorn "), "Airhorn");
  EXPECT_EQ(play_media_clip(app(), "horn"), std::nullopt);
}

}  // namespace
}  // namespace quorvane
