#pragma once
// The command dispatcher: the page's named commands, their arguments read strictly by key, and exactly one
// reply per call.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvane {

class AppHandle;

// Sends the one reply of a call. Copies share the call: the first resolve or reject is sent, later ones are
// dropped. A call whose every copy is gone without a reply is rejected, so the page never waits forever.
class Responder {
 public:
  // ok: `payload` is the reply value as JSON text; otherwise it is the error text itself.
  using Send = std::function<void(bool ok, std::string payload)>;

  explicit Responder(Send send);

  void resolve(std::string value_json) const;
  void reject(std::string error_text) const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// Runs the command `name` with its arguments (a JSON object as text). Answers true when the name is one of
// the commands, having replied or started the task that will; false for any other name, without replying.
// Called on the shell's thread; commands that answer at once run inside the call, the long ones on the
// runtime.
bool dispatch_invoke(AppHandle& app, std::string_view name, std::string_view args_json,
                     const Responder& responder);

// The shell's reply to a name that matches no command.
std::string command_not_found_text(std::string_view name);

}  // namespace quorvane
