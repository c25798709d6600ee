#pragma once
// Which addresses the window shows and which the system browser may be asked to open.

#include <string>
#include <string_view>

namespace quorvane::shell {

// The window's own origin: the stored UI files are served under this scheme and host.
inline constexpr std::string_view kAppScheme = "quorvane";
inline constexpr std::string_view kAppOrigin = "quorvane://app";

// The address of a path of the stored files ("/" → "quorvane://app/").
std::string app_url(std::string_view path);

// True for addresses of the app's own origin.
bool is_app_url(std::string_view url);

// True for what the window may load besides its own origin: empty frames whose content, if any, comes from
// the app's own page (about:blank, about:srcdoc).
bool is_inert_url(std::string_view url);

// The URL opener accepts only http, https and mailto addresses (scheme in any letter case), and none holding
// white space or control characters.
bool is_openable_url(std::string_view url);

// The refusal the page gets for any other address.
inline constexpr std::string_view kUrlNotAllowed = "Only http, https and mailto addresses can be opened.";

}  // namespace quorvane::shell
