// Events to the page in batches: order, the bound on waiting chat lines, one delivery at a time and not
// more often than the interval. No display needed.

#include "shell/event_batch.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::shell {
namespace {

using Clock = EventBatcher::Clock;
using namespace std::chrono_literals;

// The batch as (event, payload) pairs; each payload is parsed on its own, as the page does.
std::vector<std::pair<std::string, nlohmann::json>> pairs(const EventBatcher::Batch& batch) {
  std::vector<std::pair<std::string, nlohmann::json>> out;
  for (const auto& pair : nlohmann::json::parse(batch.json)) {
    EXPECT_TRUE(pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) << pair;
    out.emplace_back(pair[0].get<std::string>(), nlohmann::json::parse(pair[1].get<std::string>()));
  }
  EXPECT_EQ(out.size(), batch.count);
  return out;
}

std::string chat(int n) {
  return R"({"message":"m)" + std::to_string(n) + R"(","user":"u"})";
}

TEST(EventBatch, EverythingQueuedGoesInOneBatchInOrderWithPayloadsAsText) {
  EventBatcher b;
  const auto t0 = Clock::now();
  const std::string tricky = R"({"title":"</script>\"'`${x}\n\u2028 ✓"})";
  EXPECT_TRUE(b.push("status-changed", R"({"connected":true})"));
  EXPECT_FALSE(b.push("activity-log", tricky));
  EXPECT_FALSE(b.push("giveaway-updated", "null"));
  EXPECT_FALSE(b.push("chat-message", chat(1)));
  // Not even JSON, and not UTF-8: still delivered as text, made valid; the page alone decides.
  EXPECT_FALSE(b.push("auth-error", "bad \xff text"));

  auto batch = b.start(t0);
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->count, 5u);
  EXPECT_EQ(nlohmann::json::parse(batch->json),
            nlohmann::json::parse(R"([["status-changed","{\"connected\":true}"],)"
                                  R"(["activity-log",)" + nlohmann::json(tricky).dump() + "],"
                                  R"(["giveaway-updated","null"],)"
                                  R"(["chat-message",)" + nlohmann::json(chat(1)).dump() + "],"
                                  R"(["auth-error","bad \ufffd text"]])"));
  EXPECT_EQ(b.queued(), 0u);
  EXPECT_EQ(b.finish(t0), std::nullopt);
  EXPECT_FALSE(b.start(t0));  // nothing left
}

TEST(EventBatch, OnlyTheNewestChatLinesWaitAndEveryOtherEventIsKept) {
  EventBatcher b;
  // A flood: 10,000 chat lines with an activity entry after every 100th, while no delivery runs.
  for (int i = 1; i <= 10'000; ++i) {
    b.push("chat-message", chat(i));
    if (i % 100 == 0) b.push("activity-log", R"({"n":)" + std::to_string(i) + "}");
    ASSERT_LE(b.queued_chat(), 41u);
  }
  EXPECT_EQ(b.queued(), 41u + 100u);
  const auto got = pairs(*b.start(Clock::now()));
  std::vector<int> activity;
  std::vector<std::string> lines;
  for (const auto& [event, payload] : got) {
    if (event == "activity-log") activity.push_back(payload["n"].get<int>());
    if (event == "chat-message") lines.push_back(payload["message"].get<std::string>());
  }
  ASSERT_EQ(activity.size(), 100u);
  for (int k = 0; k < 100; ++k) EXPECT_EQ(activity[k], (k + 1) * 100);
  ASSERT_EQ(lines.size(), 41u);
  EXPECT_EQ(lines.front(), "m9960");
  EXPECT_EQ(lines.back(), "m10000");
  // The kept lines stand where they were among the other events: the last activity entry (after line
  // 10,000) comes last, the one after line 9,900 first.
  EXPECT_EQ(got.front().first, "activity-log");
  EXPECT_EQ(got.back().first, "activity-log");
  EXPECT_EQ(got[got.size() - 2].second["message"], "m10000");
}

TEST(EventBatch, OneDeliveryAtATimeAtMostOncePerInterval) {
  EventBatcher b({.chat_backlog = 41, .min_interval = 16ms});
  const auto t0 = Clock::now();
  EXPECT_EQ(b.due(t0), t0);  // the first delivery may go at once
  ASSERT_TRUE(b.push("a", "1"));
  ASSERT_TRUE(b.start(t0));
  // While the pages have the batch, nothing else starts and nobody is asked to schedule.
  EXPECT_FALSE(b.push("b", "2"));
  EXPECT_FALSE(b.start(t0 + 1ms));
  // Finished early: the next delivery waits for the end of the interval; finished late: it may go at once.
  EXPECT_EQ(b.finish(t0 + 5ms), t0 + 16ms);
  EXPECT_FALSE(b.push("c", "3"));  // already scheduled
  EXPECT_EQ(b.due(t0 + 5ms), t0 + 16ms);
  auto second = b.start(t0 + 16ms);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->count, 2u);
  EXPECT_FALSE(b.push("d", "4"));
  EXPECT_EQ(b.finish(t0 + 40ms), t0 + 40ms);
  ASSERT_TRUE(b.start(t0 + 40ms));
  EXPECT_EQ(b.finish(t0 + 41ms), std::nullopt);
  // Idle again: the next event asks for a delivery.
  EXPECT_TRUE(b.push("e", "5"));
}

TEST(EventBatch, EventsFromManyThreadsKeepEachThreadsOrderAndAskForOneDelivery) {
  EventBatcher b;
  constexpr int kThreads = 4, kEach = 2'000;
  std::atomic<int> asked{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        if (b.push("activity-log", R"({"t":)" + std::to_string(t) + R"(,"i":)" + std::to_string(i) + "}"))
          ++asked;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(asked.load(), 1);
  const auto got = pairs(*b.start(Clock::now()));
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  for (const auto& [event, payload] : got) {
    const int t = payload["t"].get<int>();
    EXPECT_EQ(payload["i"].get<int>(), next[t]++);
  }
}

}  // namespace
}  // namespace quorvane::shell
