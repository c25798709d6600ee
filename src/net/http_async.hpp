#pragma once
// Sending a request from a coroutine on the asynchronous runtime without blocking one of its threads.

#include <boost/asio/awaitable.hpp>

#include "net/http_client.hpp"

namespace quorvane {

// Runs client.send(request) on a small pool of threads kept for blocking work and resumes the calling
// coroutine on its own executor with the result. The client must outlive the call.
boost::asio::awaitable<Result<HttpResponse>> async_send(HttpClient& client, HttpRequest request);

}  // namespace quorvane
