#pragma once
// The page's calls as the shell routes them: the application's commands first, then the shell's own services
// (names beginning "shell:"), else "command … not found".

#include <string_view>

#include "app/dispatcher.hpp"
#include "shell/shell_services.hpp"

namespace quorvane {
class AppHandle;
}

namespace quorvane::shell {

// The shell services the page may call, with their arguments (a JSON object):
//   shell:open_url {url}                                   → null
//   shell:open_file {title?, filters?}                     → path or null
//   shell:save_file {title?, filters?, defaultName?}       → path or null
//   shell:confirm {message, title?}                        → bool
//   shell:message {message, title?}                        → null
//   shell:write_clipboard {text}                           → null
//   shell:autostart_is_enabled, shell:autostart_enable, shell:autostart_disable
// filters: [{name, extensions: ["zip", …]}]. Optional keys may be null.
//
// Answers false, without replying, for any other name. Main thread.
bool dispatch_shell_command(ShellServices& services, std::string_view name, std::string_view args_json,
                            Responder responder);

// Every call of the page goes through here. Main thread.
void route_page_command(AppHandle& app, ShellServices& services, std::string_view name,
                        std::string_view args_json, Responder responder);

}  // namespace quorvane::shell
