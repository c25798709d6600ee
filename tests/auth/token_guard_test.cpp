/*
 * Checks that renewals of one account's token are merged and that a sign-out invalidates writes
 * begun before it. The renewal tests drive coroutines by hand on one thread: spawn a task, settle
 * the context, look at the answers, then raise a flag to let a held renewal finish. The last test
 * needs no tasks, as it compares generation numbers directly.
 */
#include "auth/token_guard.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>

#include "runtime/stop_flag.hpp"

namespace quorvane {
namespace {

namespace asio = boost::asio;

// Runs renew_once in a task of a single-threaded context, so each step of the test decides exactly how far
// every task has got.
class RenewalTask {
 public:
  RenewalTask(asio::io_context& io, TokenGuard& guard, TokenAccount account, TokenGuard::Renew renew) {
    // The task writes to this object, so it must stay in place until the task ends. The handler
    // drops an exception that leaves the renewal; answer then stays empty.
    asio::co_spawn(io, run(guard, account, std::move(renew)), [](std::exception_ptr) {});
  }
  std::optional<Result<std::string>> answer;

 private:
  asio::awaitable<void> run(TokenGuard& guard, TokenAccount account, TokenGuard::Renew renew) {
    answer = co_await guard.renew_once(account, std::move(renew));
  }
};

// Runs every step that is ready; the context may have run out of work (and stopped) before.
void settle(asio::io_context& io) {
  // Without the restart, poll() would return at once on a context that had stopped for lack of
  // work.
  io.restart();
  io.poll();
}

std::string text(const std::optional<Result<std::string>>& a) {
  if (!a) return "(waiting)";
  return a->ok() ? a->value() : "error: " + a->error();
}

TEST(TokenGuard, CallersDuringARenewalWaitForItAndShareItsAnswer) {
  asio::io_context io;
  TokenGuard guard;
  StopFlag release;
  int renewals = 0;
  auto slow = [&]() -> asio::awaitable<Result<std::string>> {
    ++renewals;
    StopWatcher go = release.watch();
    co_await go.wait_raised();
    co_return std::string("new");
  };
  auto quick = [&]() -> asio::awaitable<Result<std::string>> {
    ++renewals;
    co_return std::string("other");
  };

  RenewalTask leader(io, guard, TokenAccount::bot, slow);
  settle(io);
  // Spawned once the leader is already inside its renewal, so this caller has to wait and its own
  // function must not run.
  RenewalTask follower(io, guard, TokenAccount::bot, quick);
  RenewalTask other_account(io, guard, TokenAccount::ads, quick);
  settle(io);
  EXPECT_EQ(text(leader.answer), "(waiting)");
  EXPECT_EQ(text(follower.answer), "(waiting)");
  EXPECT_EQ(text(other_account.answer), "other");  // accounts do not wait for each other

  release.raise();
  settle(io);
  EXPECT_EQ(text(leader.answer), "new");
  EXPECT_EQ(text(follower.answer), "new");
  // One renewal by the leader and one for the ads account; the follower added none.
  EXPECT_EQ(renewals, 2);

  // Once it is over, the next caller renews again.
  RenewalTask later(io, guard, TokenAccount::bot, quick);
  settle(io);
  EXPECT_EQ(text(later.answer), "other");
  EXPECT_EQ(renewals, 3);
}

TEST(TokenGuard, ARenewalThatThrowsStillAnswersItsWaiters) {
  asio::io_context io;
  TokenGuard guard;
  StopFlag release;
  auto throwing = [&]() -> asio::awaitable<Result<std::string>> {
    StopWatcher go = release.watch();
    co_await go.wait_raised();
    throw std::runtime_error("boom");
  };
  auto unused = [&]() -> asio::awaitable<Result<std::string>> { co_return std::string("unused"); };
  RenewalTask leader(io, guard, TokenAccount::bot, throwing);
  settle(io);
  RenewalTask follower(io, guard, TokenAccount::bot, unused);
  settle(io);
  release.raise();
  settle(io);
  // Waiters get a fixed text instead of the exception's own, and they do not start a renewal
  // themselves, which would have answered "unused".
  EXPECT_EQ(text(follower.answer), "error: Could not refresh Twitch session. Please reconnect.");
}

TEST(TokenGuard, WritesAreRefusedAfterASignOut) {
  TokenGuard guard;
  const std::uint64_t noted = guard.generation();
  int writes = 0;
  EXPECT_TRUE(guard.write_if_current(noted, [&] { ++writes; }));
  int clears = 0;
  guard.sign_out([&] { ++clears; });
  // The sign-out moved the generation on, so the number noted earlier is stale and the write is
  // not run. Reading it afresh makes the next write pass, which gives two in all.
  EXPECT_FALSE(guard.write_if_current(noted, [&] { ++writes; }));
  EXPECT_TRUE(guard.write_if_current(guard.generation(), [&] { ++writes; }));
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(clears, 1);
}

}  // namespace
}  // namespace quorvane
