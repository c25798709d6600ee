/*
 * Tests addresses by prefix and scheme alone, without parsing the rest, and builds the app's own
 * addresses.
 */
#include "shell/url_policy.hpp"

#include "util/text.hpp"

namespace quorvane::shell {

std::string app_url(std::string_view path) {
  std::string url(kAppOrigin);
  if (path.empty() || path.front() != '/') url += '/';
  url += path;
  return url;
}

bool is_app_url(std::string_view url) {
  const std::string root = std::string(kAppOrigin) + "/";
  return url == kAppOrigin || url.starts_with(root);
}

bool is_inert_url(std::string_view url) {
  return url == "about:blank" || url == "about:srcdoc";
}

bool is_openable_url(std::string_view url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = ascii_lower(url.substr(0, colon));
  const std::string_view rest = url.substr(colon + 1);
  if (scheme == "mailto") return !rest.empty();
  if (scheme == "http" || scheme == "https") return rest.size() > 2 && rest.starts_with("//");
  return false;
}

}  // namespace quorvane::shell
