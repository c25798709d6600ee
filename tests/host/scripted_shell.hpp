#pragma once
// The desktop shell's services as a browser test plays them: every answer comes from a queue that the test
// fills, one queue per service name ("shell:confirm", …), used in order.
//
// A dialog (confirm, open_file, save_file) with no answer queued stays open, as a real one waits for the
// user, until the test queues one. The other services answer at once when nothing is queued: open_url and
// write_clipboard succeed, message is closed, and start-with-the-system keeps an on/off flag of its own.
// Runs on the host's one network thread, like the real shell's services on the main thread.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell_services.hpp"
#include "util/json_write.hpp"

namespace quorvane::testing {

struct ShellAnswer {
  std::string name;                  // "shell:confirm"
  json::Value value;                 // true/false, a path or null; ignored where the service has no value
  std::optional<std::string> error;  // the refusal of open_url, write_clipboard and the autostart services
};

class ScriptedShell final : public shell::ShellServices {
 public:
  // Checks the answer against its service and queues it, or hands it to the dialog that waits for it.
  // Returns the reason when the answer does not fit (an unknown name, a value of the wrong kind).
  std::optional<std::string> queue_answer(ShellAnswer answer);

  Status open_url(const std::string& url) override;
  void open_file_dialog(const shell::FileDialogOptions& options,
                        std::function<void(std::optional<std::string>)> done) override;
  void save_file_dialog(const shell::FileDialogOptions& options,
                        std::function<void(std::optional<std::string>)> done) override;
  void confirm(const std::optional<std::string>& title, const std::string& message,
               std::function<void(bool)> done) override;
  void message(const std::optional<std::string>& title, const std::string& message,
               std::function<void()> done) override;
  Status write_clipboard(const std::string& text) override;
  Result<bool> autostart_enabled() override;
  Status set_autostart(bool enabled) override;

 private:
  using Waiter = std::function<void(const ShellAnswer&)>;

  std::optional<ShellAnswer> take(std::string_view name);
  // Answers now when an answer is queued, else when one arrives.
  void answer_or_wait(std::string_view name, Waiter waiter);
  Status status_answer(std::string_view name);

  std::map<std::string, std::deque<ShellAnswer>, std::less<>> answers_;
  std::map<std::string, std::deque<Waiter>, std::less<>> waiting_;
  bool autostart_ = false;
};

}  // namespace quorvane::testing
