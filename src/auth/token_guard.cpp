#include "auth/token_guard.hpp"

#include <optional>

#include "runtime/stop_flag.hpp"

namespace quorvane {

// One renewal under way: its answer, and a flag raised once the answer is there (or the renewal was
// abandoned, which dropping the flag also signals).
struct TokenGuard::Renewal {
  StopFlag done;
  std::optional<Result<std::string>> answer;  // guarded by Slots::mutex
};

struct TokenGuard::Slots {
  std::mutex mutex;
  std::shared_ptr<Renewal> bot;
  std::shared_ptr<Renewal> ads;

  std::shared_ptr<Renewal>& of(TokenAccount account) { return account == TokenAccount::bot ? bot : ads; }
};

namespace {

constexpr const char* kRenewalAbandoned = "Could not refresh Twitch session. Please reconnect.";

}  // namespace

TokenGuard::TokenGuard() : slots_(std::make_unique<Slots>()) {}
TokenGuard::~TokenGuard() = default;

std::uint64_t TokenGuard::generation() const {
  std::lock_guard lock(write_mutex_);
  return generation_;
}

bool TokenGuard::write_if_current(std::uint64_t generation, const std::function<void()>& write) {
  std::lock_guard lock(write_mutex_);
  if (generation != generation_) return false;
  write();
  return true;
}

void TokenGuard::sign_out(const std::function<void()>& clear) {
  std::lock_guard lock(write_mutex_);
  ++generation_;
  clear();
}

boost::asio::awaitable<Result<std::string>> TokenGuard::renew_once(TokenAccount account, Renew renew) {
  std::shared_ptr<Renewal> running;
  bool leading = false;
  {
    std::lock_guard lock(slots_->mutex);
    std::shared_ptr<Renewal>& slot = slots_->of(account);
    if (!slot) {
      slot = std::make_shared<Renewal>();
      leading = true;
    }
    running = slot;
  }

  if (!leading) {
    StopWatcher finished = running->done.watch();
    co_await finished.wait_raised();
    std::lock_guard lock(slots_->mutex);
    if (running->answer) co_return *running->answer;
    co_return fail(kRenewalAbandoned);
  }

  // Frees the slot and wakes the waiters however the renewal ends: with its answer, or with an exception or
  // the task's abandonment, which leave the waiters an answer of their own.
  struct Finish {
    Slots& slots;
    TokenAccount account;
    std::shared_ptr<Renewal> renewal;
    ~Finish() {
      {
        std::lock_guard lock(slots.mutex);
        if (slots.of(account) == renewal) slots.of(account).reset();
        if (!renewal->answer) renewal->answer = Result<std::string>(fail(kRenewalAbandoned));
      }
      renewal->done.raise();
    }
  } finish{*slots_, account, running};

  Result<std::string> answer = co_await renew();
  {
    std::lock_guard lock(slots_->mutex);
    running->answer = answer;
  }
  co_return answer;
}

}  // namespace quorvane
