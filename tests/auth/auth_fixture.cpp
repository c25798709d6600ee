/*
 * Runs the real command path against fakes and turns its asynchronous results into plain return
 * values for the tests. Commands go through the dispatcher to tasks whose HTTP clients and poll
 * waits consult one shared AuthHooks, guarded by its mutex, which the tests fill through the
 * fixture's setters. Replies and events come back through condition variables with a deadline, and
 * a helper that times out or hits a setup error throws, which fails the test.
 */
#include "auth/auth_fixture.hpp"

#include <condition_variable>
#include <stdexcept>

#include "app/dispatcher.hpp"
#include "db/database.hpp"
#include "db/settings_store.hpp"
#include "overlay/overlay_state.hpp"
#include "platform/folders.hpp"
#include "util/json_write.hpp"

namespace quorvane::testing {

namespace {

// Passes requests on to a client that trusts the fake, after the fixture's hooks had their say.
class HookedClient final : public HttpClient {
 public:
  explicit HookedClient(std::shared_ptr<AuthHooks> hooks) : hooks_(std::move(hooks)) {
    CurlHttpClient::Options options;
    options.ca_file = fake_test_ca_file();
    inner_ = std::make_unique<CurlHttpClient>(options);
  }

  // Registered failures are checked first, so a failing request neither runs the before_send hook
  // nor reaches the fake. The size test keeps the subtraction from wrapping around when the URL is
  // shorter than the suffix.
  Result<HttpResponse> send(const HttpRequest& request) override {
    std::function<void(const HttpRequest&)> before;
    {
      std::lock_guard lock(hooks_->mutex);
      for (const auto& [suffix, text] : hooks_->transport_failures) {
        if (request.url.size() >= suffix.size() &&
            request.url.compare(request.url.size() - suffix.size(), suffix.size(), suffix) == 0)
          return fail(text);
      }
      // Copied so that the hook runs without the lock; it may then call fixture methods such as
      // waits(), which take the same mutex.
      before = hooks_->before_send;
    }
    if (before) before(request);
    return inner_->send(request);
  }

 private:
  std::shared_ptr<AuthHooks> hooks_;
  std::unique_ptr<HttpClient> inner_;
};

// Stands in for the poll's sleep: it notes the wait and finishes without any delay, so a login
// with a five-second interval polls at once. The hooks are taken by value because the coroutine
// frame must own them.
boost::asio::awaitable<void> note_wait(std::shared_ptr<AuthHooks> hooks, std::chrono::seconds duration) {
  std::function<void()> on_wait;
  {
    std::lock_guard lock(hooks->mutex);
    hooks->waits.push_back({duration, hooks->twitch->requests(TwitchPath::token).size()});
    on_wait = hooks->on_wait;
  }
  if (on_wait) on_wait();
  co_return;
}

}  // namespace

void AuthAppHandle::emit(std::string_view event, std::string payload_json) {
  RecordingAppHandle::emit(event, std::move(payload_json));
  // The event is recorded before this lock is taken. A waiter that has just looked and found
  // nothing still holds the mutex until it sleeps, so the notification cannot slip in between and
  // get lost.
  std::lock_guard lock(mutex_);
  emitted_.notify_all();
}

std::optional<EmittedEvent> AuthAppHandle::wait_any(const std::vector<std::string>& names) {
  std::optional<EmittedEvent> found;
  std::unique_lock lock(mutex_);
  emitted_.wait_for(lock, kDeadline, [&] {
    // Events are the outer loop, so the earliest matching event wins, whatever the order of the
    // names.
    for (const EmittedEvent& e : events()) {
      for (const std::string& name : names) {
        if (e.name == name) {
          found = e;
          return true;
        }
      }
    }
    return false;
  });
  return found;
}

std::string json_text(std::string_view text) {
  return json::write_compact(json::Value(std::string(text)));
}

AuthFixture::AuthFixture() : data_dir_(app_data_dir()) {
  hooks_->twitch = &twitch_;
  use_endpoints(twitch_.endpoints());
}

AuthFixture::~AuthFixture() {
  app_.reset();
  state_.reset();
}

void AuthFixture::use_endpoints(TwitchEndpoints endpoints) {
  // The old app and state go before the database is opened again, app first because its tasks use
  // the state. Database rows and stored tokens survive, but references taken from app() or state()
  // dangle afterwards.
  app_.reset();
  state_.reset();
  auto conn = open_database(data_dir_ / "quorvane.db");
  if (!conn) throw std::runtime_error("open_database: " + conn.error());

  Services services;
  services.credentials = store_;
  services.new_http_client = [hooks = hooks_]() -> std::unique_ptr<HttpClient> {
    return std::make_unique<HookedClient>(hooks);
  };
  services.twitch_endpoints = std::move(endpoints);
  services.poll_sleep = [hooks = hooks_](std::chrono::seconds d) { return note_wait(hooks, d); };

  state_ =
      std::make_shared<AppState>(new_overlay_state(data_dir_ / "media", 0), new_control_state(0, false, ""),
                                 std::move(conn).value(), std::move(services));
  app_ = std::make_unique<AuthAppHandle>(state_);
}

AuthReply AuthFixture::invoke(std::string_view name, std::string_view args_json) {
  struct Box {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<AuthReply> reply;
  };
  // Shared with the responder, since a reply may still arrive after this function has timed out
  // and thrown. The first reply is kept and later ones are ignored.
  auto box = std::make_shared<Box>();
  Responder responder([box](bool ok, std::string payload) {
    {
      std::lock_guard lock(box->mutex);
      if (!box->reply) box->reply = AuthReply{ok, std::move(payload)};
    }
    box->arrived.notify_all();
  });
  if (!dispatch_invoke(app(), name, args_json, std::move(responder)))
    throw std::runtime_error(std::string(name) + " is not a command");
  std::unique_lock lock(box->mutex);
  // The predicate also covers a reply that arrived before the wait began.
  if (!box->arrived.wait_for(lock, kDeadline, [&] { return box->reply.has_value(); }))
    throw std::runtime_error("no reply to " + std::string(name));
  return *box->reply;
}

void AuthFixture::set_setting(std::string_view key, std::string_view value) {
  std::lock_guard lock(state().db.mutex);
  // Qualified because the member function of the same name hides the free one.
  if (Status s = quorvane::set_setting(state().db.conn, key, value); !s)
    throw std::runtime_error("set_setting: " + s.error());
}

void AuthFixture::exec_sql(std::string_view sql) {
  std::lock_guard lock(state().db.mutex);
  if (Status s = state().db.conn.exec(sql); !s) throw std::runtime_error("exec: " + s.error());
}

std::optional<std::string> AuthFixture::setting(std::string_view key) {
  std::lock_guard lock(state().db.mutex);
  auto value = get_setting(state().db.conn, key);
  if (!value) throw std::runtime_error("get_setting: " + value.error());
  return *value;
}

void AuthFixture::store_token(std::string_view entry, std::string_view token) {
  if (Status s = store_->write(entry, token); !s) throw std::runtime_error("store: " + s.error());
}

std::optional<std::string> AuthFixture::stored(std::string_view entry) {
  auto value = store_->read(entry);
  if (!value) throw std::runtime_error("read: " + value.error());
  return *value;
}

std::vector<PollWait> AuthFixture::waits() {
  std::lock_guard lock(hooks_->mutex);
  return hooks_->waits;
}

void AuthFixture::on_wait(std::function<void()> f) {
  std::lock_guard lock(hooks_->mutex);
  hooks_->on_wait = std::move(f);
}

void AuthFixture::before_send(std::function<void(const HttpRequest&)> f) {
  std::lock_guard lock(hooks_->mutex);
  hooks_->before_send = std::move(f);
}

void AuthFixture::fail_transport(std::string suffix, std::string text) {
  std::lock_guard lock(hooks_->mutex);
  hooks_->transport_failures.emplace_back(std::move(suffix), std::move(text));
}

void AuthFixture::clear_transport_failures() {
  std::lock_guard lock(hooks_->mutex);
  hooks_->transport_failures.clear();
}

EmittedEvent AuthFixture::wait_any(const std::vector<std::string>& names) {
  auto event = app().wait_any(names);
  // names must not be empty, as the message takes its first entry.
  if (!event) throw std::runtime_error("no event " + names.front() + " or the like");
  return *event;
}

EmittedEvent AuthFixture::wait_event(std::string_view name, std::size_t n) {
  if (!app().wait_for(name, n, kDeadline)) throw std::runtime_error("no event " + std::string(name));
  // n counts from 1 and includes events recorded before the call.
  return app().events_named(name).at(n - 1);
}

}  // namespace quorvane::testing
