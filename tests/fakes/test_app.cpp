/*
 * Builds a running application around local fakes and sends it commands. The constructor seeds the
 * database, fills a Services value whose URLs lead to the fake server or a local port, and passes
 * both to setup, whose manage_state hook puts the AppState into the recording handle. From then on
 * each helper reaches the state through that handle. Commands go through dispatch_invoke with a
 * responder that writes into a Box shared with the PendingInvoke, so a reply may come from another
 * thread and before or after the wait begins.
 */
#include "fakes/test_app.hpp"

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "app/dispatcher.hpp"
#include "app/setup.hpp"
#include "db/database.hpp"
#include "db/settings_store.hpp"
#include "platform/folders.hpp"

namespace quorvane::testing {

// Owned jointly by the PendingInvoke and the responder, so a late reply still has somewhere to
// land after the caller has dropped its handle. The mutex guards count and first; first means
// nothing while count is 0.
struct PendingInvoke::Box {
  std::mutex mutex;
  std::condition_variable arrived;
  int count = 0;
  InvokeReply first;
};

bool PendingInvoke::replied() const {
  std::lock_guard lock(box_->mutex);
  return box_->count > 0;
}

InvokeReply PendingInvoke::wait(std::chrono::milliseconds deadline) const {
  std::unique_lock lock(box_->mutex);
  // The predicate is checked before sleeping, so a reply that came before this call returns at
  // once.
  if (!box_->arrived.wait_for(lock, deadline, [&] { return box_->count > 0; }))
    throw std::runtime_error("no reply to `" + name_ + "` before the deadline");
  // Counts the replies seen so far: with two in the box this throws "replied 2 times" instead of
  // returning the first.
  if (box_->count != 1)
    throw std::runtime_error("`" + name_ + "` replied " + std::to_string(box_->count) + " times");
  return box_->first;
}

TestApp::TestApp() : TestApp(Options{}) {}

// data_dir_ is initialised after roaming_, as they are declared in that order, so app_data_dir()
// already sees the scratch folder.
TestApp::TestApp(Options options) : data_dir_(app_data_dir()) {
  // Must exist before the services below are filled in, since their URLs are taken from it.
  server_ = std::make_unique<FakeHttpServer>(FakeHttpServer::Options{.tls = options.tls});

  // The seeding connection ends with this block, before setup runs.
  if (!options.settings.empty()) {
    auto conn = open_database(data_dir_ / "quorvane.db");
    if (!conn) throw std::runtime_error("seeding the database: " + conn.error());
    for (const auto& [key, value] : options.settings) {
      if (Status s = set_setting(*conn, key, value); !s)
        throw std::runtime_error("seeding setting " + key + ": " + s.error());
    }
  }

  Services services;
  if (options.credential_store)
    services.credentials = options.credential_store;
  else
    services.credentials = credentials_;
  std::optional<std::string> ca_file;
  if (options.tls) ca_file = fake_test_ca_file();
  // Captures the path by value, because the factory is kept in the services and called after this
  // constructor's locals are gone.
  services.new_http_client = [ca_file]() -> std::unique_ptr<HttpClient> {
    CurlHttpClient::Options http;
    http.ca_file = ca_file;
    return std::make_unique<CurlHttpClient>(http);
  };
  services.update_endpoints = {server_->url("/Quorvane/version.json"),
                               server_->url("/Quorvane/downloads.html")};
  // Twitch lives on the same local fake: no test can reach the real one.
  services.twitch_endpoints = {server_->url(""), server_->url("/helix"), server_->url("/gql")};
  // No EventSub service here: a bot session's ad-break sessions fail to connect locally, never reaching out.
  services.eventsub.url = "ws://127.0.0.1:1/ws";

  ShellSteps shell;
  shell.manage_state = [this](std::shared_ptr<AppState> state) { app_.set_state(std::move(state)); };
  shell.setup_tray = [] { return Status{}; };
  shell.hook_main_window = [] { return true; };
  if (Status s = setup(app_, shell, std::move(services)); !s) throw std::runtime_error("setup: " + s.error());
}

TestApp::~TestApp() = default;

AppState& TestApp::state() {
  std::shared_ptr<AppState> state = app_.state();
  if (!state) throw std::runtime_error("no state installed");
  return *state;  // the handle keeps it alive as long as the TestApp
}

PendingInvoke TestApp::start_invoke(std::string_view name, std::string_view args_json) {
  PendingInvoke pending;
  pending.box_ = std::make_shared<PendingInvoke::Box>();
  pending.name_ = std::string(name);
  // The responder goes to the dispatcher whole: once every copy is gone, an unanswered call shows up as a
  // rejection here rather than as a silent wait.
  Responder responder([box = pending.box_](bool ok, std::string payload) {
    {
      std::lock_guard lock(box->mutex);
      // Only the first reply is stored; later ones just raise the count, which is how wait()
      // notices them.
      if (++box->count == 1) box->first = {ok, std::move(payload)};
    }
    box->arrived.notify_all();
  });
  if (!dispatch_invoke(app_, name, args_json, std::move(responder)))
    throw std::runtime_error("`" + std::string(name) + "` is not a command");
  return pending;
}

InvokeReply TestApp::invoke(std::string_view name, std::string_view args_json) {
  return start_invoke(name, args_json).wait();
}

void TestApp::store_setting(std::string_view key, std::string_view value) {
  AppState& s = state();
  std::lock_guard lock(s.db.mutex);
  if (Status written = set_setting(s.db.conn, key, value); !written)
    throw std::runtime_error("set_setting: " + written.error());
}

std::optional<std::string> TestApp::setting(std::string_view key) {
  AppState& s = state();
  std::lock_guard lock(s.db.mutex);
  auto value = get_setting(s.db.conn, key);
  if (!value) throw std::runtime_error("get_setting: " + value.error());
  return *value;
}

void TestApp::exec(std::string_view sql) {
  AppState& s = state();
  std::lock_guard lock(s.db.mutex);
  if (Status done = s.db.conn.exec(sql); !done) throw std::runtime_error("exec: " + done.error());
}

}  // namespace quorvane::testing
