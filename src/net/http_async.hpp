#pragma once
// Sending a request from a coroutine on the asynchronous runtime without blocking one of its threads.

#include <boost/asio/awaitable.hpp>

#include "net/http_client.hpp"

namespace quorvane {

// Starts the request with client.start() and resumes the calling coroutine on its own executor with the
// outcome. No runtime thread waits for the network. The client must outlive the call.
boost::asio::awaitable<Result<HttpResponse>> async_send(HttpClient& client, HttpRequest request);

}  // namespace quorvane
