#pragma once
// The update check from a coroutine on the asynchronous runtime: the request runs on the HTTP client's
// transfer thread, so no runtime thread waits for the network.

#include <boost/asio/awaitable.hpp>

#include "updates/update_check.hpp"

namespace quorvane {

// Same steps and answers as check_for_update. `db` and `http` must outlive the coroutine.
boost::asio::awaitable<Result<UpdateInfo>> check_for_update_async(Database& db, HttpClient& http,
                                                                  UpdateEndpoints endpoints, SystemTime now);

}  // namespace quorvane
