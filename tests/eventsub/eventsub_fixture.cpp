/*
 * Builds an application wired to fake services and turns its recorded events into values a test
 * can compare. The fakes are running before the services are filled in, since their addresses are
 * read from them, and the state is complete before the application handle takes it. The event
 * helpers read and parse the whole record again on each call, so a polling test sees entries as
 * they arrive.
 */
#include "eventsub/eventsub_fixture.hpp"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <thread>

#include "db/database.hpp"
#include "overlay/overlay_state.hpp"
#include "platform/folders.hpp"

namespace quorvane::testing {

EventSubFixture::EventSubFixture(FakeEventSub::Options eventsub_options)
    : eventsub_(std::make_unique<FakeEventSub>(eventsub_options)) {
  const auto data_dir = app_data_dir();
  auto conn = open_database(data_dir / "quorvane.db");
  if (!conn) throw std::runtime_error("open_database: " + conn.error());
  Services services;
  services.credentials = store_;
  services.new_http_client = FakeTwitch::http_clients();
  services.twitch_endpoints = twitch_->endpoints();
  services.eventsub.url = eventsub_->url();
  services.eventsub.ca_file = fake_test_ca_file();
  services.ads_clock.second = std::chrono::milliseconds(kMsPerSecond);
  // Captures a copy of the shared pointer and not the fixture, so the clock stays readable for any
  // task that still holds the services while the fixture is torn down.
  services.ads_clock.now = [now = now_] { return now->load(); };
  state_ =
      std::make_shared<AppState>(new_overlay_state(data_dir / "media", 0), new_control_state(0, false, ""),
                                 std::move(conn).value(), std::move(services));
  app_ = std::make_unique<RecordingAppHandle>(state_);
}

// The resets are spelled out because the default order would destroy app_, the last member, first,
// while requests could still be waiting on the fakes.
EventSubFixture::~EventSubFixture() {
  twitch_.reset();
  eventsub_.reset();
  // A request the fake Twitch left hanging now fails at once; give its blocking thread the moment it needs to
  // hand the result back before the runtime goes away.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  app_.reset();
  state_.reset();
}

// The token has to be known on both sides: the fake must accept it and the store must hold it. A
// mismatch between the two strings would look like a streamer who isn't signed in.
void EventSubFixture::authorize_streamer() {
  twitch_->accept_token(
      "stok", {.user_id = "42", .login = "chan", .display_name = "Chan", .scopes = {"channel:read:ads"}});
  if (!store_->write(credential_entry::twitch_ads_access_token, "stok").ok())
    throw std::runtime_error("store write");
}

void EventSubFixture::set_status_channel(std::optional<std::string> channel) {
  std::lock_guard lock(state_->status_mutex);
  state_->bot_status.channel = std::move(channel);
}

std::vector<std::string> EventSubFixture::activity_details() {
  std::vector<std::string> out;
  for (const EmittedEvent& e : app().events_named("activity-log")) {
    auto entry = nlohmann::json::parse(e.payload);
    // The automations' own note for a trigger that nothing matched ("Event: ad_start") is theirs, not ours.
    if (entry.at("title").get<std::string>().starts_with("Event: ")) continue;
    out.push_back(entry.at("detail").get<std::string>());
  }
  return out;
}

// Compares the whole text, not a part of it, so a different duration or source in the entry
// doesn't count. Each match adds 1.
std::size_t EventSubFixture::count_details(std::string_view detail) {
  std::size_t n = 0;
  for (const std::string& d : activity_details()) n += d == detail;
  return n;
}

// Returns as soon as at least n entries match, so extra ones go unnoticed. A test that must rule
// out repeats checks count_details() as well.
bool EventSubFixture::wait_detail(std::string_view detail, std::size_t n,
                                  std::chrono::milliseconds deadline) {
  return eventually([&] { return count_details(detail) >= n; }, deadline);
}

// False also when no status event was emitted yet, so only a true result proves that one arrived.
bool EventSubFixture::ads_listening() {
  auto events = app().events_named("status-changed");
  if (events.empty()) return false;
  return nlohmann::json::parse(events.back().payload).at("adsListening").get<bool>();
}

// Empty both for a null error and for no event at all. A payload without the key throws, so a
// renamed field can't pass for "no error".
std::optional<std::string> EventSubFixture::ads_error() {
  auto events = app().events_named("status-changed");
  if (events.empty()) return std::nullopt;
  auto error = nlohmann::json::parse(events.back().payload).at("adsError");
  if (error.is_null()) return std::nullopt;
  return error.get<std::string>();
}

// The condition is tried before the deadline is checked, so it runs at least once, and again after
// each sleep. It runs on the calling thread and must take any lock it needs itself.
bool EventSubFixture::eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace quorvane::testing
