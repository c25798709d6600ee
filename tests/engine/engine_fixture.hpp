/*
 * Tests derive from EngineTest, which puts a shared clock-and-random world behind the engine seams
 * and then builds the application on them. A test stores rows and sets status, calls tick() for
 * one engine pass, and reads the outcome from the chat queue, the recorded events or the database.
 * save() and scalar() take the database mutex themselves, so callers come to them without holding
 * it, while conn() takes no lock and leaves that to its caller.
 */
#pragma once
// A headless application with the engine's clock and random source in the test's hands: time moves only when
// the test says, draws repeat for one seed, and the engine loop runs its passes only when the test asks.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "db/queries.hpp"
#include "engine/engine_loop.hpp"
#include "fakes/test_app.hpp"
#include "runtime/chat_queue.hpp"
#include "runtime/task_harness.hpp"
#include "util/json_node.hpp"

namespace quorvane::testing {

// The engine's clock and random source, shared with the seams the application holds.
struct FakeEngineWorld {
  std::atomic<std::int64_t> now_ns{0};
  std::mutex random_mutex;
  std::mt19937_64 random{42};

  // The count stored here is read back by now() as nanoseconds, so SystemTime has to tick in
  // nanoseconds. The text must be a valid RFC 3339 time.
  void set(std::string_view rfc3339) { now_ns = parse_rfc3339(rfc3339)->time_since_epoch().count(); }
  void advance(std::chrono::nanoseconds by) { now_ns += by.count(); }
  SystemTime now() const { return SystemTime(std::chrono::nanoseconds(now_ns.load())); }
};

inline EngineSeams fake_seams(const std::shared_ptr<FakeEngineWorld>& world) {
  EngineSeams seams;
  // Both lambdas hold the shared pointer by value, so the world lives as long as any copy of the
  // seams does.
  seams.now = [world] { return world->now(); };
  seams.random_below = [world](std::uint64_t bound) {
    std::lock_guard lock(world->random_mutex);
    // The distribution includes both ends, hence bound - 1: a bound of 6 gives 0 to 5. The bound
    // must be at least 1, because 0 - 1 wraps to the whole 64-bit range. Each draw changes the
    // generator, so it runs under the lock.
    return std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(world->random);
  };
  return seams;
}

struct Activity {
  std::string kind, title, detail, path;
  std::optional<std::string> entity;
  bool operator==(const Activity&) const = default;
  friend std::ostream& operator<<(std::ostream& o, const Activity& a) {
    return o << "{" << a.kind << " | " << a.title << " | " << a.detail << " | " << a.path << " | "
             << a.entity.value_or("none") << "}";
  }
};

class EngineTest : public ::testing::Test {
 protected:
  // The clock is set and the seams are installed before TestApp exists, so start-up never reads
  // time zero. The assignment replaces any engine seams in the options; a subclass can choose
  // other options, such as tls, but not those.
  explicit EngineTest(TestApp::Options options = {}) : world_(std::make_shared<FakeEngineWorld>()) {
    world_->set("2026-03-01T12:00:00+00:00");
    options.engine = fake_seams(world_);
    app_ = std::make_unique<TestApp>(std::move(options));
  }

  TestApp& test_app() { return *app_; }
  RecordingAppHandle& app() { return app_->app(); }
  AppState& state() { return app_->state(); }
  FakeEngineWorld& world() { return *world_; }
  sqlite::Connection& conn() { return state().db.conn; }

  // A running bot session's outgoing-chat queue; the test reads what the bot posted.
  void connect_chat() {
    auto queue = ChatQueue::make();
    std::lock_guard lock(state().chat_tx_mutex);
    state().chat_tx = queue.sender;
    receiver_.emplace(std::move(queue.receiver));
  }
  void disconnect_chat() {
    std::lock_guard lock(state().chat_tx_mutex);
    state().chat_tx.reset();
  }
  // Drains the queue, so each call returns only what was posted since the call before. Without a
  // prior connect_chat() it is empty.
  std::vector<std::string> posted() {
    std::vector<std::string> out;
    if (!receiver_) return out;
    while (auto text = receiver_->try_receive()) out.push_back(std::move(*text));
    return out;
  }

  // One pass of the engine loop, run on the runtime as the loop runs it.
  void tick() { run(app().runtime(), engine_tick(app())); }

  std::vector<Activity> activities() {
    std::vector<Activity> out;
    for (const EmittedEvent& e : app().events_named("activity-log")) {
      json::Node n = json::parse(e.payload);
      Activity a;
      for (const json::Member& m : n.members) {
        if (m.key == "kind") a.kind = m.value.text;
        if (m.key == "title") a.title = m.value.text;
        if (m.key == "detail") a.detail = m.value.text;
        if (m.key == "path") a.path = m.value.text;
        // A null entityId fails the String test and leaves the entity empty, which is how an entry
        // without an entity compares.
        if (m.key == "entityId" && m.value.kind == json::Kind::String) a.entity = m.value.text;
      }
      out.push_back(std::move(a));
    }
    return out;
  }
  std::size_t events(std::string_view name) { return app().events_named(name).size(); }
  void clear_events() { app().clear(); }

  // Returns the record as stored, so a caller that passed an empty id can read the new one. A
  // failed save throws and ends the test during its setup.
  template <class Record, class Save>
  Record save(Save save_fn, Record r) {
    std::lock_guard lock(state().db.mutex);
    auto saved = save_fn(conn(), std::move(r));
    if (!saved.ok()) throw std::runtime_error(saved.error());
    return *saved;
  }
  std::string scalar(const std::string& sql);

  std::shared_ptr<FakeEngineWorld> world_;
  std::unique_ptr<TestApp> app_;
  std::optional<ChatReceiver> receiver_;
};

inline std::string EngineTest::scalar(const std::string& sql) {
  std::lock_guard lock(state().db.mutex);
  auto stmt = sqlite::Statement::prepare(conn(), sql);
  if (!stmt) throw std::runtime_error(stmt.error());
  auto row = stmt->step();
  if (!row.ok() || !*row) return "<no row>";
  sqlite::RowReader r(*stmt);
  auto text = r.optional_text(0);
  // NULL comes back as "NULL". A column that can't be read as text, such as COUNT(*), makes this
  // reader fail, and a fresh one then reads it as an integer: a count of 1 becomes "1".
  if (r.ok()) return text.value_or("NULL");
  sqlite::RowReader r2(*stmt);
  return std::to_string(r2.integer(0));
}

}  // namespace quorvane::testing
