// The record queries against a database of 10,000 commands: listing them all, saving one and deleting one.
// Each write is its own transaction, synced to disk as the program does it.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "db/database.hpp"
#include "db/queries.hpp"

namespace {

using namespace quorvane;

constexpr int kCommands = 10'000;

ChatCommand make_command(const std::string& name) {
  ChatCommand c;
  c.name = name;
  c.aliases = name + "-alias";
  c.response = "Hello ${user}, this is the response of " + name;
  c.permission = "everyone";
  c.globalCooldown = 5;
  c.userCooldown = 15;
  return c;
}

// One database of kCommands commands in a scratch folder, shared by every benchmark and removed at exit.
class Fixture {
 public:
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    auto opened = open_database(dir_ / "quorvane.db");
    if (!opened) throw std::runtime_error(opened.error());
    conn_ = std::make_unique<sqlite::Connection>(std::move(opened).value());
    (void)conn_->exec("BEGIN");
    for (int i = 0; i < kCommands; ++i) {
      auto saved = db_upsert_command(*conn_, make_command("command" + std::to_string(i)));
      if (!saved) throw std::runtime_error(saved.error());
      if (i == kCommands / 2) middle_ = *saved;
    }
    (void)conn_->exec("COMMIT");
  }
  ~Fixture() {
    conn_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  sqlite::Connection& conn() { return *conn_; }
  ChatCommand middle() const { return middle_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<sqlite::Connection> conn_;
  ChatCommand middle_;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ListCommands(benchmark::State& state) {
  auto& conn = fixture().conn();
  for (auto _ : state) {
    auto list = db_list_commands(conn);
    if (!list || list->size() != kCommands) state.SkipWithError("list failed");
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_ListCommands)->Unit(benchmark::kMillisecond);

// Saving an existing command (an update by id), as the UI's save does.
void BM_UpsertExistingCommand(benchmark::State& state) {
  auto& conn = fixture().conn();
  ChatCommand cmd = fixture().middle();
  std::int64_t n = 0;
  for (auto _ : state) {
    cmd.response = "changed " + std::to_string(n++);
    auto saved = db_upsert_command(conn, cmd);
    if (!saved) state.SkipWithError(saved.error().c_str());
  }
}
BENCHMARK(BM_UpsertExistingCommand)->Unit(benchmark::kMicrosecond);

// Saving a new command (an insert with a fresh id).
void BM_UpsertNewCommand(benchmark::State& state) {
  auto& conn = fixture().conn();
  std::int64_t n = 0;
  for (auto _ : state) {
    auto saved = db_upsert_command(conn, make_command("new" + std::to_string(n++)));
    if (!saved) state.SkipWithError(saved.error().c_str());
  }
  (void)conn.exec("DELETE FROM commands WHERE name LIKE 'new%'");  // after the timed loop
}
BENCHMARK(BM_UpsertNewCommand)->Unit(benchmark::kMicrosecond);

// Deleting one command; the row to delete is inserted outside the timed part.
void BM_DeleteCommand(benchmark::State& state) {
  auto& conn = fixture().conn();
  std::int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto saved = db_upsert_command(conn, make_command("gone" + std::to_string(n++)));
    state.ResumeTiming();
    if (!saved || !db_delete_command(conn, saved->id)) state.SkipWithError("delete failed");
  }
}
BENCHMARK(BM_DeleteCommand)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
