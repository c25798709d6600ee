// The chat task's line handling under load, over TLS from the fake Twitch IRC server on 127.0.0.1:
//
// - BM_ChatThroughput/10: 100,000 tagged PRIVMSG lines (every tenth the stored command "!hello", the rest
//   ordinary chat) sent as fast as the server can; the time until the last one was handled and every reply
//   was back. Counters: lines_per_s, cpu_us_per_line (the whole process's CPU time less the fake server
//   thread's, per line), server_cpu_us_per_line (the fake's own TLS and sending).
//   BM_ChatThroughput/0: the same without commands (cpu_us_per_line then includes the fake server's share).
//   The second argument 1 runs the same on a database with history: an open giveaway run of 100,000 entries
//   and 5,000 earlier drawn runs (10 entries each) of 20 giveaways.
// - BM_ChatReplyLatency: 5,000 lines at 1,000 lines/s, every tenth a command; the time from the server
//   handing a command line to its socket until the reply line arrived back. Counters: p50_us, p99_us.
// - BM_EntryBurst: 5,000 distinct viewers type the entry word of an open giveaway (confirmations on) within
//   5 seconds, and every 50th line another viewer asks for a stored command. Counters: entered (rows in the
//   run afterwards), last_committed_s (from the first line until the last confirmation came back: a
//   confirmation is sent only once its entry is committed), reply_p50_ms / reply_p99_ms / reply_max_ms of
//   the command requests during the burst.
//
// `chat_bench --write-history-db PATH` writes the history database (the commands above and the history of
// the second argument) to PATH and exits, for other benchmarks to load.
//
// The chat task is the real one (run_chat_task), with its real parsers, command engine and database.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "chat/chat_batch.hpp"
#include "chat/chat_commands.hpp"
#include "chat/chat_task.hpp"
#include "chat/irc_parse.hpp"
#include "db/database.hpp"
#include "db/queries.hpp"
#include "db/record_cache.hpp"
#include "fakes/fake_irc_server.hpp"
#include "giveaway/giveaway_runs.hpp"
#include "runtime/runtime.hpp"
#include "util/time_text.hpp"

namespace {

using namespace quorvane;
using quorvane::testing::fake_privmsg;
using quorvane::testing::FakeIrcServer;
using Clock = std::chrono::steady_clock;

double cpu_seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Counts the chat messages the task announces.
class CountingAppHandle final : public AppHandle {
 public:
  void emit(std::string_view event, std::string) override {
    if (event != "chat-message") return;
    if (chat_messages.fetch_add(1, std::memory_order_relaxed) + 1 == target) {
      std::lock_guard lock(mutex);
      cv.notify_all();
    }
  }
  void show_main_window() override {}
  void hide_main_window() override {}
  void exit(int) override {}
  Runtime& runtime() override { return runtime_; }
  std::shared_ptr<AppState> state() const override { return state_; }

  bool wait_for_messages(std::uint64_t n) {
    std::unique_lock lock(mutex);
    target = n;
    return cv.wait_for(lock, std::chrono::seconds(600), [&] { return chat_messages.load() >= n; });
  }

  std::shared_ptr<AppState> state_;
  std::atomic<std::uint64_t> chat_messages{0};
  std::atomic<std::uint64_t> target{0};
  std::mutex mutex;
  std::condition_variable cv;

 private:
  Runtime runtime_;
};

void check(const Status& status) {
  if (!status) throw std::runtime_error(status.error());
}

// The commands every fixture holds: "!hello" among a few others.
void store_commands(sqlite::Connection& conn) {
  for (const char* name : {"discord", "hello", "lurk", "socials", "uptime"}) {
    auto stored = db_upsert_command(conn, ChatCommand{"", name, "", std::string("Hi ${user}, ") + name, true,
                                                      "everyone", 0, 0, std::nullopt});
    if (!stored) throw std::runtime_error(stored.error());
  }
}

// The entry word of the giveaways the fixtures hold.
constexpr std::string_view kEntryWord = "!enter";

// A giveaway with the entry word "!enter", confirming entries or not; its id.
std::string store_giveaway(sqlite::Connection& conn, std::string title, bool confirm) {
  Giveaway g;
  g.title = std::move(title);
  g.prize = "a mug";
  g.entryCommand = std::string(kEntryWord);
  g.drawCommand = "!draw";
  g.eligibility = "everyone";
  g.confirmEntry = confirm;
  g.announceTemplate = "${winner} won";
  auto saved = db_upsert_giveaway(conn, g);
  if (!saved) throw std::runtime_error(saved.error());
  return saved->id;
}

// A channel's giveaway history: 20 giveaways, 5,000 drawn runs of 10 entries each, and one open run of
// 100,000 entries. Written in one transaction with plain inserts.
void store_history(sqlite::Connection& conn) {
  constexpr int kGiveaways = 20, kDrawnRuns = 5'000, kEntriesPerDrawnRun = 10, kOpenEntries = 100'000;
  std::vector<std::string> giveaways;
  for (int g = 0; g < kGiveaways; ++g)
    giveaways.push_back(store_giveaway(conn, "Giveaway " + std::to_string(g), false));
  check(conn.exec("BEGIN"));
  // Prepared once: the connection keeps the compiled statements between uses.
  auto insert = [&](std::string_view sql, const auto&... args) {
    auto stmt = sqlite::Statement::prepare(conn, sql);
    if (!stmt) throw std::runtime_error(stmt.error());
    check(stmt->bind_all(args...));
    check(stmt->run());
  };
  auto add_run = [&](const std::string& id, const std::string& giveaway, std::string_view status,
                     const std::string& at, const std::string& winners) {
    insert("INSERT INTO giveaway_runs (id, giveaway_id, status, started_at, winners_json) "
           "VALUES (?1, ?2, ?3, ?4, ?5)",
           id, giveaway, status, at, winners);
  };
  auto add_entry = [&](const std::string& run_id, int viewer, const std::string& at) {
    insert("INSERT INTO giveaway_entries (run_id, user_id, login, entered_at) VALUES (?1, ?2, ?3, ?4)", run_id,
           std::to_string(1'000'000 + viewer), "viewer" + std::to_string(viewer), at);
  };
  for (int r = 0; r < kDrawnRuns; ++r) {
    const std::string id = "drawn-run-" + std::to_string(r);
    // One run a day from 2010 on, all before the open one.
    const std::string at = rfc3339_utc(SystemTime(std::chrono::seconds(1'262'304'000LL + r * 86'400LL)));
    const int winner = r % 1000;
    add_run(id, giveaways[r % kGiveaways], "closed", at,
            R"([{"userId":")" + std::to_string(1'000'000 + winner) + R"(","login":"viewer)" +
                std::to_string(winner) + R"("}])");
    for (int e = 0; e < kEntriesPerDrawnRun; ++e) add_entry(id, (r * kEntriesPerDrawnRun + e) % 200'000, at);
  }
  const std::string open_at = "2026-01-01T12:00:00+00:00";
  add_run("open-run", giveaways[0], "open", open_at, "[]");
  for (int e = 0; e < kOpenEntries; ++e) add_entry("open-run", e, open_at);
  check(conn.exec("COMMIT"));
}

struct FixtureOptions {
  bool history = false;   // the history of store_history
  bool giveaway = false;  // an open run of a giveaway that confirms entries (no entries yet)
};

// A database with one command among a few, the fake server and the chat task connected to it.
class Fixture {
 public:
  explicit Fixture(FixtureOptions options = {}) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-chat-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    auto conn = open_database(dir_ / "quorvane.db");
    if (!conn) throw std::runtime_error(conn.error());
    store_commands(*conn);
    if (options.history) store_history(*conn);
    if (options.giveaway) check(start_giveaway_run(*conn, store_giveaway(*conn, "Burst", true)));
    Services services;
    services.irc_endpoint = irc_.endpoint("127.0.0.1");
    app_.state_ =
        std::make_shared<AppState>(new_overlay_state(dir_ / "media", 0), new_control_state(0, false, ""),
                                   std::move(conn).value(), std::move(services));
    irc_.on_line([this](std::string_view line) {
      if (!line.starts_with("PRIVMSG ")) return;
      const auto now = Clock::now();
      const std::uint64_t n = replies_.fetch_add(1) + 1;
      {
        std::lock_guard lock(reply_mutex_);
        reply_times_.push_back(now);
        if (line.find(" :Hi ") != std::string_view::npos) command_reply_times_.push_back(now);
        if (line.find("you're in!") != std::string_view::npos) ++confirmations_, last_confirmation_ = now;
      }
      if (n == reply_target_) server_cpu_ = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);  // the server's thread
      reply_cv_.notify_all();
    });
    ChatQueue queue = ChatQueue::make();
    sender_.emplace(queue.sender);
    app_.runtime().spawn_on_own_thread(
        run_chat_task(app_, "token", "bot", "Chan", std::move(queue.receiver), stop_.watch()));
    if (!irc_.wait_for_lines(4)) throw std::runtime_error("the chat task did not log in");
  }
  ~Fixture() {
    stop_.raise();
    irc_.wait_for_disconnect();
    app_.runtime().stop();
    app_.state_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Every `command_every`-th line is the command (0: none is).
  static std::string line(std::uint64_t i, std::uint64_t command_every = 10) {
    const bool command = command_every != 0 && i % command_every == 0;
    return fake_privmsg(
        "viewer" + std::to_string(i % 500), "chan",
        command ? "!hello" : "just some ordinary chat going by, message " + std::to_string(i));
  }

  bool wait_replies(std::uint64_t n) {
    std::unique_lock lock(reply_mutex_);
    return reply_cv_.wait_for(lock, std::chrono::seconds(600), [&] { return replies_.load() >= n; });
  }

  FakeIrcServer irc_;
  CountingAppHandle app_;
  std::filesystem::path dir_;
  StopFlag stop_;
  std::optional<ChatSender> sender_;

  std::atomic<std::uint64_t> replies_{0};
  std::uint64_t reply_target_ = 0;
  double server_cpu_ = 0;
  std::mutex reply_mutex_;
  std::condition_variable reply_cv_;
  std::vector<Clock::time_point> reply_times_;
  std::vector<Clock::time_point> command_reply_times_;  // replies to "!hello"
  std::uint64_t confirmations_ = 0;                     // giveaway entry confirmations
  Clock::time_point last_confirmation_;
};

// Arguments: every how many lines one is the command (0: no commands, which shows the line path alone);
// whether the database holds the giveaway history; the number of lines.
void BM_ChatThroughput(benchmark::State& state) {
  const auto kLines = static_cast<std::uint64_t>(state.range(2));
  const auto command_every = static_cast<std::uint64_t>(state.range(0));
  const std::uint64_t replies = command_every == 0 ? 0 : kLines / command_every;
  for (auto _ : state) {
    state.PauseTiming();
    Fixture f({.history = state.range(1) != 0});
    f.reply_target_ = replies;
    // Prepared beforehand: the clock measures the chat task, not the making of the lines.
    std::vector<std::string> chunks;
    std::string chunk;
    for (std::uint64_t i = 0; i < kLines; ++i) {
      chunk += Fixture::line(i, command_every);
      chunk += "\r\n";
      if (chunk.size() > 256 * 1024) chunks.push_back(std::move(chunk)), chunk.clear();
    }
    chunks.push_back(std::move(chunk));
    state.ResumeTiming();

    const double cpu_before = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto start = Clock::now();
    for (std::string& c : chunks) f.irc_.send(std::move(c));
    if (!f.app_.wait_for_messages(kLines) || !f.wait_replies(replies))
      state.SkipWithError("not every line was handled");
    if (replies == 0) f.server_cpu_ = 0;  // no reply line marks the moment: left out
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_before;
    state.counters["lines_per_s"] = static_cast<double>(kLines) / seconds;
    state.counters["cpu_us_per_line"] = (cpu - f.server_cpu_) * 1e6 / static_cast<double>(kLines);
    state.counters["server_cpu_us_per_line"] = f.server_cpu_ * 1e6 / static_cast<double>(kLines);
  }
}
BENCHMARK(BM_ChatThroughput)
    ->Args({10, 0, 100'000})
    ->Args({0, 0, 100'000})
    ->Args({10, 1, 100'000})
    ->Args({0, 1, 100'000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_ChatReplyLatency(benchmark::State& state) {
  constexpr std::uint64_t kLines = 5'000;
  for (auto _ : state) {
    Fixture f;
    std::vector<Clock::time_point> sent;
    auto next = Clock::now();
    for (std::uint64_t i = 0; i < kLines; ++i) {
      std::this_thread::sleep_until(next);
      next += std::chrono::milliseconds(1);
      if (i % 10 == 0) sent.push_back(Clock::now());
      f.irc_.send_line(Fixture::line(i));
    }
    if (!f.wait_replies(sent.size())) state.SkipWithError("not every command was answered");
    std::vector<double> latencies;
    {
      std::lock_guard lock(f.reply_mutex_);
      for (std::size_t i = 0; i < sent.size() && i < f.reply_times_.size(); ++i)
        latencies.push_back(std::chrono::duration<double, std::micro>(f.reply_times_[i] - sent[i]).count());
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["p50_us"] = latencies[latencies.size() / 2];
    state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
    state.counters["max_us"] = latencies.back();
  }
}
BENCHMARK(BM_ChatReplyLatency)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// 5,000 distinct viewers enter within 5 seconds (one line a millisecond); every 50th line also brings a
// "!hello" from a viewer who does not enter.
void BM_EntryBurst(benchmark::State& state) {
  constexpr int kEntrants = 5'000, kCommandEvery = 50;
  for (auto _ : state) {
    Fixture f({.giveaway = true});
    std::vector<Clock::time_point> sent;
    const auto start = Clock::now();
    auto next = start;
    for (int i = 0; i < kEntrants; ++i) {
      std::this_thread::sleep_until(next);
      next += std::chrono::milliseconds(1);
      const std::string viewer = "entrant" + std::to_string(i);
      std::string bytes = fake_privmsg(viewer, "chan", kEntryWord, "user-id=" + std::to_string(5'000'000 + i));
      bytes += "\r\n";
      if (i % kCommandEvery == 0) {
        const std::string asker = "asker" + std::to_string(i);
        bytes += fake_privmsg(asker, "chan", "!hello", "user-id=" + std::to_string(9'000'000 + i));
        bytes += "\r\n";
        sent.push_back(Clock::now());
      }
      f.irc_.send(std::move(bytes));
    }
    const std::uint64_t total = kEntrants + sent.size();
    if (!f.wait_replies(total)) state.SkipWithError("not every entry was confirmed and command answered");
    std::vector<double> latencies;
    double last_committed_s = 0;
    {
      std::lock_guard lock(f.reply_mutex_);
      for (std::size_t i = 0; i < sent.size() && i < f.command_reply_times_.size(); ++i)
        latencies.push_back(
            std::chrono::duration<double, std::milli>(f.command_reply_times_[i] - sent[i]).count());
      last_committed_s = std::chrono::duration<double>(f.last_confirmation_ - start).count();
    }
    std::int64_t entered = 0;
    {
      AppState& app_state = *f.app_.state_;
      std::lock_guard lock(app_state.db.mutex);
      auto stmt = sqlite::Statement::prepare(app_state.db.conn, "SELECT COUNT(*) FROM giveaway_entries");
      if (stmt) {
        auto row = stmt->step();
        if (row && *row) entered = sqlite::RowReader(*stmt).integer(0);
      }
    }
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) latencies.push_back(0);
    state.counters["entered"] = static_cast<double>(entered);
    state.counters["last_committed_s"] = last_committed_s;
    state.counters["reply_p50_ms"] = latencies[latencies.size() / 2];
    state.counters["reply_p99_ms"] = latencies[latencies.size() * 99 / 100];
    state.counters["reply_max_ms"] = latencies.back();
  }
}
BENCHMARK(BM_EntryBurst)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The parts of one line's handling on their own, without the connection.
void BM_ParsePrivmsg(benchmark::State& state) {
  const std::string line = Fixture::line(1);
  for (auto _ : state) benchmark::DoNotOptimize(parse_privmsg(line));
}
BENCHMARK(BM_ParsePrivmsg);

// Arguments: 0 ordinary chat, 1 the command; whether the database holds the giveaway history.
void BM_HandleChatCommand(benchmark::State& state) {
  Fixture f({.history = state.range(1) != 0});
  const ChatMessage message = *parse_privmsg(Fixture::line(state.range(0) == 0 ? 1 : 0));
  CommandCooldowns cooldowns;
  for (auto _ : state)
    benchmark::DoNotOptimize(handle_chat_command(f.app_, message, "Chan", cooldowns, 1000));
}
BENCHMARK(BM_HandleChatCommand)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

// The core's handling of a read's worth of lines (50 tagged lines, every tenth the command) without the
// connection: parsing, the giveaway hook, the commands and the events, with the chat task's one look for
// other programs' commits to the file as it takes the lines of a read. Argument: the giveaway history.
// Counter: ns_per_line (CPU).
void BM_ChatBatchLines(benchmark::State& state) {
  Fixture f({.history = state.range(0) != 0});
  AppState& app_state = *f.app_.state_;
  std::vector<std::string> lines;
  for (std::uint64_t i = 0; i < 50; ++i) lines.push_back(Fixture::line(i));
  CommandCooldowns cooldowns;
  ChatLineContext ctx{f.app_, app_state, "Chan", "#chan", cooldowns};
  for (auto _ : state) {
    ChatBatch batch;
    {
      OtherWritersChecked checked(app_state.db);  // as the chat task takes the lines of one read
      for (const std::string& l : lines) batch.add(ctx, l);
    }
    benchmark::DoNotOptimize(batch.handle(ctx));
  }
  state.counters["ns_per_line"] = benchmark::Counter(
      static_cast<double>(state.iterations() * lines.size()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChatBatchLines)->Arg(0)->Arg(1);

void BM_ListCommandsAndVariables(benchmark::State& state) {
  Fixture f;
  AppState& app_state = *f.app_.state_;
  for (auto _ : state) {
    std::lock_guard lock(app_state.db.mutex);
    benchmark::DoNotOptimize(db_list_commands(app_state.db.conn));
    benchmark::DoNotOptimize(db_list_variables(app_state.db.conn));
  }
}
BENCHMARK(BM_ListCommandsAndVariables);

// One look for other programs' commits to the file, as the chat task makes one per read.
void BM_LookForOtherWriters(benchmark::State& state) {
  Fixture f;
  AppState& app_state = *f.app_.state_;
  for (auto _ : state) {
    std::lock_guard lock(app_state.db.mutex);
    app_state.db.conn.follow_other_connections();
  }
}
BENCHMARK(BM_LookForOtherWriters);

// Writes the history database to `path` (which must not exist yet).
int write_history_db(const std::filesystem::path& path) {
  if (std::filesystem::exists(path)) {
    std::cerr << path << " exists already\n";
    return 1;
  }
  auto conn = open_database(path);
  if (!conn) {
    std::cerr << conn.error() << "\n";
    return 1;
  }
  store_commands(*conn);
  store_history(*conn);
  std::cout << "wrote " << path << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--write-history-db") == 0) return write_history_db(argv[i + 1]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
