#pragma once
// The steps of the update check around its one request, shared by the blocking and the awaitable form.

#include <cstddef>
#include <string>

#include "net/http_client.hpp"
#include "updates/update_check.hpp"

namespace quorvane::update_steps {

// The dismissed version as stored (empty when none), read under the database lock.
Result<std::string> read_dismissed(Database& db);

// The most bytes of manifest read.
inline constexpr std::size_t kManifestBodyLimit = std::size_t{1} << 20;

// GET of the manifest with "?t={ms since the epoch}" and no-cache headers; the body of a failure status is
// not read.
HttpRequest manifest_request(const UpdateEndpoints& endpoints, SystemTime now);

// Everything after the request: the reply (or the transport's failure) into the answer or its error text.
Result<UpdateInfo> evaluate(const Result<HttpResponse>& reply, const std::string& url,
                            const std::string& dismissed, const UpdateEndpoints& endpoints);

}  // namespace quorvane::update_steps
