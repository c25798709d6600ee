#include "net/http_async.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>

namespace quorvane {

namespace asio = boost::asio;

namespace {

// Never destroyed: a request may still be running on one of these threads when the process exits, and joining
// it from a static destructor would hold the exit for as long as that request lasts.
asio::thread_pool& blocking_pool() {
  static auto* pool = new asio::thread_pool(8);
  return *pool;
}

}  // namespace

asio::awaitable<Result<HttpResponse>> async_send(HttpClient& client, HttpRequest request) {
  auto initiate = [&client](auto handler, HttpRequest req) {
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    asio::post(blocking_pool(), [&client, req = std::move(req), handler = std::move(handler),
                                 work = std::move(work)]() mutable {
      std::exception_ptr error;
      Result<HttpResponse> result = fail({});
      try {
        result = client.send(req);
      } catch (...) {
        error = std::current_exception();
      }
      // Back onto the coroutine's own executor before it resumes.
      asio::post(work.get_executor(),
                 [handler = std::move(handler), error, result = std::move(result)]() mutable {
                   std::move(handler)(error, std::move(result));
                 });
    });
  };
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&,
                                          void(std::exception_ptr, Result<HttpResponse>)>(
      std::move(initiate), asio::use_awaitable, std::move(request));
}

}  // namespace quorvane
