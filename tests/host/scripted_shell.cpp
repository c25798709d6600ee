/*
 * Pairs the test's answers with the page's service calls, whichever comes first. An answer that
 * passes the checks goes to the longest waiting dialog of its name, else into answers_; a call
 * takes the oldest stored answer, and a dialog that finds none parks its callback in waiting_. So
 * a name never has stored answers and waiting callbacks at once. There is no lock, as the calls
 * share one thread.
 */
#include "host/scripted_shell.hpp"

#include <utility>

namespace quorvane::testing {

namespace {

// Decides what value an answer must carry: flag needs a boolean, path a string or null, while the
// value of status and none is not checked.
enum class Kind { status, flag, path, none };

std::optional<Kind> kind_of(std::string_view name) {
  static const std::map<std::string, Kind, std::less<>> kinds = {
      {"shell:open_url", Kind::status},
      {"shell:write_clipboard", Kind::status},
      {"shell:autostart_enable", Kind::status},
      {"shell:autostart_disable", Kind::status},
      {"shell:autostart_is_enabled", Kind::flag},
      {"shell:confirm", Kind::flag},
      {"shell:open_file", Kind::path},
      {"shell:save_file", Kind::path},
      {"shell:message", Kind::none},
  };
  auto it = kinds.find(name);
  if (it == kinds.end()) return std::nullopt;
  return it->second;
}

// Only the services that the real shell can refuse take an error.
bool may_fail(std::string_view name) {
  // shell:confirm is a flag too but cannot be refused, hence the test by name. An unknown name
  // gives nullopt, which equals no Kind.
  return kind_of(name) == Kind::status || name == "shell:autostart_is_enabled";
}

std::optional<std::string> path_of(const ShellAnswer& a) {
  return a.value.is_string() ? std::optional(a.value.get<std::string>()) : std::nullopt;
}

}  // namespace

std::optional<std::string> ScriptedShell::queue_answer(ShellAnswer answer) {
  auto kind = kind_of(answer.name);
  if (!kind) return "no shell service is named `" + answer.name + "`";
  // The dialog callbacks do not look at error, so a refusal let through here would have them read
  // a value that nobody checked.
  if (answer.error && !may_fail(answer.name)) return "`" + answer.name + "` cannot fail";
  if (!answer.error) {
    // confirm and autostart_enabled call get<bool>() without a check of their own and rely on this
    // one.
    if (kind == Kind::flag && !answer.value.is_boolean())
      return "`" + answer.name + "` answers true or false";
    if (kind == Kind::path && !answer.value.is_string() && !answer.value.is_null())
      return "`" + answer.name + "` answers a path or null";
  }
  auto waiting = waiting_.find(answer.name);
  if (waiting != waiting_.end() && !waiting->second.empty()) {
    // The waiter leaves the queue before it runs, because its callback may open the same dialog
    // again and push onto this deque.
    Waiter waiter = std::move(waiting->second.front());
    waiting->second.pop_front();
    waiter(answer);
    return std::nullopt;
  }
  // The move is only a cast until push_back runs, so the map lookup still sees the name intact.
  answers_[answer.name].push_back(std::move(answer));
  return std::nullopt;
}

std::optional<ShellAnswer> ScriptedShell::take(std::string_view name) {
  auto it = answers_.find(name);
  // A drained deque stays in the map, so a found key does not yet mean an answer.
  if (it == answers_.end() || it->second.empty()) return std::nullopt;
  ShellAnswer a = std::move(it->second.front());
  it->second.pop_front();
  return a;
}

// With an answer stored, the waiter runs inside this call, so a dialog's done can fire before the
// dialog method returns.
void ScriptedShell::answer_or_wait(std::string_view name, Waiter waiter) {
  if (auto a = take(name)) return waiter(*a);
  auto it = waiting_.find(name);
  if (it == waiting_.end()) it = waiting_.emplace(std::string(name), std::deque<Waiter>{}).first;
  it->second.push_back(std::move(waiter));
}

// No stored answer and a stored one without an error both mean success.
Status ScriptedShell::status_answer(std::string_view name) {
  auto a = take(name);
  if (a && a->error) return fail(*a->error);
  return {};
}

Status ScriptedShell::open_url(const std::string&) {
  return status_answer("shell:open_url");
}

void ScriptedShell::open_file_dialog(const shell::FileDialogOptions&,
                                     std::function<void(std::optional<std::string>)> done) {
  answer_or_wait("shell:open_file", [done = std::move(done)](const ShellAnswer& a) { done(path_of(a)); });
}

void ScriptedShell::save_file_dialog(const shell::FileDialogOptions&,
                                     std::function<void(std::optional<std::string>)> done) {
  answer_or_wait("shell:save_file", [done = std::move(done)](const ShellAnswer& a) { done(path_of(a)); });
}

void ScriptedShell::confirm(const std::optional<std::string>&, const std::string&,
                            std::function<void(bool)> done) {
  answer_or_wait("shell:confirm",
                 [done = std::move(done)](const ShellAnswer& a) { done(a.value.get<bool>()); });
}

void ScriptedShell::message(const std::optional<std::string>&, const std::string&,
                            std::function<void()> done) {
  (void)take("shell:message");
  done();
}

Status ScriptedShell::write_clipboard(const std::string&) {
  return status_answer("shell:write_clipboard");
}

Result<bool> ScriptedShell::autostart_enabled() {
  auto a = take("shell:autostart_is_enabled");
  // A stored answer takes precedence for one call and leaves autostart_ as it was.
  if (!a) return autostart_;
  if (a->error) return fail(*a->error);
  return a->value.get<bool>();
}

Status ScriptedShell::set_autostart(bool enabled) {
  Status s = status_answer(enabled ? "shell:autostart_enable" : "shell:autostart_disable");
  // A refused change keeps the old state: after a queued error for shell:autostart_enable,
  // set_autostart(true) fails and autostart_enabled() still reports false if it did before.
  if (s.ok()) autostart_ = enabled;
  return s;
}

}  // namespace quorvane::testing
