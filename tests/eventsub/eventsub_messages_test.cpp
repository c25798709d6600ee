/*
 * Exercises the EventSub helpers that can be checked without a server: message parsing, timing
 * rules, address checks, request text and the decisions of the ad schedule poller. Most tests hold
 * a table of inputs, pass each one straight to a function and print the input when a check fails.
 * Parsing has two steps: the envelope reader keeps the payload as JSON, and a second reader takes
 * the session or the ad break out of it. State passes from call to call only in the schedule test,
 * where the poller memory makes the order of the calls matter.
 */
#include "eventsub/eventsub_messages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "eventsub/ads_poller.hpp"
#include "eventsub/eventsub_timing.hpp"
#include "eventsub/subscription_calls.hpp"
#include "eventsub/ws_url.hpp"

namespace quorvane {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(EventSubMessages, EnvelopeReadsTheTypesAndKeepsThePayload) {
  auto e = read_ws_envelope(
      R"({"metadata":{"message_type":"notification","subscription_type":null,"x":1},"payload":{"a":[1]}})");
  ASSERT_TRUE(e.ok()) << e.error();
  EXPECT_EQ(e->metadata.message_type, "notification");
  // A null subscription type reads as no type at all, and the extra key "x" in the metadata does
  // not make the envelope fail.
  EXPECT_EQ(e->metadata.subscription_type, std::nullopt);
  EXPECT_EQ(node_to_compact_json(e->payload), R"({"a":[1]})");

  struct Bad {
    const char* text;
    const char* error;
  };
  // The errors are matched as parts of the text, so the position that a parser may add does not
  // matter. The "EOF" case is valid up to its end and lacks only the closing brace of the outer
  // object.
  const Bad bad[] = {
      {R"({"metadata":{"message_type":"x"}})", "missing field `payload`"},
      {R"({"payload":1})", "missing field `metadata`"},
      {R"({"metadata":{},"payload":1})", "missing field `message_type`"},
      {R"({"metadata":{"message_type":5},"payload":1})", "invalid type: integer `5`"},
      {R"({"metadata":{"message_type":"x"},"payload":1)", "EOF"},
      {R"([1,2])", "invalid type"},
  };
  for (const Bad& b : bad) {
    auto r = read_ws_envelope(b.text);
    ASSERT_FALSE(r.ok()) << b.text;
    EXPECT_THAT(r.error(), HasSubstr(b.error)) << b.text;
  }
}

TEST(EventSubMessages, SessionPayload) {
  auto envelope = read_ws_envelope(
      R"({"metadata":{"message_type":"session_welcome"},"payload":{"session":{"id":"s1","keepalive_timeout_seconds":30,"reconnect_url":null}}})");
  ASSERT_TRUE(envelope.ok());
  auto info = read_session_payload(envelope->payload);
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->id, "s1");
  EXPECT_EQ(info->keepalive_timeout_seconds, 30u);
  EXPECT_EQ(info->reconnect_url, std::nullopt);

  // The envelope reader does not look inside the payload, so a session without an id passes the
  // first step and is refused only by the second.
  auto no_id = read_ws_envelope(R"({"metadata":{"message_type":"x"},"payload":{"session":{}}})");
  ASSERT_TRUE(no_id.ok());
  auto missing = read_session_payload(no_id->payload);
  ASSERT_FALSE(missing.ok());
  EXPECT_THAT(missing.error(), StartsWith("missing field `id`"));
}

TEST(EventSubMessages, AdBreakNotificationByMetadataOrSubscriptionType) {
  struct Case {
    const char* text;
    bool expected;
  };
  // Either place is enough: the second case is an ad break although its metadata says
  // "channel.follow". A subscription that is a string rather than an object has no type to read,
  // and the comparison respects case.
  const Case cases[] = {
      {R"({"metadata":{"message_type":"notification","subscription_type":"channel.ad_break.begin"},"payload":{}})",
       true},
      {R"({"metadata":{"message_type":"notification","subscription_type":"channel.follow"},"payload":{"subscription":{"type":"channel.ad_break.begin"}}})",
       true},
      {R"({"metadata":{"message_type":"notification","subscription_type":"channel.follow"},"payload":{"subscription":{"type":"channel.follow"}}})",
       false},
      {R"({"metadata":{"message_type":"notification"},"payload":{"subscription":"channel.ad_break.begin"}})",
       false},
      {R"({"metadata":{"message_type":"notification","subscription_type":"Channel.Ad_Break.Begin"},"payload":{}})",
       false},
  };
  for (const Case& c : cases) {
    auto e = read_ws_envelope(c.text);
    ASSERT_TRUE(e.ok()) << c.text;
    EXPECT_EQ(is_ad_break_notification(*e), c.expected) << c.text;
  }
}

TEST(EventSubMessages, JsonValueAsU64IsLenient) {
  struct Case {
    const char* json;
    std::optional<std::uint64_t> expected;
  };
  // Numbers are forced into range: -5 becomes 0, 12.9 is cut to 12 and 1e300 becomes UINT64_MAX.
  // Strings are stricter: blanks around the digits and a leading plus are accepted, but a minus
  // sign, a stray letter or a value one above UINT64_MAX gives no number instead of the nearest
  // one.
  const Case cases[] = {
      {"30", 30},
      {"\" 30 \"", 30},
      {"\"+7\"", 7},
      {"-5", 0},
      {"12.9", 12},
      {"-3.5", 0},
      {"1e3", 1000},
      {"1e300", UINT64_MAX},
      {"18446744073709551615", UINT64_MAX},
      {"\"18446744073709551616\"", std::nullopt},
      {"\"\"", std::nullopt},
      {"\"+\"", std::nullopt},
      {"\"-5\"", std::nullopt},
      {"\"3a\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(json_value_as_u64(json::parse(c.json)), c.expected) << c.json;
}

TEST(EventSubMessages, AdBreakEventDurationAndUser) {
  struct Case {
    const char* payload;
    std::optional<std::uint64_t> duration;  // none: no event
    std::optional<std::string> user;
  };
  // A duration of -5 is first read as 0 and then raised to the minimum of 1, while true cannot be
  // read as a number and gives the default of 60. An empty display name gives way to the login.
  // Without an "event" object the fields are looked for in the payload itself, and a payload with
  // neither is no event.
  const Case cases[] = {
      {R"({"event":{"duration_seconds":90,"broadcaster_user_name":"Chan","broadcaster_user_login":"chan"}})",
       90, "Chan"},
      {R"({"event":{"duration_seconds":" 30 ","broadcaster_user_name":"","broadcaster_user_login":"chan"}})",
       30, "chan"},
      {R"({"event":{"duration_seconds":-5}})", 1, std::nullopt},
      {R"({"event":{"duration_seconds":true}})", 60, std::nullopt},
      {R"({"event":{}})", 60, std::nullopt},
      {R"({"duration_seconds":45,"broadcaster_user_login":"top"})", 45, "top"},
      {R"({"subscription":{}})", std::nullopt, std::nullopt},
      {R"("text")", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto event = read_ad_break_event(json::parse(c.payload));
    // This must stop the test on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(event.has_value(), c.duration.has_value()) << c.payload;
    if (!event) continue;
    EXPECT_EQ(event->duration_secs, *c.duration) << c.payload;
    EXPECT_EQ(event->user_text, c.user) << c.payload;
  }
}

TEST(EventSubTiming, KeepaliveWindowAndBackOff) {
  // The window is twice the announced keepalive but at least 20: 30 gives 60, while 5 would give
  // 10 and is raised to 20. Doubling the largest value must stay at the maximum, since a wrapped
  // result would time out far too early.
  EXPECT_EQ(keepalive_window_secs(10), 20u);
  EXPECT_EQ(keepalive_window_secs(30), 60u);
  EXPECT_EQ(keepalive_window_secs(5), 20u);
  EXPECT_EQ(keepalive_window_secs(UINT64_MAX), UINT64_MAX);

  // The wait is chosen from the words of the error. The match respects case, so "authorize" and
  // "STREAMER" in other spellings keep the short wait of 5.
  EXPECT_EQ(eventsub_backoff_secs("Could not subscribe to ad breaks. Needs channel:read:ads from ..."), 60u);
  EXPECT_EQ(eventsub_backoff_secs("Authorize while logged in as the streamer."), 60u);
  EXPECT_EQ(eventsub_backoff_secs("ws closed"), 5u);
  EXPECT_EQ(eventsub_backoff_secs("please authorize again"), 5u);
  EXPECT_EQ(eventsub_backoff_secs("STREAMER"), 5u);

  AdsClock clock;
  // With a second of 20 ms, a span of 15 is 300 ms. The largest count times 20 does not fit in 64
  // bits, so the span has to be limited rather than turn negative or short.
  clock.second = std::chrono::milliseconds(20);
  EXPECT_EQ(clock.span(15), std::chrono::milliseconds(300));
  EXPECT_GT(clock.span(UINT64_MAX), std::chrono::hours(24 * 300));
}

TEST(EventSubUrls, ParseAndSameOrigin) {
  auto url = parse_ws_url("wss://eventsub.wss.twitch.tv/ws?id=abc");
  ASSERT_TRUE(url.ok());
  EXPECT_TRUE(url->secure);
  EXPECT_EQ(url->host, "eventsub.wss.twitch.tv");
  EXPECT_EQ(url->port, 443);
  EXPECT_EQ(url->target, "/ws?id=abc");
  auto plain = parse_ws_url("ws://127.0.0.1:8080");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->port, 8080);
  EXPECT_EQ(plain->target, "/");
  // In order: a scheme that is not a WebSocket one, a user part, an empty host, a port above 65535
  // and a port that is not a number.
  for (const char* bad :
       {"https://x/ws", "wss://user@host/ws", "wss://:443/ws", "ws://h:99999/", "ws://h:x/"})
    EXPECT_FALSE(parse_ws_url(bad).ok()) << bad;

  // The path plays no part and the host is compared without regard to case, but the same host
  // under ws instead of wss is another origin.
  auto twitch = *parse_ws_url("wss://EventSub.wss.twitch.tv/ws");
  EXPECT_TRUE(same_ws_origin(*url, twitch));
  EXPECT_FALSE(same_ws_origin(*url, *parse_ws_url("wss://evil.example/ws")));
  EXPECT_FALSE(same_ws_origin(*url, *parse_ws_url("ws://eventsub.wss.twitch.tv/ws")));
}

TEST(EventSubSubscriptionCalls, BodyStatusTextAndEncoding) {
  // The body is compared as text, so the order of the keys and the absence of blanks count as
  // well.
  EXPECT_EQ(ad_break_subscription_body("42", "sess"),
            R"({"type":"channel.ad_break.begin","version":"1","condition":{"broadcaster_user_id":"42"},)"
            R"("transport":{"method":"websocket","session_id":"sess"}})");
  EXPECT_EQ(status_with_reason(401), "401 Unauthorized");
  EXPECT_EQ(status_with_reason(503), "503 Service Unavailable");
  EXPECT_EQ(status_with_reason(299), "299 <unknown status code>");
  EXPECT_EQ(percent_encode_query_value("a-b_c.d~9"), "a-b_c.d~9");
  // A raw "&" or "=" inside an id would otherwise begin another query parameter.
  EXPECT_EQ(percent_encode_query_value("x&id=y /#"), "x%26id%3Dy%20%2F%23");
  EXPECT_EQ(subscribe_error_text(SubscribeConflict{"abc"}), "conflict id=abc");
  EXPECT_EQ(subscribe_error_text(SubscribeOther{"boom"}), "boom");
}

TEST(EventSubAdsSchedule, AnswersAndDecisions) {
  auto answer = [](int status, std::string body) {
    return read_ads_schedule(HttpResponse{status, {}, body});
  };
  auto a = answer(200, R"({"data":[{"last_ad_at":"2026-01-01T00:00:00Z","duration":0}]})");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->last_ad_at, "2026-01-01T00:00:00Z");
  EXPECT_EQ(a->duration_secs, 1u);
  // A numeric time is kept as text, so both forms can be compared with the remembered baseline in
  // the same way.
  auto number = answer(200, R"({"data":[{"last_ad_at":1767225600}]})");
  ASSERT_TRUE(number);
  EXPECT_EQ(number->last_ad_at, "1767225600");
  EXPECT_EQ(number->duration_secs, 60u);
  for (const char* none : {R"({"data":[{"last_ad_at":""}]})", R"({"data":[{"last_ad_at":null}]})",
                           R"({"data":[{"last_ad_at":"0"}]})", R"({"data":[{"last_ad_at":0}]})"}) {
    // These are answers that say no ad has run yet, which differs from the failures below, where
    // there is no answer to take.
    auto n = answer(200, none);
    ASSERT_TRUE(n) << none;
    EXPECT_EQ(n->last_ad_at, std::nullopt) << none;
  }
  EXPECT_FALSE(answer(401, R"({"data":[{"last_ad_at":"t"}]})"));
  EXPECT_FALSE(answer(200, R"({"data":[]})"));
  // A missing last_ad_at key is refused, whereas the same key with null was accepted above.
  EXPECT_FALSE(answer(200, R"({"data":[{"duration":5}]})"));
  EXPECT_FALSE(answer(200, "not json"));

  // Baseline first, then only changes fire, and never while EventSub listens.
  AdsPollerMemory memory;
  auto at = [](std::optional<std::string> t) { return AdsScheduleAnswer{std::move(t), 60}; };
  EXPECT_FALSE(take_ads_answer(memory, at("t1"), false));
  EXPECT_FALSE(take_ads_answer(memory, at("t1"), false));
  EXPECT_TRUE(take_ads_answer(memory, at("t2"), false));
  // While EventSub listens, t3 fires nothing but still replaces t2 as the baseline. That is why
  // the same t3 stays quiet on the next line, after listening has ended.
  EXPECT_FALSE(take_ads_answer(memory, at("t3"), true));
  EXPECT_FALSE(take_ads_answer(memory, at("t3"), false));
  EXPECT_EQ(memory.last_ad_at_seen, "t3");

  // An answer without an ad time also counts as the baseline, so the first time that appears
  // afterwards is a change and fires.
  AdsPollerMemory fresh;
  EXPECT_FALSE(take_ads_answer(fresh, at(std::nullopt), false));
  EXPECT_TRUE(fresh.primed);
  EXPECT_TRUE(take_ads_answer(fresh, at("t1"), false));
}

}  // namespace
}  // namespace quorvane
