#pragma once
// A whole application for headless tests: set-up run on a fresh data folder, with local fakes behind every
// service, and the page's commands sent through the dispatcher.
//
//   TestApp app;                                  // set-up has run; the state is installed
//   InvokeReply r = app.invoke("get_status");     // waits for the one reply
//   EXPECT_TRUE(r.ok);                            // r.payload: the value as JSON, or the error text
//
//   TestApp seeded({.settings = {{"overlay_port", "8080"}}});  // stored before set-up reads them
//   seeded.server().on("GET", "/Quorvane/version.json", FakeReply::json(200, R"({"version":"0.2.0"})"));
//
// While a TestApp lives, XDG_CONFIG_HOME points at its scratch folder, so the application data folder and
// the Stream Deck plugins folder lie there; the variable is put back afterwards. One TestApp at a time.
// Failures of the fixture itself (set-up failed, no reply before the deadline, a name that is not a command)
// throw std::runtime_error, which fails the test that met them.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_state.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/recording_app_handle.hpp"
#include "platform/credential_store.hpp"
#include "streamdeck/roaming_fixture.hpp"

namespace quorvane::testing {

inline constexpr std::chrono::seconds kReplyDeadline{20};

struct InvokeReply {
  bool ok = false;
  std::string payload;  // the value as JSON text, or the error text itself
  bool operator==(const InvokeReply&) const = default;
};

// A call that the dispatcher has taken; its reply may still be on its way (task commands).
class PendingInvoke {
 public:
  bool replied() const;
  // Waits for the reply; throws when none came before the deadline or more than one came.
  InvokeReply wait(std::chrono::milliseconds deadline = kReplyDeadline) const;

 private:
  friend class TestApp;
  struct Box;
  std::shared_ptr<Box> box_;
  std::string name_;
};

class TestApp {
 public:
  struct Options {
    // Written to the fresh database before set-up reads it, in this order.
    std::vector<std::pair<std::string, std::string>> settings = {};
    // The fake web server speaks TLS and the HTTP clients trust the test certificate authority.
    bool tls = false;
    // In place of the memory store that credentials() returns.
    std::shared_ptr<CredentialStore> credential_store = nullptr;
    // The IRC server the bot connects to (a FakeIrcServer's endpoint); by default a closed local port, so
    // that no test can reach Twitch.
    std::optional<IrcEndpoint> irc_endpoint = std::nullopt;
    // The engine's clock, schedule and random source. An empty sleep parks the engine loop after its first
    // pass, so tests run its phases themselves (engine_tick) instead of waiting on real time.
    EngineSeams engine = {};
    // Unless `settings` names overlay_port, it is seeded with a port that is free at that moment, so that
    // apps running side by side do not fight over the default port.
    bool free_overlay_port = true;
  };

  TestApp();
  explicit TestApp(Options options);
  ~TestApp();
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;

  RecordingAppHandle& app() { return app_; }
  AppState& state();
  MemoryCredentialStore& credentials() { return *credentials_; }
  FakeHttpServer& server() { return *server_; }
  RoamingFolder& roaming() { return roaming_; }
  // $XDG_CONFIG_HOME/Quorvane and its "media" folder.
  const std::filesystem::path& data_dir() const { return data_dir_; }
  std::filesystem::path media_dir() const { return data_dir_ / "media"; }

  // Sends one call as the shell does and waits for its single reply. Throws when `name` is not a command.
  InvokeReply invoke(std::string_view name, std::string_view args_json = "{}");
  // The same without waiting, for calls whose reply comes later.
  PendingInvoke start_invoke(std::string_view name, std::string_view args_json = "{}");

  // Settings access under the database lock; a failure throws.
  void store_setting(std::string_view key, std::string_view value);
  std::optional<std::string> setting(std::string_view key);
  // Runs SQL on the application's connection under the database lock; a failure throws.
  void exec(std::string_view sql);

 private:
  // Declared in destruction order reversed: the handle (and with it the runtime and the state) goes first,
  // the scratch folder and the environment variable last.
  RoamingFolder roaming_;
  std::filesystem::path data_dir_;
  std::shared_ptr<MemoryCredentialStore> credentials_ = std::make_shared<MemoryCredentialStore>();
  std::unique_ptr<FakeHttpServer> server_;
  RecordingAppHandle app_;
};

}  // namespace quorvane::testing
