/*
 * Bridges the callback-style client.start() to a coroutine: the outcome arrives on the client's
 * thread, is posted to the coroutine's executor through a shared Pending, and there the handler
 * resumes the coroutine.
 */
#include "net/http_async.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>

namespace quorvane {

namespace asio = boost::asio;

asio::awaitable<Result<HttpResponse>> async_send(HttpClient& client, HttpRequest request) {
  auto initiate = [&client](auto handler, HttpRequest req) {
    using Handler = decltype(handler);
    using Work = decltype(asio::make_work_guard(asio::get_associated_executor(handler)));
    // HttpDone must be copyable; the coroutine's handler and its work guard are not.
    struct Pending {
      Handler handler;
      Work work;
    };
    // Made before the handler is moved into Pending. While the request is under way elsewhere, the
    // guard keeps the executor's run loop from ending for lack of work.
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    auto pending = std::make_shared<Pending>(Pending{std::move(handler), std::move(work)});
    client.start(std::move(req), [pending](Result<HttpResponse> outcome) {
      // Back onto the coroutine's own executor before it resumes.
      asio::post(pending->work.get_executor(), [pending, outcome = std::move(outcome)]() mutable {
        // Moved to a local so that the handler no longer depends on the shared Pending when it
        // runs.
        Handler handler = std::move(pending->handler);
        // The guard can go now, as this function is already running on the executor.
        pending->work.reset();
        std::move(handler)(std::move(outcome));
      });
    });
  };
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Result<HttpResponse>)>(
      std::move(initiate), asio::use_awaitable, std::move(request));
}

}  // namespace quorvane
