#pragma once
// The ad-break tests' application: a fresh database, an in-memory credential store, the fake Twitch behind
// OAuth and Helix, the fake EventSub service behind the WebSocket endpoint, and an ads clock whose second
// lasts a few milliseconds and whose epoch time the test sets.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "fakes/fake_eventsub.hpp"
#include "fakes/fake_twitch.hpp"
#include "fakes/recording_app_handle.hpp"
#include "platform/credential_store.hpp"
#include "runtime/task_harness.hpp"
#include "streamdeck/roaming_fixture.hpp"

namespace quorvane::testing {

// Milliseconds per second of the ads clock in these tests.
inline constexpr int kMsPerSecond = 20;

class EventSubFixture : public ::testing::Test {
 protected:
  explicit EventSubFixture(FakeEventSub::Options eventsub_options = {});
  ~EventSubFixture() override;

  AppState& state() { return *state_; }
  std::shared_ptr<AppState> shared_state() { return state_; }
  RecordingAppHandle& app() { return *app_; }
  MemoryCredentialStore& store() { return *store_; }
  FakeTwitch& twitch() { return *twitch_; }
  FakeEventSub& eventsub() { return *eventsub_; }

  // The epoch seconds the ads clock reads.
  void set_now(std::uint64_t secs) { now_->store(secs); }
  std::uint64_t now() const { return now_->load(); }

  // The streamer "chan" (id 42) authorized for ads with a stored streamer-ads token.
  void authorize_streamer();
  // The channel in the bot status, as a running bot session has it.
  void set_status_channel(std::optional<std::string> channel);

  // The "detail" of every "activity-log" entry, in order.
  std::vector<std::string> activity_details();
  std::size_t count_details(std::string_view detail);
  // Waits until an activity entry with this detail was emitted `n` times; false after the deadline.
  bool wait_detail(std::string_view detail, std::size_t n = 1,
                   std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // The last "status-changed" payload, parsed: its adsListening and adsError.
  bool ads_listening();
  std::optional<std::string> ads_error();
  // Polls `condition` until it holds; false after the deadline.
  bool eventually(const std::function<bool()>& condition,
                  std::chrono::milliseconds deadline = std::chrono::seconds(10));

  template <class T>
  T run(boost::asio::awaitable<T> task) {
    return testing::run(app().runtime(), std::move(task));
  }

 private:
  RoamingFolder roaming_;
  // Destroyed before the runtime stops: requests still waiting on them end, so no request outlives its task.
  std::unique_ptr<FakeTwitch> twitch_ = std::make_unique<FakeTwitch>();
  std::unique_ptr<FakeEventSub> eventsub_;
  std::shared_ptr<std::atomic<std::uint64_t>> now_ = std::make_shared<std::atomic<std::uint64_t>>(1'000'000);
  std::shared_ptr<MemoryCredentialStore> store_ = std::make_shared<MemoryCredentialStore>();
  std::shared_ptr<AppState> state_;
  std::unique_ptr<RecordingAppHandle> app_;  // first to go: its runtime stops before anything else
};

}  // namespace quorvane::testing
