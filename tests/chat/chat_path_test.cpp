// What the chat path reads for every line is kept between lines (the command, variable, automation and media
// lists, and the open giveaway run): a line costs the same whatever the history behind it, and every way of
// writing to the database is seen by the very next line, a commit by another program writing to the same
// file included.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "chat/chat_commands.hpp"
#include "chat/chat_task.hpp"
#include "control/raw_http.hpp"
#include "db/db_fixture.hpp"
#include "db/record_json.hpp"
#include "engine/automations.hpp"
#include "engine/engine_fixture.hpp"
#include "fakes/fake_irc_server.hpp"
#include "fakes/zip_writer.hpp"
#include "giveaway/giveaway_runs.hpp"
#include "runtime/stop_flag.hpp"

namespace quorvane {
namespace {

using testing::EngineTest;
using testing::InvokeReply;
using testing::TestApp;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

TestApp::Options with_control_api() {
  return {.settings = {{"stream_deck_control_port", "0"},
                       {"stream_deck_control_enabled", "1"},
                       {"stream_deck_token", kToken}}};
}

// What a case looks at before and after its write: a chat line's reply, what a cheer posts, the activity
// detail of a command that plays a clip, what a Stream Deck run of "!hello" posts, or the activity details of
// one pass of the engine loop.
struct Look {
  enum class Kind { line, cheer, media, stream_deck_hello, tick } kind;
  std::string text = {};    // line: the chat text
  bool mod = false;         // line: sent by a moderator
  std::string viewer = {};  // line: this viewer each time; empty: a new viewer each time, shown as "V"
};

class ChatPath;
struct WritePath;
void PrintTo(const WritePath& p, std::ostream* os);

struct WritePath {
  std::string name;
  Look look;
  std::string before;  // what the look shows once the lists are kept
  std::function<void(ChatPath&)> write;
  std::string after;  // what it shows on the next line
  std::function<void(ChatPath&)> setup = nullptr;
};

void PrintTo(const WritePath& p, std::ostream* os) {
  *os << p.name;
}

class ChatPath : public EngineTest {
 public:
  using EngineTest::app;
  using EngineTest::test_app;
  using EngineTest::tick;
  using EngineTest::world;

  ChatPath() : EngineTest(with_control_api()) {
    hello_ = save(db_upsert_command, ChatCommand{"", "hello", "", "Hi ${user}, ${mood}", true, "everyone", 0, 0,
                                                 std::nullopt});
    save(db_upsert_command, ChatCommand{"", "horn", "", "", true, "everyone", 0, 0, "airhorn"});
    mood_ = save(db_upsert_variable, CustomVariable{"", "mood", "calm"});
    thanks_ = save(db_upsert_automation, Automation{"", "Thanks", "cheer", "chat", "Thanks ${user}", true, 0});
    save(db_upsert_automation, Automation{"", "Quiet", "raid", "disable_command", "hello", true, 0});
    MediaClip clip;
    clip.name = "Airhorn";
    clip.mediaType = "sound";
    clip.fileName = "airhorn.mp3";
    clip.durationMs = 1000;
    clip.volume = 80;
    airhorn_ = save(db_upsert_media, clip);
    Giveaway g;
    g.title = "Mug";
    g.entryCommand = "!enter";
    g.drawCommand = "!draw";
    g.durationMins = 1;
    g.winnerCount = 1;
    g.eligibility = "everyone";
    g.confirmEntry = true;
    g.announceTemplate = "${winner} won";
    mug_ = save(db_upsert_giveaway, g);
    connect_chat();
  }

  std::string look(const Look& l) {
    switch (l.kind) {
      case Look::Kind::line: {
        const std::string viewer = l.viewer.empty() ? "viewer" + std::to_string(++viewers_) : l.viewer;
        auto reply = say(l.text, viewer, l.mod);
        if (!reply) return "(none)";
        return l.viewer.empty() ? replace_all(*reply, viewer, "V") : *reply;
      }
      case Look::Kind::cheer: {
        run_event_automations(app(), "cheer", "ann");
        std::string out;
        for (const std::string& p : posted()) out += (out.empty() ? "" : "|") + p;
        return out.empty() ? "(none)" : out;
      }
      case Look::Kind::media: {
        const std::string viewer = "viewer" + std::to_string(++viewers_);
        say("!horn", viewer, false);
        auto all = activities();
        return all.empty() ? "(none)" : replace_all(all.back().detail, viewer, "V");
      }
      case Look::Kind::stream_deck_hello: {
        control("/api/v1/commands/" + hello_.id + "/run");
        std::string out;
        for (const std::string& p : posted()) out += (out.empty() ? "" : "|") + p;
        return out.empty() ? "(none)" : out;
      }
      case Look::Kind::tick: {
        const std::size_t before = activities().size();
        tick();
        const auto all = activities();
        std::string out;
        for (std::size_t i = before; i < all.size(); ++i) out += (out.empty() ? "" : "|") + all[i].detail;
        return out.empty() ? "(none)" : out;
      }
    }
    return {};
  }

  // Another program writing to the application's file, opened on first use.
  testing::OtherWriter& other() {
    if (!other_) other_.emplace(test_app().data_dir() / "quorvane.db");
    return *other_;
  }

  std::optional<std::string> say(const std::string& text, const std::string& viewer, bool mod) {
    ChatMessage m;
    m.user_id = "id-" + viewer;
    m.login = viewer;
    m.display_name = viewer;
    m.text = text;
    m.is_moderator = mod;
    return handle_chat_command(app(), m, "chan", cooldowns_, ++now_);
  }

  void invoke_ok(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    InvokeReply r = test_app().invoke(name, args.dump());
    ASSERT_TRUE(r.ok) << name << ": " << r.payload;
  }
  static nlohmann::json record(const auto& r) { return nlohmann::json::parse(to_json(r)); }

  void control(std::string_view path) {
    std::uint16_t port = 0;
    for (int i = 0; i < 500 && port == 0; ++i) {
      port = state().control_state->listening_port.load();
      if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto r = testing::http_call(port, "POST", path, std::string("x-quorvane-token: ") + kToken + "\r\n");
    EXPECT_EQ(r.status, 200) << path << ": " << r.body;
  }

  static std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
    return s;
  }

  ChatCommand hello_;
  CustomVariable mood_;
  Automation thanks_;
  MediaClip airhorn_;
  Giveaway mug_;

 private:
  std::optional<testing::OtherWriter> other_;
  CommandCooldowns cooldowns_;
  std::int64_t now_ = 1'000'000;
  int viewers_ = 0;
};

const Look kHello{Look::Kind::line, "!hello"};
const Look kEnter{Look::Kind::line, "!enter"};
const Look kCheer{Look::Kind::cheer};
const Look kMedia{Look::Kind::media};
const std::string kIn = "@V you're in! Good luck ✨";

void start_mug(ChatPath& t) {
  t.invoke_ok("start_giveaway", {{"id", t.mug_.id}});
}

const std::vector<WritePath>& write_paths() {
  static const std::vector<WritePath> paths = {
      {"PageAddsACommand", {Look::Kind::line, "!new"}, "(none)",
       [](ChatPath& t) {
         t.invoke_ok("upsert_command", {{"cmd", ChatPath::record(ChatCommand{"", "new", "", "New!", true,
                                                                             "everyone", 0, 0, std::nullopt})}});
       },
       "New!"},
      {"PageDeletesACommand", kHello, "Hi V, calm",
       [](ChatPath& t) { t.invoke_ok("delete_command", {{"id", t.hello_.id}}); }, "(none)"},
      {"PageChangesAVariable", kHello, "Hi V, calm",
       [](ChatPath& t) {
         CustomVariable v = t.mood_;
         v.value = "happy";
         t.invoke_ok("upsert_variable", {{"var", ChatPath::record(v)}});
       },
       "Hi V, happy"},
      {"PageDeletesAVariable", kHello, "Hi V, calm",
       [](ChatPath& t) { t.invoke_ok("delete_variable", {{"id", t.mood_.id}}); }, "Hi V, ${mood}"},
      {"PageDisablesAnAutomation", kCheer, "Thanks ann",
       [](ChatPath& t) {
         Automation a = t.thanks_;
         a.enabled = false;
         t.invoke_ok("upsert_automation", {{"auto", ChatPath::record(a)}});
       },
       "(none)"},
      {"PageDeletesAnAutomation", kCheer, "Thanks ann",
       [](ChatPath& t) { t.invoke_ok("delete_automation", {{"id", t.thanks_.id}}); }, "(none)"},
      {"PageRenamesAClip", kMedia, "Triggered by V · media Airhorn",
       [](ChatPath& t) {
         MediaClip c = t.airhorn_;
         c.name = "Foghorn";
         t.invoke_ok("upsert_media", {{"clip", ChatPath::record(c)}});
       },
       "Triggered by V"},
      {"PageDeletesAClip", kMedia, "Triggered by V · media Airhorn",
       [](ChatPath& t) { t.invoke_ok("delete_media", {{"id", t.airhorn_.id}}); }, "Triggered by V"},
      {"PageStartsTheGiveaway", kEnter, "(none)", start_mug, kIn},
      {"ControlApiStartsTheGiveaway", kEnter, "(none)",
       [](ChatPath& t) { t.control("/api/v1/giveaways/" + t.mug_.id + "/start"); }, kIn},
      {"PageChangesTheOpenGiveawaysEntryWord", {Look::Kind::line, "!join"}, "(none)",
       [](ChatPath& t) {
         Giveaway g = t.mug_;
         g.entryCommand = "!join";
         t.invoke_ok("upsert_giveaway", {{"gw", ChatPath::record(g)}});
       },
       kIn, start_mug},
      {"PageStopsTheGiveaway", kEnter, kIn, [](ChatPath& t) { t.invoke_ok("stop_giveaway"); }, "(none)",
       start_mug},
      {"ControlApiStopsTheGiveaway", kEnter, kIn, [](ChatPath& t) { t.control("/api/v1/giveaways/stop"); },
       "(none)", start_mug},
      {"PageDrawsTheGiveaway", kEnter, kIn, [](ChatPath& t) { t.invoke_ok("draw_giveaway"); }, "(none)",
       start_mug},
      {"ControlApiDrawsTheGiveaway", kEnter, kIn, [](ChatPath& t) { t.control("/api/v1/giveaways/draw"); },
       "(none)", start_mug},
      {"ChatDrawsTheGiveaway", kEnter, kIn, [](ChatPath& t) { t.say("!draw", "mod", true); }, "(none)",
       start_mug},
      {"EngineAutoDrawsTheGiveaway", kEnter, kIn,
       [](ChatPath& t) {
         t.world().advance(std::chrono::minutes(2));
         t.tick();
       },
       "(none)", start_mug},
      {"PageDeletesTheOpenGiveaway", kEnter, kIn,
       [](ChatPath& t) { t.invoke_ok("delete_giveaway", {{"id", t.mug_.id}}); }, "(none)", start_mug},
      {"AnEntryIsSeenByTheViewersNextLine", {Look::Kind::line, "!enter", false, "ann"},
       "@ann you're in! Good luck ✨", [](ChatPath&) {}, "(none)", start_mug},
      {"AnAutomationDisablesACommand", kHello, "Hi V, calm",
       [](ChatPath& t) { run_event_automations(t.app(), "raid", "x"); }, "(none)"},
      {"BackupRestore", {Look::Kind::line, "!saved"}, "(none)",
       [](ChatPath& t) {
         t.invoke_ok("restore_backup", {{"path", (t.test_app().data_dir() / "b.quorvane").string()},
                                        {"includeCommands", true},
                                        {"includeTimers", false},
                                        {"includeGiveaways", false},
                                        {"includeAutomations", false},
                                        {"includeVariables", false},
                                        {"replace", true}});
       },
       "Saved!",
       [](ChatPath& t) {
         t.invoke_ok("upsert_command", {{"cmd", ChatPath::record(ChatCommand{"", "saved", "", "Saved!", true,
                                                                             "everyone", 0, 0, std::nullopt})}});
         t.invoke_ok("export_backup", {{"path", (t.test_app().data_dir() / "b.quorvane").string()}});
         t.test_app().exec("DELETE FROM commands WHERE name = 'saved'");
       }},
      {"StreamElementsImport", {Look::Kind::line, "!yo"}, "(none)",
       [](ChatPath& t) {
         const auto zip = t.test_app().data_dir() / "se.zip";
         testing::write_zip(zip, {{"custom-commands.json", R"([{"_id":"a","command":"!yo","reply":"yo {user}"}])"}});
         t.invoke_ok("import_streamelements", {{"path", zip.string()},
                                               {"commandIds", {"a"}},
                                               {"timerIds", nlohmann::json::array()},
                                               {"variableIds", nlohmann::json::array()},
                                               {"automationIds", nlohmann::json::array()},
                                               {"onCollision", "skip"}});
       },
       "yo V"},
      {"Reset", kHello, "Hi V, calm", [](ChatPath& t) { t.invoke_ok("reset_app"); }, "(none)"},
      // Another program's commits, seen by every reader of the kept lists: a chat line, an automation run by
      // the engine loop or the ad-break triggers, a Stream Deck run and the engine loop's auto-draw.
      {"AnotherProgramChangesACommand", kHello, "Hi V, calm",
       [](ChatPath& t) { t.other().exec("UPDATE commands SET response = 'Hello ${user}' WHERE name = 'hello'"); },
       "Hello V"},
      {"AnotherProgramAddsACommand", {Look::Kind::line, "!new"}, "(none)",
       [](ChatPath& t) {
         t.other().exec("INSERT INTO commands (id, name, response, global_cooldown, user_cooldown) "
                        "VALUES ('c-new', 'new', 'New!', 0, 0)");
       },
       "New!"},
      {"AnotherProgramChangesAVariableOfAStreamDeckRun", {Look::Kind::stream_deck_hello}, "Hi Stream Deck, calm",
       [](ChatPath& t) { t.other().exec("UPDATE variables SET value = 'happy' WHERE name = 'mood'"); },
       "Hi Stream Deck, happy"},
      {"AnotherProgramChangesAnAutomationsPayload", kCheer, "Thanks ann",
       [](ChatPath& t) { t.other().exec("UPDATE automations SET action_payload = 'Cheers ${user}'"); },
       "Cheers ann"},
      {"AnotherProgramDisablesAnAutomation", kCheer, "Thanks ann",
       [](ChatPath& t) { t.other().exec("UPDATE automations SET enabled = 0"); }, "(none)"},
      {"AnotherProgramRenamesAClip", kMedia, "Triggered by V · media Airhorn",
       [](ChatPath& t) { t.other().exec("UPDATE media_clips SET name = 'AIRHORN'"); },
       "Triggered by V · media AIRHORN"},
      {"AnotherProgramStartsTheGiveaway", kEnter, "(none)",
       [](ChatPath& t) {
         t.other().exec("INSERT INTO giveaway_runs (id, giveaway_id, status, started_at) VALUES ('run-1', '" +
                        t.mug_.id + "', 'open', '2026-03-01T12:00:00+00:00')");
       },
       kIn},
      // A moderator's draw word: for a run still taken as open it would answer why nothing was drawn.
      {"AnotherProgramStopsTheGiveaway", {Look::Kind::line, "!draw", true}, kNoEntries,
       [](ChatPath& t) { t.other().exec("UPDATE giveaway_runs SET status = 'closed'"); }, "(none)", start_mug},
      {"AnotherProgramStartsARunThatIsDue", {Look::Kind::tick}, "(none)",
       [](ChatPath& t) {
         t.other().exec(
             "INSERT INTO giveaway_runs (id, giveaway_id, status, started_at, ends_at) VALUES ('run-1', '" +
             t.mug_.id + "', 'open', '2026-03-01T11:00:00+00:00', '2026-03-01T11:01:00+00:00'); "
             "INSERT INTO giveaway_entries VALUES ('run-1', 'id-ann', 'ann', '2026-03-01T11:00:30+00:00')");
       },
       "Auto-drew winner(s): @ann"},
      {"ATransactionRolledBack", {Look::Kind::line, "!ghost"}, "(none)",
       [](ChatPath& t) {
         t.test_app().exec("BEGIN; INSERT INTO commands (id, name, response) VALUES ('g', 'ghost', 'Boo')");
         EXPECT_EQ(t.look({Look::Kind::line, "!ghost"}), "Boo");  // read while the row is not committed
         t.test_app().exec("ROLLBACK");
       },
       "(none)"},
  };
  return paths;
}

class WritePaths : public ChatPath, public ::testing::WithParamInterface<WritePath> {};

TEST_P(WritePaths, TheNextChatLineSeesTheWrite) {
  const WritePath& p = GetParam();
  if (p.setup) p.setup(*this);
  EXPECT_EQ(look(p.look), p.before);  // the lists are kept from here on
  p.write(*this);
  EXPECT_EQ(look(p.look), p.after);
}

INSTANTIATE_TEST_SUITE_P(ChatPath, WritePaths, ::testing::ValuesIn(write_paths()),
                         [](const auto& info) { return info.param.name; });

// Counts the statements the test's own thread runs on the application's connection: the looks for other
// programs' commits (which read no table) apart from every other statement.
class StatementCounter {
 public:
  explicit StatementCounter(sqlite3* db) : db_(db), thread_(std::this_thread::get_id()) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementCounter::traced, this);
  }
  ~StatementCounter() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  int count() const { return count_; }
  int looks() const { return looks_; }

 private:
  static int traced(unsigned, void* self, void*, void* sql) {
    auto* c = static_cast<StatementCounter*>(self);
    if (std::this_thread::get_id() != c->thread_) return 0;
    if (std::string_view(static_cast<const char*>(sql)) == "PRAGMA data_version")
      ++c->looks_;
    else
      ++c->count_;
    return 0;
  }
  sqlite3* db_;
  std::thread::id thread_;
  int count_ = 0;
  int looks_ = 0;
};

TEST_F(ChatPath, OnceKeptAChatLineReadsNothingWhateverTheHistory) {
  start_mug(*this);
  // A long history behind the open run: earlier drawn runs and many entries.
  test_app().exec("BEGIN");
  for (int i = 0; i < 300; ++i) {
    const std::string run = "old-" + std::to_string(i);
    test_app().exec("INSERT INTO giveaway_runs (id, giveaway_id, status, started_at, winners_json) VALUES ('" +
                    run + "', '" + mug_.id + "', 'closed', '2020-01-01T00:00:00+00:00', '[]')");
  }
  test_app().exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
      "INSERT INTO giveaway_entries (run_id, user_id, login, entered_at) "
      "SELECT (SELECT id FROM giveaway_runs WHERE status = 'open'), 'u' || i, 'u' || i, 't' FROM n");
  test_app().exec("COMMIT");

  const Look looks[] = {{Look::Kind::line, "just chatting"}, kHello, {Look::Kind::line, "!unknown"},
                        kCheer, kMedia, {Look::Kind::line, "!draw"}};
  for (const Look& l : looks) look(l);  // the first of each reads and keeps
  StatementCounter counter(state().db.conn.handle());
  for (const Look& l : looks) {
    look(l);
    look(l);
  }
  EXPECT_EQ(counter.count(), 0);
  // One look for other programs' commits per message or trigger, however many kept reads it made.
  EXPECT_EQ(counter.looks(), 2 * static_cast<int>(std::size(looks)));
  EXPECT_EQ(look(kHello), "Hi V, calm");
  EXPECT_EQ(look(kEnter), kIn);  // the entry itself is a write, with its own statements
  EXPECT_GT(counter.count(), 0);
}

// The real chat task, over TLS from the fake Twitch IRC server, beside another program that writes to the
// same file: the chat line after each of that program's commits sees it.
struct IrcServerFirst {
  testing::FakeIrcServer irc;
};

class ChatTaskBesideAnotherWriter : private IrcServerFirst, public EngineTest {
 protected:
  ChatTaskBesideAnotherWriter() : EngineTest(TestApp::Options{.irc_endpoint = irc.endpoint()}) {
    save(db_upsert_command, ChatCommand{"", "hello", "", "Hi ${user}, ${mood}", true, "everyone", 0, 0,
                                        std::nullopt});
    save(db_upsert_command, ChatCommand{"", "horn", "", "Honk", true, "everyone", 0, 0, "airhorn"});
    save(db_upsert_command, ChatCommand{"", "mark", "", "Mark ${user}", true, "everyone", 0, 0, std::nullopt});
    save(db_upsert_variable, CustomVariable{"", "mood", "calm"});
    // Plays a clip rather than posting: what it does shows in its activity entry, in the order of the lines.
    save(db_upsert_automation, Automation{"", "Thanks", "cheer", "play_media", "airhorn", true, 0});
    MediaClip clip;
    clip.name = "Airhorn";
    clip.mediaType = "sound";
    clip.fileName = "airhorn.mp3";
    save(db_upsert_media, clip);
    Giveaway g;
    g.title = "Mug";
    g.entryCommand = "!enter";
    g.drawCommand = "!draw";
    g.winnerCount = 1;
    g.eligibility = "everyone";
    g.confirmEntry = true;
    g.announceTemplate = "${winner} won";
    mug_ = save(db_upsert_giveaway, g);
    other_.emplace(test_app().data_dir() / "quorvane.db");

    auto queue = ChatQueue::make();
    app().runtime().spawn_on_own_thread(
        run_chat_task(app(), "tok", "bot", "chan", std::move(queue.receiver), stop_.watch()));
    EXPECT_TRUE(irc.wait_for_lines(4));
  }
  ~ChatTaskBesideAnotherWriter() override {
    stop_.raise();
    irc.wait_for_disconnect();
  }

  // Sends `text` from a new viewer (shown as V; `tags` added to the line's own) with "!mark" from the same
  // viewer right behind it, in one piece. Once the mark's answer is back: what the bot answered to `text`,
  // and the activity entries it caused ("title: detail").
  std::pair<std::string, std::string> next_line(const std::string& text, const std::string& tags) {
    const std::string viewer = "viewer" + std::to_string(++viewers_);
    const std::size_t lines_before = irc.lines().size(), activities_before = activities().size();
    irc.send(testing::fake_privmsg(viewer, "chan", text, tags) + "\r\n" +
             testing::fake_privmsg(viewer, "chan", "!mark") + "\r\n");
    const std::string mark = "PRIVMSG #chan :Mark " + viewer;
    EXPECT_TRUE(irc.wait_for_line([&](std::string_view l) { return l == mark; }, 0, lines_before)) << text;
    const std::vector<std::string> lines = irc.lines();
    std::string replies;
    for (std::size_t i = lines_before; i < lines.size() && lines[i] != mark; ++i)
      if (lines[i].starts_with("PRIVMSG #chan :")) replies += (replies.empty() ? "" : "|") + lines[i].substr(15);
    const auto all = activities();
    std::string logged;
    for (std::size_t i = activities_before; i < all.size(); ++i)
      if (all[i].title != "!mark") logged += (logged.empty() ? "" : "|") + all[i].title + ": " + all[i].detail;
    return {ChatPath::replace_all(replies.empty() ? "(none)" : replies, viewer, "V"),
            ChatPath::replace_all(logged.empty() ? "(none)" : logged, viewer, "V")};
  }

  Giveaway mug_;
  std::optional<testing::OtherWriter> other_;
  StopFlag stop_;
  int viewers_ = 0;
};

TEST_F(ChatTaskBesideAnotherWriter, TheNextChatLineSeesEachCommitOfTheOtherProgram) {
  struct Step {
    std::string other;  // what the other program commits first (nothing: the line only keeps the lists)
    std::string text;   // the next chat line
    std::string tags;   // added to its tags
    std::string reply;  // what the bot answers to it
    std::string activity;
  };
  const std::string in = "@V you're in! Good luck ✨";
  const Step steps[] = {
      {"", "!hello", "", "Hi V, calm", "!hello: Triggered by V"},
      {"", "!new", "", "(none)", "(none)"},
      {"", "Cheer100", "bits=100", "(none)", "Thanks: played media · trigger cheer · V"},
      {"", "!horn", "", "Honk", "!horn: Triggered by V · media Airhorn"},
      {"", "!enter", "", "(none)", "(none)"},

      {"UPDATE commands SET response = 'Hello ${user}, ${mood}' WHERE name = 'hello'", "!hello", "",
       "Hello V, calm", "!hello: Triggered by V"},
      {"INSERT INTO commands (id, name, response, global_cooldown, user_cooldown) "
       "VALUES ('c-new', 'new', 'New!', 0, 0)",
       "!new", "", "New!", "!new: Triggered by V"},
      {"UPDATE variables SET value = 'happy' WHERE name = 'mood'", "!hello", "", "Hello V, happy",
       "!hello: Triggered by V"},
      {"UPDATE automations SET enabled = 0 WHERE name = 'Thanks'", "Cheer100", "bits=100", "(none)",
       "Event: cheer: Received for V, but no enabled automation matches."},
      {"UPDATE media_clips SET name = 'AIRHORN' WHERE name = 'Airhorn'", "!horn", "", "Honk",
       "!horn: Triggered by V · media AIRHORN"},
      {"INSERT INTO giveaway_runs (id, giveaway_id, status, started_at) VALUES ('run-1', '" + mug_.id +
           "', 'open', '2026-03-01T12:00:00+00:00')",
       "!enter", "", in, "Mug: V entered"},
      // A moderator's draw word: for a run still taken as open it would answer "No open giveaway.".
      {"UPDATE giveaway_runs SET status = 'closed' WHERE id = 'run-1'", "!draw", "mod=1", "(none)", "(none)"},
      {"", "!enter", "", "(none)", "(none)"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.other.empty() ? step.text : step.other);
    if (!step.other.empty()) other_->exec(step.other);
    EXPECT_EQ(next_line(step.text, step.tags), std::make_pair(step.reply, step.activity));
  }
}

}  // namespace
}  // namespace quorvane
