#pragma once
// The application state of the Twitch account tests: a scratch data folder with a fresh database, an
// in-memory credential store, the fake Twitch behind the endpoints, and the device-code poll's waits recorded
// instead of slept. Commands go through the dispatcher.

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "fakes/fake_twitch.hpp"
#include "fakes/recording_app_handle.hpp"
#include "net/http_client.hpp"
#include "platform/credential_store.hpp"
#include "runtime/task_harness.hpp"
#include "streamdeck/roaming_fixture.hpp"

namespace quorvane::testing {

struct AuthReply {
  bool ok = false;
  std::string payload;  // the value as JSON text, or the error text
  bool operator==(const AuthReply&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const AuthReply& r) {
    return out << (r.ok ? "ok " : "error ") << r.payload;
  }
};

// One wait of the device-code poll: how long, and how many token requests had been made before it.
struct PollWait {
  std::chrono::seconds duration;
  std::size_t token_requests_before = 0;
  bool operator==(const PollWait&) const = default;
};

// What the fixture's HTTP clients and poll waits consult; shared with them so it outlives every request.
struct AuthHooks {
  std::mutex mutex;
  FakeTwitch* twitch = nullptr;
  std::vector<PollWait> waits;
  std::function<void()> on_wait;                                        // runs inside each poll wait
  std::function<void(const HttpRequest&)> before_send;                  // runs before each request is sent
  std::vector<std::pair<std::string, std::string>> transport_failures;  // URL suffix, error text
};

// Also wakes waiters on any event, whatever its name.
class AuthAppHandle final : public RecordingAppHandle {
 public:
  using RecordingAppHandle::RecordingAppHandle;
  void emit(std::string_view event, std::string payload_json) override;
  // The first event with one of these names, waiting for it until the deadline; none after it.
  std::optional<EmittedEvent> wait_any(const std::vector<std::string>& names);

 private:
  std::mutex mutex_;
  std::condition_variable emitted_;
};

class AuthFixture : public ::testing::Test {
 protected:
  AuthFixture();
  ~AuthFixture() override;

  // Makes a fresh state (same database and store) whose endpoints are these.
  void use_endpoints(TwitchEndpoints endpoints);

  AppState& state() { return *state_; }
  std::shared_ptr<AppState> shared_state() { return state_; }
  AuthAppHandle& app() { return *app_; }
  MemoryCredentialStore& store() { return *store_; }
  FakeTwitch& twitch() { return twitch_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }

  // Sends one command through the dispatcher and waits for its reply.
  AuthReply invoke(std::string_view name, std::string_view args_json = "{}");

  void set_setting(std::string_view key, std::string_view value);
  void exec_sql(std::string_view sql);
  std::optional<std::string> setting(std::string_view key);
  void store_token(std::string_view entry, std::string_view token);
  // The stored text, or none for a missing entry.
  std::optional<std::string> stored(std::string_view entry);

  std::vector<PollWait> waits();
  void on_wait(std::function<void()> f);
  void before_send(std::function<void(const HttpRequest&)> f);
  // Requests to URLs ending in `suffix` fail in the transport with `text`, sending nothing.
  void fail_transport(std::string suffix, std::string text);
  void clear_transport_failures();

  template <class T>
  T run(boost::asio::awaitable<T> task) {
    return testing::run(app().runtime(), std::move(task));
  }

  // Waits for `n` events of that name and answers the last of them.
  EmittedEvent wait_event(std::string_view name, std::size_t n = 1);
  // Waits for the first event with one of these names.
  EmittedEvent wait_any(const std::vector<std::string>& names);

 private:
  RoamingFolder roaming_;
  std::filesystem::path data_dir_;
  FakeTwitch twitch_;
  std::shared_ptr<MemoryCredentialStore> store_ = std::make_shared<MemoryCredentialStore>();
  std::shared_ptr<AuthHooks> hooks_ = std::make_shared<AuthHooks>();
  std::shared_ptr<AppState> state_;
  std::unique_ptr<AuthAppHandle> app_;  // first to go: its runtime stops before anything else
};

// The JSON string of a text, as error events carry it.
std::string json_text(std::string_view text);

}  // namespace quorvane::testing
