/*
 * Checks for a newer version in three steps: read the dismissed version, build the manifest
 * request, and turn the reply into an UpdateInfo or an error text. The steps stand apart from the
 * sending so that the blocking check here and the awaitable one share them. Dismissing stores a
 * normalised version, which later checks compare with the normalised version from the manifest.
 */
#include "updates/update_check.hpp"

#include <chrono>
#include <mutex>

#include "app/version.hpp"
#include "db/settings_store.hpp"
#include "updates/update_check_steps.hpp"
#include "updates/version_text.hpp"
#include "util/text.hpp"

#ifndef QUORVANE_UPDATE_SITE
#error "QUORVANE_UPDATE_SITE must be defined by the build"
#endif

namespace quorvane {

namespace {

// Present and not blank: passed on as received.
std::optional<std::string> non_blank(const std::optional<std::string>& text) {
  if (text && !trim_unicode(*text).empty()) return text;
  return std::nullopt;
}

}  // namespace

namespace update_steps {

Result<std::string> read_dismissed(Database& db) {
  std::lock_guard lock(db.mutex);
  auto stored = get_setting(db.conn, settings_key::update_dismissed_version);
  if (!stored) return std::move(stored).take_error();
  // Empty means nothing was dismissed; it can match no version, as evaluate refuses an empty one.
  return stored->value_or(std::string());
}

HttpRequest manifest_request(const UpdateEndpoints& endpoints, SystemTime now) {
  // At 1500 ms after the epoch the address ends in "?t=1500". The manifest address must therefore
  // have no query of its own.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  HttpRequest request = HttpRequest::get(endpoints.manifest_url + "?t=" + std::to_string(ms))
                            .header("Cache-Control", "no-cache")
                            .header("Pragma", "no-cache");
  // The manifest is a few hundred bytes; the body of a failure status is never needed.
  request.max_body_bytes = kManifestBodyLimit;
  request.max_failure_body_bytes = 0;
  return request;
}

Result<UpdateInfo> evaluate(const Result<HttpResponse>& reply, const std::string& url,
                            const std::string& dismissed, const UpdateEndpoints& endpoints) {
  if (!reply) return fail("Could not check for updates: " + reply.error());
  if (reply->status >= 400 && reply->status <= 599)
    return fail("Update check failed: " + describe_failure_status(reply->status, url));
  // Tested after the status, so a 404 is reported as such even if its body also failed.
  if (reply->body_error) return fail("Invalid version file: " + *reply->body_error);

  auto manifest = remote_version_from_text(reply->body);
  if (!manifest) return fail("Invalid version file: " + manifest.error());

  UpdateInfo info;
  info.currentVersion = std::string(kAppVersion);
  info.latestVersion = normalize_version(manifest->version);
  if (info.latestVersion.empty()) return fail("Update server returned an empty version.");
  info.updateAvailable =
      is_newer(parse_version_triple(info.latestVersion), parse_version_triple(kAppVersion));
  // A dismissal covers one version: with 1.4.0 dismissed, an available 1.4.0 gives true, but 1.5.0
  // gives false and is announced again.
  info.dismissed = info.updateAvailable && trim_unicode(dismissed) == info.latestVersion;
  info.downloadUrl = non_blank(manifest->downloadUrl).value_or(endpoints.downloads_url);
  info.notes = non_blank(manifest->notes);
  return info;
}

}  // namespace update_steps

UpdateEndpoints default_update_endpoints() {
  // The paths below begin with a slash, so the site is expected without one at its end.
  const std::string site = QUORVANE_UPDATE_SITE;
  return {site + "/Quorvane/version.json", site + "/Quorvane/downloads.html"};
}

Result<UpdateInfo> check_for_update(Database& db, HttpClient& http, const UpdateEndpoints& endpoints,
                                    SystemTime now) {
  // Read before the request, so a dismissal made while it is under way does not show in this
  // answer.
  auto dismissed = update_steps::read_dismissed(db);
  if (!dismissed) return std::move(dismissed).take_error();
  HttpRequest request = update_steps::manifest_request(endpoints, now);
  return update_steps::evaluate(http.send(request), request.url, *dismissed, endpoints);
}

Status dismiss_update(Database& db, std::string version) {
  std::lock_guard lock(db.mutex);
  // Normalised as evaluate does it, since the two are later compared as plain text.
  std::string normalized = normalize_version(version);
  if (normalized.empty()) return fail("Missing version to dismiss.");
  return set_setting(db.conn, settings_key::update_dismissed_version, normalized);
}

}  // namespace quorvane
