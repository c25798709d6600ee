#include "updates/update_check_async.hpp"

#include "net/http_async.hpp"
#include "updates/update_check_steps.hpp"

namespace quorvane {

boost::asio::awaitable<Result<UpdateInfo>> check_for_update_async(Database& db, HttpClient& http,
                                                                  UpdateEndpoints endpoints, SystemTime now) {
  // The lock is held for this one read only, briefly, on the runtime thread.
  auto dismissed = update_steps::read_dismissed(db);
  if (!dismissed) co_return std::move(dismissed).take_error();
  HttpRequest request = update_steps::manifest_request(endpoints, now);
  std::string url = request.url;
  auto reply = co_await async_send(http, std::move(request));
  co_return update_steps::evaluate(reply, url, *dismissed, endpoints);
}

}  // namespace quorvane
