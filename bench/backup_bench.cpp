// Backup export and restore of a database with 10,000 commands, 1,000 timers and 1,000 automations: the time
// of each and the process's peak resident memory once it has run (counter peak_rss_MiB).
//
// The restore replaces every kind with the file's records (the heavier mode: it deletes and then stores each
// record), in one transaction synced to disk as the program does it.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "backup/backup.hpp"
#include "db/database.hpp"
#include "db/queries.hpp"

namespace {

using namespace quorvane;

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

class Fixture {
 public:
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-backup-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    auto opened = open_database(dir_ / "quorvane.db");
    if (!opened) throw std::runtime_error(opened.error());
    db_ = std::make_unique<Database>(std::move(opened).value());
    auto& conn = db_->conn;
    (void)conn.exec("BEGIN");
    for (int i = 0; i < 10'000; ++i) {
      const std::string n = std::to_string(i);
      check(db_upsert_command(
          conn, ChatCommand{"", "command" + n, "alias" + n, "Hello ${user}, this is reply " + n, true,
                            "everyone", 5, 15, std::nullopt}));
    }
    for (int i = 0; i < 1'000; ++i) {
      const std::string n = std::to_string(i);
      check(
          db_upsert_timer(conn, ChatTimer{"", "Timer " + n, "Follow the channel! " + n, 15, 5, true, false}));
      check(db_upsert_automation(
          conn, Automation{"", "Automation " + n, "raid", "chat", "Thanks ${user} " + n, true, 0}));
    }
    (void)conn.exec("COMMIT");
  }
  ~Fixture() {
    db_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  Database& db() { return *db_; }
  std::filesystem::path backup_path() const { return dir_ / "backup.quorvane"; }

 private:
  template <class T>
  static void check(const Result<T>& r) {
    if (!r) throw std::runtime_error(r.error());
  }

  std::filesystem::path dir_;
  std::unique_ptr<Database> db_;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ExportBackup(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto status = export_backup(f.db(), f.backup_path(), std::chrono::system_clock::now());
    if (!status) state.SkipWithError(status.error().c_str());
  }
  state.counters["file_KiB"] = static_cast<double>(std::filesystem::file_size(f.backup_path())) / 1024.0;
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_ExportBackup)->Unit(benchmark::kMillisecond)->Iterations(10);

// Reading the file alone (what a preview costs, and the first step of a restore).
void BM_ReadBackupFile(benchmark::State& state) {
  auto& f = fixture();
  if (auto status = export_backup(f.db(), f.backup_path(), std::chrono::system_clock::now()); !status) {
    state.SkipWithError(status.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto file = read_backup_file(f.backup_path());
    if (!file) state.SkipWithError(file.error().c_str());
  }
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_ReadBackupFile)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RestoreBackupReplace(benchmark::State& state) {
  auto& f = fixture();
  if (auto status = export_backup(f.db(), f.backup_path(), std::chrono::system_clock::now()); !status) {
    state.SkipWithError(status.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto result = restore_backup(f.db(), f.backup_path(), RestoreChoice{.replace = true});
    if (!result)
      state.SkipWithError(result.error().c_str());
    else if (result->importedCommands != 10'000)
      state.SkipWithError("wrong count");
  }
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_RestoreBackupReplace)->Unit(benchmark::kMillisecond)->Iterations(5);

// Merging into a database that holds none of the file's names: no deletions, every record under a new id.
void BM_RestoreBackupMerge(benchmark::State& state) {
  auto& f = fixture();
  if (auto status = export_backup(f.db(), f.backup_path(), std::chrono::system_clock::now()); !status) {
    state.SkipWithError(status.error().c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    (void)f.db().conn.exec("DELETE FROM commands; DELETE FROM timers; DELETE FROM automations");
    state.ResumeTiming();
    auto result = restore_backup(f.db(), f.backup_path(), RestoreChoice{.replace = false});
    if (!result) state.SkipWithError(result.error().c_str());
  }
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_RestoreBackupMerge)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
