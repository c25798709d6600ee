/*
 * Answers the page's calls by name: the application's commands are tried first, then the table of
 * shell commands here, and a name unknown to both is rejected. For a shell command the argument
 * text is parsed into Args, the handler reads its keys and calls ShellServices, and the Responder
 * carries back JSON text or an error. Handlers report bad arguments by throwing, which
 * dispatch_shell_command turns into a rejection.
 */
#include "shell/shell_commands.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "shell/url_policy.hpp"
#include "util/json_node.hpp"
#include "util/json_read.hpp"
#include "util/json_write.hpp"

namespace quorvane::shell {

namespace {

// Reads one call's arguments; errors name the key and the command like the application's commands do.
class Args {
 public:
  Args(std::string_view command, std::string_view args_json) : command_(command) {
    try {
      // A call without argument text counts as one with no keys, so commands that need none still
      // run.
      node_ = json::parse_value(args_json.empty() ? std::string_view("{}") : args_json);
    } catch (const json::Error& e) {
      throw ArgError("invalid args for command `" + command_ + "`: " + e.what());
    }
    if (!node_.is_object())
      throw ArgError("invalid args for command `" + command_ + "`: expected a JSON object");
  }

  std::string text(std::string_view key) const {
    const json::Node* n = find(key);
    // For example: invalid args `url` for command `shell:open_url`: command shell:open_url missing
    // required key url.
    if (!n) throw ArgError(prefix(key) + "command " + command_ + " missing required key " + std::string(key));
    return read(key, [&] { return json::read_string(*n); });
  }

  std::optional<std::string> optional_text(std::string_view key) const {
    const json::Node* n = find(key);
    if (!n) return std::nullopt;
    return read(key, [&] { return json::read_optional_string(*n); });
  }

  std::vector<FileFilter> filters(std::string_view key) const {
    const json::Node* n = find(key);
    // A missing key and an explicit null both mean no filters; any other value that is not an
    // array is an error.
    if (!n || n->kind == json::Kind::Null) return {};
    return read(key, [&] {
      if (!n->is_array()) json::invalid_type(*n, "a sequence");
      std::vector<FileFilter> out;
      for (const json::Node& item : n->items) {
        if (!item.is_object()) json::invalid_type(item, "struct FileFilter");
        FileFilter f;
        bool has_name = false;
        bool has_extensions = false;
        // Other members are ignored, and a repeated one overwrites the earlier value. The flags
        // tell a missing field from one given as an empty string or list.
        for (const json::Member& m : item.members) {
          if (m.key == "name") {
            f.name = json::read_string(m.value);
            has_name = true;
          } else if (m.key == "extensions") {
            f.extensions = json::read_string_list(m.value);
            has_extensions = true;
          }
        }
        if (!has_name) throw json::Error("missing field `name`");
        if (!has_extensions) throw json::Error("missing field `extensions`");
        out.push_back(std::move(f));
      }
      return out;
    });
  }

  struct ArgError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

 private:
  // The last of several equal keys wins, since the loop does not stop at a match. The pointer goes
  // into node_ and is valid only as long as this Args.
  const json::Node* find(std::string_view key) const {
    const json::Node* found = nullptr;
    for (const auto& m : node_.members)
      if (m.key == key) found = &m.value;
    return found;
  }
  std::string prefix(std::string_view key) const {
    return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: ";
  }
  // Runs a reader and puts the key and command in front of its JSON error, so the readers
  // themselves need not know which argument they are working on.
  template <class F>
  auto read(std::string_view key, F&& f) const -> decltype(f()) {
    try {
      return f();
    } catch (const json::Error& e) {
      throw ArgError(prefix(key) + e.what());
    }
  }

  std::string command_;
  json::Node node_;
};

// No path becomes the JSON literal null; a path is written as a JSON string with its quotes and
// escapes.
std::string json_of(const std::optional<std::string>& text) {
  return text ? json::write_compact(json::Value(*text)) : "null";
}

void reply(const Responder& responder, const Status& status) {
  if (status.ok())
    responder.resolve("null");
  else
    responder.reject(status.error());
}

using Handler = std::function<void(ShellServices&, const Args&, const Responder&)>;

// Without with_default_name a "defaultName" is not even read, so a wrongly typed one raises no
// error for the open dialog.
FileDialogOptions dialog_options(const Args& args, bool with_default_name) {
  FileDialogOptions options;
  options.title = args.optional_text("title");
  options.filters = args.filters("filters");
  if (with_default_name) options.default_name = args.optional_text("defaultName");
  return options;
}

// Built once, on first use. The transparent std::less<> lets find() take a string_view without
// making a std::string.
const std::map<std::string, Handler, std::less<>>& handlers() {
  static const std::map<std::string, Handler, std::less<>> table = {
      {"shell:open_url",
       [](ShellServices& s, const Args& a, const Responder& r) {
         const std::string url = a.text("url");
         // Checked before the service is called, so an address the policy refuses never reaches
         // open_url.
         if (!is_openable_url(url)) return r.reject(std::string(kUrlNotAllowed));
         reply(r, s.open_url(url));
       }},
      {"shell:open_file",
       [](ShellServices& s, const Args& a, const Responder& r) {
         // The callback holds its own copy of the responder and nothing of Args, which is a
         // temporary of the dispatch call; it can therefore answer after the handler has returned.
         // The same goes for the other dialogs below.
         s.open_file_dialog(dialog_options(a, false),
                            [r](std::optional<std::string> path) { r.resolve(json_of(path)); });
       }},
      {"shell:save_file",
       [](ShellServices& s, const Args& a, const Responder& r) {
         s.save_file_dialog(dialog_options(a, true),
                            [r](std::optional<std::string> path) { r.resolve(json_of(path)); });
       }},
      {"shell:confirm",
       [](ShellServices& s, const Args& a, const Responder& r) {
         s.confirm(a.optional_text("title"), a.text("message"),
                   [r](bool yes) { r.resolve(yes ? "true" : "false"); });
       }},
      {"shell:message",
       [](ShellServices& s, const Args& a, const Responder& r) {
         s.message(a.optional_text("title"), a.text("message"), [r] { r.resolve("null"); });
       }},
      {"shell:write_clipboard", [](ShellServices& s, const Args& a,
                                   const Responder& r) { reply(r, s.write_clipboard(a.text("text"))); }},
      {"shell:autostart_is_enabled",
       [](ShellServices& s, const Args&, const Responder& r) {
         auto enabled = s.autostart_enabled();
         if (enabled.ok())
           r.resolve(*enabled ? "true" : "false");
         else
           r.reject(enabled.error());
       }},
      {"shell:autostart_enable",
       [](ShellServices& s, const Args&, const Responder& r) { reply(r, s.set_autostart(true)); }},
      {"shell:autostart_disable",
       [](ShellServices& s, const Args&, const Responder& r) { reply(r, s.set_autostart(false)); }},
  };
  return table;
}

}  // namespace

// The result says whether the name belongs to this table, not whether the call succeeded: a call
// rejected for bad arguments still returns true, which keeps route_page_command from answering it
// a second time.
bool dispatch_shell_command(ShellServices& services, std::string_view name, std::string_view args_json,
                            Responder responder) {
  auto it = handlers().find(name);
  if (it == handlers().end()) return false;
  try {
    it->second(services, Args(name, args_json), responder);
  } catch (const std::exception& e) {
    responder.reject(e.what());
  }
  return true;
}

void route_page_command(AppHandle& app, ShellServices& services, std::string_view name,
                        std::string_view args_json, Responder responder) {
  // The responder is passed as a copy to both attempts, so it is still usable for the final
  // rejection. A name present in both sets goes to the application's command.
  if (dispatch_invoke(app, name, args_json, responder)) return;
  if (dispatch_shell_command(services, name, args_json, responder)) return;
  responder.reject(command_not_found_text(name));
}

}  // namespace quorvane::shell
