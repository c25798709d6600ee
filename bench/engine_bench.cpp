// The engine under load, on a database file synced to disk as the program does it:
// - 10,000 distinct viewers entering one giveaway through the chat hook (one INSERT per entry, each its own
//   transaction): entries per second and the longest time one chat message held the chat task;
// - the same entries written as the chat task writes a burst, 50 to a transaction: entries per second and
//   the longest write;
// - one engine tick over 1,000 timers (none due, and all due with a bot session), and a stream_online trigger
//   over 1,000 automations.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "db/database.hpp"
#include "db/queries.hpp"
#include "db/record_cache.hpp"
#include "engine/automations.hpp"
#include "engine/engine_loop.hpp"
#include "giveaway/giveaway_chat.hpp"
#include "giveaway/giveaway_runs.hpp"
#include "runtime/runtime.hpp"

namespace {

using namespace quorvane;
using Clock = std::chrono::steady_clock;

class BenchHandle final : public AppHandle {
 public:
  void emit(std::string_view, std::string) override {}
  void show_main_window() override {}
  void hide_main_window() override {}
  void exit(int) override {}
  Runtime& runtime() override {
    if (!runtime_) runtime_ = std::make_unique<Runtime>();
    return *runtime_;
  }
  std::shared_ptr<AppState> state() const override { return state_; }

  std::shared_ptr<AppState> state_;
  std::unique_ptr<Runtime> runtime_;
};

// A fresh application state on a database in a scratch folder, removed afterwards.
class Fixture {
 public:
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    auto opened = open_database(dir_ / "quorvane.db");
    if (!opened) throw std::runtime_error(opened.error());
    handle_.state_ =
        std::make_shared<AppState>(new_overlay_state(dir_ / "media", 0), new_control_state(0, false, ""),
                                   std::move(opened).value(), Services{});
  }
  ~Fixture() {
    handle_.state_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  AppHandle& app() { return handle_; }
  AppState& state() { return *handle_.state_; }
  sqlite::Connection& conn() { return state().db.conn; }

 private:
  std::filesystem::path dir_;
  BenchHandle handle_;
};

// A giveaway with the entry word "!enter", saved.
Giveaway save_bench_giveaway(Fixture& f) {
  Giveaway g;
  g.title = "Bench";
  g.entryCommand = "!enter";
  g.drawCommand = "!draw";
  g.eligibility = "everyone";
  g.announceTemplate = "${winner}";
  auto saved = db_upsert_giveaway(f.conn(), g);
  if (!saved) throw std::runtime_error(saved.error());
  return *std::move(saved);
}

// Viewer `i` typing the entry word.
ChatMessage entrant(int i) {
  ChatMessage m;
  m.user_id = std::to_string(100000 + i);
  m.login = "viewer" + std::to_string(i);
  m.display_name = m.login;
  m.text = "!enter";
  return m;
}

void BM_GiveawayEntriesThroughChat(benchmark::State& bench) {
  constexpr int kEntrants = 10'000;
  Fixture f;
  const Giveaway saved = save_bench_giveaway(f);
  double longest_ms = 0;
  std::int64_t entries = 0;
  for (auto _ : bench) {
    if (Status s = start_giveaway_run(f.conn(), saved.id); !s) throw std::runtime_error(s.error());
    for (int i = 0; i < kEntrants; ++i) {
      const ChatMessage m = entrant(i);
      auto begin = Clock::now();
      auto out = handle_giveaway_chat(f.app(), m);
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
      longest_ms = std::max(longest_ms, ms);
      benchmark::DoNotOptimize(out);
    }
    entries += kEntrants;
  }
  bench.counters["entries_per_s"] =
      benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsRate);
  bench.counters["longest_stall_ms"] = longest_ms;
}
BENCHMARK(BM_GiveawayEntriesThroughChat)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GiveawayEntriesInBatches(benchmark::State& bench) {
  constexpr int kEntrants = 10'000, kBatch = 50;
  Fixture f;
  const Giveaway saved = save_bench_giveaway(f);
  double longest_ms = 0;
  std::int64_t entries = 0;
  for (auto _ : bench) {
    if (Status s = start_giveaway_run(f.conn(), saved.id); !s) throw std::runtime_error(s.error());
    for (int first = 0; first < kEntrants; first += kBatch) {
      std::vector<GiveawayEntry> batch;
      {
        // Taken as the chat task takes the lines of a read: under one look for other programs' commits.
        OtherWritersChecked checked(f.app().state()->db);
        for (int i = first; i < first + kBatch; ++i) {
          GiveawayChatStep step = giveaway_chat_step(f.app(), entrant(i));
          if (step.kind != GiveawayChatStep::Kind::Enter) throw std::runtime_error("not an entry");
          batch.push_back(std::move(step.entry));
        }
      }
      auto begin = Clock::now();
      auto written = write_giveaway_entries(f.app(), batch);
      longest_ms = std::max(longest_ms, std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
      if (written.back() != EntryWritten::Added) throw std::runtime_error("not written");
    }
    entries += kEntrants;
  }
  bench.counters["entries_per_s"] =
      benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsRate);
  bench.counters["longest_write_ms"] = longest_ms;
}
BENCHMARK(BM_GiveawayEntriesInBatches)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 timers and 1,000 automations in the tables; `all_due` makes every timer due on every tick, with a
// bot session taking the posts.
void tick_bench(benchmark::State& bench, bool all_due) {
  Fixture f;
  (void)f.conn().exec("BEGIN");
  for (int i = 0; i < 1000; ++i) {
    ChatTimer t{"", "timer" + std::to_string(i), "Follow ${channel}!", all_due ? 0 : 10, 0, true, false};
    if (!db_upsert_timer(f.conn(), t)) throw std::runtime_error("timer");
    Automation a{"", "automation" + std::to_string(i), "stream_online", "chat", "Live! ${user}", true, 0};
    if (!db_upsert_automation(f.conn(), a)) throw std::runtime_error("automation");
  }
  (void)f.conn().exec("COMMIT");
  auto queue = ChatQueue::make();
  f.state().chat_tx = queue.sender;
  // The first pass fires every timer once; the measured passes see the steady state.
  auto_draw_giveaway(f.app());
  post_due_timers(f.app());
  while (queue.receiver.try_receive()) {
  }
  for (auto _ : bench) {
    auto_draw_giveaway(f.app());
    post_due_timers(f.app());  // the live check is skipped: the bot is not marked connected
    while (queue.receiver.try_receive()) {
    }
  }
}

void BM_EngineTickNoTimerDue(benchmark::State& bench) {
  tick_bench(bench, false);
}
void BM_EngineTickAllTimersDue(benchmark::State& bench) {
  tick_bench(bench, true);
}
BENCHMARK(BM_EngineTickNoTimerDue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineTickAllTimersDue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamOnlineOver1000Automations(benchmark::State& bench) {
  Fixture f;
  (void)f.conn().exec("BEGIN");
  for (int i = 0; i < 1000; ++i) {
    Automation a{"", "automation" + std::to_string(i), "stream_online", "chat", "Live! ${user}", true, 0};
    if (!db_upsert_automation(f.conn(), a)) throw std::runtime_error("automation");
  }
  (void)f.conn().exec("COMMIT");
  auto queue = ChatQueue::make();
  f.state().chat_tx = queue.sender;
  for (auto _ : bench) {
    run_event_automations(f.app(), "stream_online", "channel");
    while (queue.receiver.try_receive()) {
    }
  }
}
BENCHMARK(BM_StreamOnlineOver1000Automations)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
