/*
 * Runs one WebSocket session from token lookup to its end. `run` gets the token, connects and
 * enters `main_wait`, which sleeps until a frame, the stop signal or the keepalive deadline and
 * passes frames to `on_event`. The first welcome creates the subscription; a reconnect request
 * replaces `socket_` from inside `on_reconnect`. Handlers answer an empty optional to keep the
 * loop going and a Status to end it: ok for a stop, otherwise an error text that also decides the
 * supervisor's back-off.
 */
#include "eventsub/eventsub_session.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "app/activity.hpp"
#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "eventsub/bounded_calls.hpp"
#include "eventsub/eventsub_messages.hpp"
#include "eventsub/eventsub_timing.hpp"
#include "eventsub/unless_stopped.hpp"
#include "eventsub/ws_client.hpp"
#include "eventsub/ws_url.hpp"

namespace quorvane {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;

namespace {

// The error code comes back as a value, so a timer cancelled because another wait finished first
// does not throw.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
// A close frame is sent and flushed within this, or the socket is simply shut.
constexpr std::uint64_t kCloseSecs = 5;

void log_ad_triggers(AppHandle& app, std::string detail, std::string path) {
  log_activity(app, "automation", "Ad triggers", std::move(detail), std::move(path));
}

// Opens a WebSocket unless the stop comes first; within the connect deadline either way.
asio::awaitable<Raced<Result<std::shared_ptr<WsConnection>>>> connect_ws(const Services& services,
                                                                         std::string url,
                                                                         const StopWatcher& stop) {
  // `options` is passed on without a move because its deadline is read again in the same call, to
  // limit the race as well as the open itself.
  WsConnectOptions options;
  options.ca_file = services.eventsub.ca_file;
  options.deadline = services.ads_clock.span(kConnectDeadlineSecs);
  co_return co_await unless_stopped(open_ws_connection(std::move(url), options), stop, options.deadline);
}

// Call this only after ruling out a stop: an empty value is then taken to be the deadline, giving
// "timed out after 15 seconds". A value that is present must hold an error.
std::string connect_error(const Raced<Result<std::shared_ptr<WsConnection>>>& raced) {
  if (raced.value) return raced.value->error();
  return "timed out after " + std::to_string(kConnectDeadlineSecs) + " seconds";
}

class Session {
 public:
  // `state` must not be null. `state_` is declared before `clock_`, so it is already filled when
  // `clock_` is read through it; swapping the two members would break that.
  Session(AppHandle& app, std::shared_ptr<AppState> state, std::string client_id, StopWatcher stop,
          std::shared_ptr<AdTriggerState> cells)
      : app_(app),
        state_(std::move(state)),
        clock_(state_->services.ads_clock),
        client_id_(std::move(client_id)),
        stop_(std::move(stop)),
        cells_(std::move(cells)) {}

  asio::awaitable<Status> run(std::string channel, std::string endpoint_url) {
    auto token = co_await bounded_streamer_ads_token(state_, client_id_, std::move(channel), stop_);
    // Checked before the token's own result, so that a stop during the lookup ends the session as
    // a success and not as a reported error.
    if (stop_.is_raised()) co_return Status{};
    if (!token.ok()) {
      // The text goes to the activity log and, unchanged, to the supervisor, whose back-off
      // searches it for certain words.
      log_ad_triggers(app_, token.error(), "/settings");
      co_return fail(token.error());
    }
    token_ = std::move(token).value();

    // Parsed before any connection is tried, and kept because `on_reconnect` compares the new
    // address with it.
    auto endpoint = parse_ws_url(endpoint_url);
    if (!endpoint.ok()) co_return fail("connect failed: " + endpoint.error());
    endpoint_ = std::move(endpoint).value();
    auto opened = co_await connect_ws(state_->services, endpoint_url, stop_);
    if (opened.cut == Cut::stopped) co_return Status{};
    if (!opened.value || !opened.value->ok()) co_return fail("connect failed: " + connect_error(opened));
    socket_ = std::move(*opened.value).value();
    // The keepalive window starts at the open, so a server that never sends its welcome also times
    // out, after 20 seconds with the default keepalive of 10.
    last_activity_ = Clock::now();

    co_return co_await main_wait();
  }

 private:
  // Ends the session as stopped, closing the sockets it holds.
  asio::awaitable<Status> stopped() {
    co_await close(socket_);
    co_return Status{};
  }

  // Does nothing for a null pointer. The pointer is moved out before the wait, so the member is
  // already null while the close runs, and the local copy keeps the connection alive until it is
  // done.
  asio::awaitable<void> close(std::shared_ptr<WsConnection>& socket) {
    if (!socket) co_return;
    std::shared_ptr<WsConnection> closing = std::move(socket);
    co_await closing->close(clock_.span(kCloseSecs));
  }

  asio::awaitable<Status> fail_closing(std::string text) {
    co_await close(socket_);
    co_return fail(std::move(text));
  }

  asio::awaitable<Status> main_wait() {
    asio::steady_timer keepalive(co_await asio::this_coro::executor);
    for (;;) {
      // Tested on every turn ahead of the queue, so a stop wins over frames that are still
      // waiting.
      if (stop_.is_raised()) co_return co_await stopped();
      // Computed anew each turn, since a frame moves `last_activity_` and a welcome can change the
      // keepalive: a keepalive of 30 allows 60 seconds of silence.
      const Clock::time_point deadline = last_activity_ + clock_.span(keepalive_window_secs(keepalive_secs_));
      // The deadline only matters when the queue is empty; a frame that is already queued is
      // handled even if its turn comes late.
      if (!socket_->has_event()) {
        if (Clock::now() >= deadline)
          co_return co_await fail_closing("EventSub keepalive timeout \u2014 reconnecting");
        keepalive.expires_at(deadline);
        // Which wait finished is not looked at. The next turn checks the stop, the queue and the
        // clock again, and the waits that lost are cancelled.
        co_await (socket_->wait_event() || stop_.wait_raised() || keepalive.async_wait(kTuple));
        continue;
      }
      WsEvent event = socket_->take_event();
      // Stamped before the handler runs, so every kind of event counts as activity, whatever
      // `on_event` makes of it.
      last_activity_ = Clock::now();
      if (std::optional<Status> end = co_await on_event(std::move(event))) co_return std::move(*end);
    }
  }

  // What one event of the session's socket does; an answer ends the session.
  asio::awaitable<std::optional<Status>> on_event(WsEvent event) {
    switch (event.kind) {
      case WsEvent::Kind::ended:
        co_return fail("ws closed");
      case WsEvent::Kind::failed:
        co_return fail("ws read: " + event.data);
      case WsEvent::Kind::closed_by_peer:
        co_return fail("ws closed by server");
      case WsEvent::Kind::text:
        break;
      default:  // pings are answered by the client; pongs and binary frames only count as activity
        co_return std::nullopt;
    }
    // Text that cannot be read as an envelope ends the session, whereas an envelope of an unknown
    // type is passed over at the end of this method.
    auto envelope = read_ws_envelope(event.data);
    if (!envelope.ok()) co_return fail("bad ws json: " + envelope.error());
    const std::string& type = envelope->metadata.message_type;
    if (type == "session_welcome") co_return co_await on_welcome(*envelope);
    if (type == "notification") {
      if (is_ad_break_notification(*envelope))
        handle_ad_break_notification(app_, envelope->payload, cells_, "eventsub");
      co_return std::nullopt;
    }
    if (type == "session_reconnect") co_return co_await on_reconnect(*envelope);
    if (type == "revocation") {
      // Cleared before the close is awaited, so the shared flag does not claim a working
      // subscription in the meantime.
      cells_->eventsub_listening.store(false);
      set_ads_status(app_, false, "Ad EventSub subscription was revoked. Reconnect the bot.");
      log_ad_triggers(app_, "Twitch revoked the ad subscription \u2014 reconnect the bot.", "/settings");
      co_return co_await fail_closing("subscription revoked");
    }
    co_return std::nullopt;
  }

  // A missing or zero timeout leaves the earlier value in place: the default, or what a previous
  // welcome gave.
  void take_keepalive(const SessionInfo& info) {
    if (info.keepalive_timeout_seconds && *info.keepalive_timeout_seconds != 0)
      keepalive_secs_ = *info.keepalive_timeout_seconds;
  }

  // `subscribed_` stays set for the rest of the session, which is what keeps a later welcome from
  // subscribing again.
  void mark_listening() {
    subscribed_ = true;
    cells_->eventsub_listening.store(true);
    set_ads_status(app_, true, std::nullopt);
  }

  asio::awaitable<std::optional<Status>> on_welcome(const WsEnvelope& envelope) {
    auto info = read_session_payload(envelope.payload);
    if (!info.ok()) co_return fail("welcome payload: " + info.error());
    take_keepalive(*info);
    if (subscribed_) {
      mark_listening();
      co_return std::nullopt;
    }
    HelixCaller caller{eventsub_subscriptions_url(*state_), client_id_, token_.access_token,
                       bounded_helix_send(state_, stop_)};
    Status subscribed = co_await subscribe_ad_breaks(caller, token_.broadcaster_user_id, info->id);
    // A stop can cut the Helix calls short, so it is checked before their result is treated as a
    // failure.
    if (stop_.is_raised()) co_return co_await stopped();
    if (!subscribed.ok()) {
      log_ad_triggers(app_, subscribed.error(), "/settings");
      co_return co_await fail_closing(subscribed.error());
    }
    log_ad_triggers(app_, "Listening for midroll ad breaks (EventSub + schedule backup).", "/automations");
    // Set only after the create succeeded; until then the supervisor's "not connected" status
    // stands.
    mark_listening();
    co_return std::nullopt;
  }

  // Frames of the old socket while the new one is awaited: ad breaks still count; the rest is left to the
  // new connection.
  void on_old_socket_event(const WsEvent& event) {
    if (event.kind != WsEvent::Kind::text) return;
    // An unreadable frame is dropped here, while `on_event` would end the session over it: the old
    // socket is about to be replaced anyway.
    auto envelope = read_ws_envelope(event.data);
    if (envelope.ok() && envelope->metadata.message_type == "notification" &&
        is_ad_break_notification(*envelope))
      handle_ad_break_notification(app_, envelope->payload, cells_, "eventsub");
  }

  // Moves the session to the address the server names. The old socket stays in `socket_` until the
  // new one has sent its welcome, so notifications can still arrive on it during the change.
  asio::awaitable<std::optional<Status>> on_reconnect(const WsEnvelope& envelope) {
    auto info = read_session_payload(envelope.payload);
    if (!info.ok()) co_return fail("reconnect payload: " + info.error());
    // Without an address there is nowhere to move to, and the session carries on with its present
    // socket.
    if (!info->reconnect_url || info->reconnect_url->empty()) co_return std::nullopt;

    auto target = parse_ws_url(*info->reconnect_url);
    if (!target.ok()) co_return fail("reconnect connect failed: " + target.error());
    // The address comes from a message, so it must share the origin of the endpoint the session
    // was started with before anything connects to it.
    if (!same_ws_origin(endpoint_, *target))
      co_return fail("reconnect connect failed: the address is not on the EventSub host");
    auto opened = co_await connect_ws(state_->services, *info->reconnect_url, stop_);
    if (opened.cut == Cut::stopped) co_return co_await stopped();
    if (!opened.value || !opened.value->ok())
      co_return fail("reconnect connect failed: " + connect_error(opened));
    std::shared_ptr<WsConnection> fresh = std::move(*opened.value).value();

    // Starts once the connection is open, so the welcome gets its full 15 seconds on top of the
    // connect deadline.
    asio::steady_timer timer(co_await asio::this_coro::executor, clock_.span(kReconnectWelcomeSecs));
    // Turns false when the old socket reports its end. It is then neither drained nor waited on,
    // but the new connection may still take over.
    bool old_open = true;
    for (;;) {
      // Drained first on each turn, so ad breaks already queued are handled before a welcome
      // closes the old socket.
      while (old_open && socket_->has_event()) {
        WsEvent old_event = socket_->take_event();
        const bool last = old_event.kind == WsEvent::Kind::ended || old_event.kind == WsEvent::Kind::failed ||
                          old_event.kind == WsEvent::Kind::closed_by_peer;
        on_old_socket_event(old_event);
        if (last) old_open = false;
      }
      if (stop_.is_raised()) {
        co_await close(fresh);
        co_return co_await stopped();
      }
      // Looked at before the timer, so a welcome that is already queued is accepted even when the
      // time has just run out.
      if (fresh->has_event()) {
        WsEvent event = fresh->take_event();
        switch (event.kind) {
          case WsEvent::Kind::ended:
          case WsEvent::Kind::closed_by_peer:
            co_await close(fresh);
            co_return fail("reconnect ws closed");
          case WsEvent::Kind::failed:
            co_await close(fresh);
            co_return fail("reconnect ws read: " + event.data);
          case WsEvent::Kind::text:
            break;
          default:
            // Goes back to the top of the outer loop, so the old socket is drained again before
            // the next frame of the new one.
            continue;
        }
        auto welcome = read_ws_envelope(event.data);
        if (!welcome.ok()) co_return fail("reconnect bad ws json: " + welcome.error());
        if (welcome->metadata.message_type != "session_welcome") continue;
        // An unreadable payload does not stop the move; the session just keeps its present
        // keepalive.
        if (auto adopted = read_session_payload(welcome->payload); adopted.ok()) take_keepalive(*adopted);
        // `close` leaves `socket_` null, and the new connection must be put there before
        // `main_wait` runs again, as that uses it without a check.
        co_await close(socket_);
        socket_ = std::move(fresh);
        last_activity_ = Clock::now();
        // Twitch carries subscriptions over to the new connection, so no create request is sent
        // here.
        mark_listening();
        co_return std::nullopt;
      }
      // Cancelling the wait when a frame arrives leaves the expiry as it was, so a stream of other
      // frames cannot extend the limit.
      if (Clock::now() >= timer.expiry()) {
        co_await close(fresh);
        co_return fail("reconnect welcome timeout");
      }
      if (old_open) {
        co_await (fresh->wait_event() || socket_->wait_event() || stop_.wait_raised() ||
                  timer.async_wait(kTuple));
      } else {
        co_await (fresh->wait_event() || stop_.wait_raised() || timer.async_wait(kTuple));
      }
    }
  }

  // Held by reference, so the handle must outlive the session.
  AppHandle& app_;
  std::shared_ptr<AppState> state_;
  const AdsClock clock_;
  const std::string client_id_;
  StopWatcher stop_;
  std::shared_ptr<AdTriggerState> cells_;

  StreamerAdsToken token_;
  WsUrl endpoint_;
  // Null until `run` has connected and again once `close` has taken it.
  std::shared_ptr<WsConnection> socket_;
  std::uint64_t keepalive_secs_ = kDefaultKeepaliveSecs;
  Clock::time_point last_activity_;
  bool subscribed_ = false;
};

}  // namespace

asio::awaitable<Status> run_eventsub_session(std::string client_id, std::string channel,
                                             std::string endpoint_url, AppHandle& app, StopWatcher stop,
                                             std::shared_ptr<AdTriggerState> cells) {
  std::shared_ptr<AppState> state = app.state();
  if (!state) co_return fail("the application is not set up");
  // Lives in this coroutine's frame until `run` finishes, so the members its coroutines use across
  // their waits stay valid.
  Session session(app, std::move(state), std::move(client_id), std::move(stop), std::move(cells));
  co_return co_await session.run(std::move(channel), std::move(endpoint_url));
}

}  // namespace quorvane
