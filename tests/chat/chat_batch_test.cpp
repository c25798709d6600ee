// The chat task handles the lines it has read as one batch: the giveaway entries among them share one
// commit, a confirmation only goes out once its entry is committed, a draw sees the entries before it, and
// every reply comes in the order of its line. Driven over TLS from the fake Twitch IRC server.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <mutex>

#include "chat/chat_task.hpp"
#include "db/db_fixture.hpp"
#include "engine/engine_fixture.hpp"
#include "fakes/fake_irc_server.hpp"
#include "runtime/stop_flag.hpp"

namespace quorvane {
namespace {

using testing::Activity;
using testing::EngineTest;
using testing::FakeIrcServer;
using testing::fake_privmsg;

constexpr const char* kIn = " you're in! Good luck ✨";

struct IrcServerFirst {
  FakeIrcServer irc;
};

class ChatBatchTest : private IrcServerFirst, public EngineTest {
 protected:
  ChatBatchTest() : EngineTest({.irc_endpoint = irc.endpoint()}) {
    hello_ = save(db_upsert_command,
                  ChatCommand{"", "hello", "", "Hi ${user}", true, "everyone", 0, 0, std::nullopt});
    Giveaway g;
    g.title = "Mug";
    g.entryCommand = "!enter";
    g.drawCommand = "!draw";
    g.winnerCount = 5;
    g.eligibility = "everyone";
    g.confirmEntry = true;
    g.announceTemplate = "${winner} won (${entries} entered)";
    mug_ = save(db_upsert_giveaway, g);
    EXPECT_EQ(test_app().invoke("start_giveaway", R"({"id":")" + mug_.id + R"("})").ok, true);
    clear_events();

    // Another connection to the same file: what it sees is committed.
    other_ = testing::open_or_report(test_app().data_dir() / "quorvane.db");
    irc.on_line([this](std::string_view line) {
      if (!line.starts_with("PRIVMSG #chan :@") || line.find(kIn) == std::string_view::npos) return;
      const std::string login(line.substr(16, line.find(' ', 16) - 16));
      const std::string seen =
          testing::scalar(*other_, "SELECT COUNT(*) FROM giveaway_entries WHERE login = '" + login + "'");
      if (seen != "1") unconfirmed_ += login + " ";
    });

    {
      std::lock_guard lock(state().db.mutex);
      sqlite3_trace_v2(state().db.conn.handle(), SQLITE_TRACE_STMT, &ChatBatchTest::traced, this);
    }
    auto queue = ChatQueue::make();
    sender_.emplace(queue.sender);
    app().runtime().spawn_on_own_thread(
        run_chat_task(app(), "tok", "bot", "chan", std::move(queue.receiver), stop_.watch()));
    EXPECT_TRUE(irc.wait_for_lines(4));
  }
  ~ChatBatchTest() override {
    stop_.raise();
    irc.wait_for_disconnect();
    std::lock_guard lock(state().db.mutex);
    sqlite3_trace_v2(state().db.conn.handle(), 0, nullptr, nullptr);
  }

  // Lines from viewers, sent in one piece so that the chat task reads them together.
  void send_together(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string bytes;
    for (const auto& [who, text] : lines) {
      const bool mod = who.starts_with("mod");
      bytes += fake_privmsg(who, "chan", text, "user-id=id-" + who + (mod ? ";mod=1" : "")) + "\r\n";
    }
    irc.send(std::move(bytes));
  }
  // The chat lines the bot has written so far, once `last` is among them.
  std::vector<std::string> said_until(const std::string& last) {
    EXPECT_TRUE(irc.wait_for_line([&](std::string_view l) { return l == "PRIVMSG #chan :" + last; }));
    std::vector<std::string> out;
    for (const std::string& l : irc.lines())
      if (l.starts_with("PRIVMSG #chan :")) out.push_back(l.substr(15));
    return out;
  }
  std::string entrants() {
    return scalar("SELECT COALESCE(group_concat(login, ','), '') FROM (SELECT login FROM giveaway_entries "
                  "ORDER BY login)");
  }

  static int traced(unsigned, void* self, void*, void* sql) {
    const std::string_view text(static_cast<const char*>(sql));
    if (text == "COMMIT") ++static_cast<ChatBatchTest*>(self)->commits_;
    if (text == "PRAGMA data_version") ++static_cast<ChatBatchTest*>(self)->looks_;
    return 0;
  }

  ChatCommand hello_;
  Giveaway mug_;
  std::optional<sqlite::Connection> other_;
  std::string unconfirmed_;  // logins confirmed before another connection could see their entry
  std::atomic<int> commits_{0};
  std::atomic<int> looks_{0};  // for other programs' commits to the file
  StopFlag stop_;
  std::optional<ChatSender> sender_;
};

TEST_F(ChatBatchTest, EntriesShareOneCommitAndEveryReplyKeepsItsPlace) {
  send_together({{"ann", "!enter"},
                 {"bob", "!hello"},
                 {"cat", "!ENTER please"},
                 {"ann", "!enter"},
                 {"dan", "just chatting"},
                 {"eve", "!enter"}});
  EXPECT_EQ(said_until("@eve" + std::string(kIn)),
            (std::vector<std::string>{"@ann" + std::string(kIn), "Hi bob", "@cat" + std::string(kIn),
                                      "@eve" + std::string(kIn)}));
  EXPECT_EQ(unconfirmed_, "");
  EXPECT_EQ(commits_.load(), 1);
  EXPECT_EQ(entrants(), "ann,cat,eve");
  EXPECT_EQ(activities(), (std::vector<Activity>{{"giveaway", "Mug", "ann entered", "/giveaways", mug_.id},
                                                 {"command", "!hello", "Triggered by bob", "/commands", hello_.id},
                                                 {"giveaway", "Mug", "cat entered", "/giveaways", mug_.id},
                                                 {"giveaway", "Mug", "eve entered", "/giveaways", mug_.id}}));
  EXPECT_EQ(events("giveaway-updated"), 4u);  // ann's second entry too, as on its own
  EXPECT_EQ(events("chat-message"), 6u);
}

// The lines of a read are taken as of one look for other programs' commits to the file, not one per line:
// 40 lines (13 KB) come in a few reads of the chat task's 8 KB buffer.
TEST_F(ChatBatchTest, TheLinesOfAReadShareOneLookForOtherWriters) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (int i = 0; i < 40; ++i)
    lines.emplace_back("viewer" + std::to_string(i), i % 4 == 0 ? "!hello" : "just chatting along");
  looks_ = 0;
  send_together(lines);
  EXPECT_EQ(said_until("Hi viewer36").size(), 10u);
  EXPECT_GE(looks_.load(), 1);
  EXPECT_LE(looks_.load(), 8);
}

TEST_F(ChatBatchTest, ADrawInTheBatchSeesTheEntriesBeforeIt) {
  send_together({{"ann", "!enter"},
                 {"bob", "!enter"},
                 {"mod1", "!draw"},
                 {"cat", "!enter"},  // the run is closed by now: ordinary chat
                 {"dan", "!hello"}});
  const std::vector<std::string> said = said_until("Hi dan");
  ASSERT_EQ(said.size(), 4u);
  EXPECT_EQ(said[0], "@ann" + std::string(kIn));
  EXPECT_EQ(said[1], "@bob" + std::string(kIn));
  EXPECT_TRUE(said[2] == "@ann, @bob won (2 entered)" || said[2] == "@bob, @ann won (2 entered)") << said[2];
  EXPECT_EQ(entrants(), "ann,bob");
  EXPECT_EQ(unconfirmed_, "");
}

TEST_F(ChatBatchTest, AFailedCommitEntersAndConfirmsNobodyAndTheChatGoesOn) {
  {
    std::lock_guard lock(state().db.mutex);
    sqlite3_busy_timeout(state().db.conn.handle(), 50);
  }
  // A reader elsewhere keeps the file from being committed to.
  ASSERT_TRUE(other_->exec("BEGIN; SELECT COUNT(*) FROM giveaway_entries").ok());
  send_together({{"ann", "!enter"}, {"bob", "!hello"}, {"cat", "!enter"}});
  EXPECT_EQ(said_until("Hi bob"), (std::vector<std::string>{"Hi bob"}));
  ASSERT_TRUE(other_->exec("COMMIT").ok());

  send_together({{"dan", "!enter"}});
  EXPECT_EQ(said_until("@dan" + std::string(kIn)),
            (std::vector<std::string>{"Hi bob", "@dan" + std::string(kIn)}));
  EXPECT_EQ(entrants(), "dan");
  EXPECT_EQ(unconfirmed_, "");
  EXPECT_EQ(activities(), (std::vector<Activity>{{"command", "!hello", "Triggered by bob", "/commands", hello_.id},
                                                 {"giveaway", "Mug", "dan entered", "/giveaways", mug_.id}}));
}

}  // namespace
}  // namespace quorvane
