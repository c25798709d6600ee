#pragma once
// The update check: fetches the manifest from the maker's web site and tells whether a newer version is out,
// and records the version the user no longer wants to hear about.

#include <string>

#include "db/database.hpp"
#include "net/http_client.hpp"
#include "updates/update_records.hpp"
#include "util/result.hpp"
#include "util/time_text.hpp"

namespace quorvane {

struct UpdateEndpoints {
  std::string manifest_url;
  // Offered when the manifest names no download address.
  std::string downloads_url;
};

// The two addresses fixed in the build, on its HTTPS site.
UpdateEndpoints default_update_endpoints();

// Blocks for the whole request; run it off the runtime's threads (the awaitable form in
// update_check_async.hpp does). The database lock is held only to read the dismissed version, never while
// the request is under way, so several checks may run at once, each with its own client. `now` stamps the
// request so that no cache in between answers it.
Result<UpdateInfo> check_for_update(Database& db, HttpClient& http, const UpdateEndpoints& endpoints,
                                    SystemTime now);

// Stores the normalised version as the dismissed one; "Missing version to dismiss." when nothing is left.
Status dismiss_update(Database& db, std::string version);

}  // namespace quorvane
