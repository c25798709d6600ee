/*
 * Runs async_send on an io_context driven by the test's own thread, against a fake server.
 * Coroutines store their outcome in locals captured by reference, and the test reads them once
 * io.run() has returned. One test proves that the waiting request leaves the thread free, the
 * other that a transport failure arrives as an error in the Result.
 */
#include "net/http_async.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <future>
#include <thread>

#include "fakes/fake_http_server.hpp"

namespace quorvane {
namespace {

namespace asio = boost::asio;
using testing::FakeHttpServer;
using testing::FakeReply;

// One runtime thread: if the request blocked it, the second coroutine could not release the fake's reply, and
// the fake would give up with 500.
TEST(HttpAsyncTest, ResumesOnTheCallersExecutorWithoutBlockingIt) {
  FakeHttpServer server;
  std::promise<void> release;
  // Shared, because the handler that captures it has to be copyable and a plain future is not.
  auto released = release.get_future().share();
  server.on("GET", "/helix/streams", [released](const testing::RecordedRequest&) {
    return released.wait_for(std::chrono::seconds(10)) == std::future_status::ready
               ? FakeReply::text(200, "live")
               : FakeReply::empty(500);
  });
  CurlHttpClient client;
  asio::io_context io;
  std::optional<Result<HttpResponse>> outcome;
  std::thread::id resumed_on;

  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        outcome = co_await async_send(client, HttpRequest::get(server.url("/helix/streams?user_login=x")));
        resumed_on = std::this_thread::get_id();
      },
      asio::detached);
  // Spawned second, so it gets the thread once the first coroutine has suspended in async_send. It
  // waits for the request to arrive and then releases the reply.
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        if (server.wait_for_request(0)) release.set_value();
        co_return;
      },
      asio::detached);
  // Returns when both coroutines have finished, so the locals below need no lock.
  io.run();

  ASSERT_TRUE(outcome && outcome->ok()) << (outcome ? outcome->error() : "no result");
  EXPECT_EQ((*outcome)->status, 200);
  EXPECT_EQ((*outcome)->body, "live");
  // run() was called on this thread, so resuming on the caller's executor means this same thread
  // id.
  EXPECT_EQ(resumed_on, std::this_thread::get_id());
}

TEST(HttpAsyncTest, PassesTransportFailuresOn) {
  std::string url;
  {
    // Leaving the scope destroys the server, so its URL then points to a port where nobody
    // listens.
    FakeHttpServer closed;
    url = closed.url("/x");
  }
  CurlHttpClient client;
  asio::io_context io;
  std::optional<Result<HttpResponse>> outcome;

  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { outcome = co_await async_send(client, HttpRequest::get(url)); },
      asio::detached);
  io.run();

  ASSERT_TRUE(outcome);
  ASSERT_FALSE(outcome->ok());
  EXPECT_NE(outcome->error().find("Couldn't connect to server"), std::string::npos) << outcome->error();
}

}  // namespace
}  // namespace quorvane
