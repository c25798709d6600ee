/*
 * Races each Twitch call against a deadline and the stop signal, and turns a lost race into an
 * error result. Both call paths go through unless_stopped, whose outcome holds either the call's
 * own result or the reason it was cut. Deadlines are measured on the ads clock held in the
 * application state.
 */
#include "eventsub/bounded_calls.hpp"

#include "app/app_state.hpp"
#include "auth/twitch_calls.hpp"
#include "eventsub/eventsub_timing.hpp"
#include "eventsub/unless_stopped.hpp"

namespace quorvane {

namespace asio = boost::asio;

namespace {

constexpr const char* kStopped = "stopped";

std::string late_text(std::uint64_t seconds) {
  return "Twitch did not answer within " + std::to_string(seconds) + " seconds.";
}

// Owns the state for as long as the request runs, also when its caller has stopped waiting.
asio::awaitable<Result<HttpResponse>> send_owned(std::shared_ptr<AppState> state, HttpRequest request) {
  co_return co_await send_to_twitch(state->services, std::move(request));
}

asio::awaitable<Result<HttpResponse>> send_bounded(std::shared_ptr<AppState> state, StopWatcher stop,
                                                   HttpRequest request) {
  const auto deadline = state->services.ads_clock.span(kHelixDeadlineSecs);
  auto raced = co_await unless_stopped(send_owned(state, std::move(request)), stop, deadline);
  // A value means the call finished, even if it finished with an error, which passes through
  // unchanged. Only without a value does `cut` say why.
  if (raced.value) co_return std::move(*raced.value);
  co_return fail(raced.cut == Cut::stopped ? kStopped : late_text(kHelixDeadlineSecs));
}

}  // namespace

// The returned function can be called repeatedly: every call copies the state and the stop watcher
// into send_bounded's own parameters, so a running request does not depend on the function object
// staying alive.
HelixSend bounded_helix_send(std::shared_ptr<AppState> state, StopWatcher stop) {
  return [state = std::move(state), stop = std::move(stop)](HttpRequest request) {
    return send_bounded(state, stop, std::move(request));
  };
}

asio::awaitable<Result<StreamerAdsToken>> bounded_streamer_ads_token(std::shared_ptr<AppState> state,
                                                                     std::string client_id,
                                                                     std::string channel, StopWatcher stop) {
  const auto deadline = state->services.ads_clock.span(kTokenDeadlineSecs);
  // The state is copied, not moved, into the token call, which may go on running after this
  // coroutine has returned.
  auto raced = co_await unless_stopped(
      get_streamer_ads_token(state, std::move(client_id), std::move(channel)), stop, deadline);
  if (raced.value) co_return std::move(*raced.value);
  co_return fail(raced.cut == Cut::stopped ? kStopped : late_text(kTokenDeadlineSecs));
}

std::string eventsub_subscriptions_url(const AppState& state) {
  return state.services.twitch_endpoints.helix_base + "/eventsub/subscriptions";
}

}  // namespace quorvane
