#pragma once
// Keeps sign-outs, sign-ins and token renewals from undoing each other.
//
// - A generation number, raised by every sign-out (logout, reset). A login or renewal notes it before it
//   starts waiting on Twitch and stores its tokens only while it is unchanged, so tokens that arrive after a
//   sign-out are dropped instead of signing the account back in.
// - One lock for every token write and the sign-out's deletions, so a check of the generation and the write
//   it allows cannot be split by a sign-out.
// - One renewal at a time per account: a caller that needs a renewal while one is under way waits for it and
//   takes its answer, instead of sending the same refresh token a second time.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "util/result.hpp"

namespace quorvane {

enum class TokenAccount { bot, ads };

class TokenGuard {
 public:
  TokenGuard();
  ~TokenGuard();
  TokenGuard(const TokenGuard&) = delete;
  TokenGuard& operator=(const TokenGuard&) = delete;

  std::uint64_t generation() const;

  // Runs `write` under the write lock when no sign-out happened since `generation` was noted; false (and
  // `write` not run) otherwise. `write` must not wait on anything but the credential store.
  bool write_if_current(std::uint64_t generation, const std::function<void()>& write);

  // Raises the generation and runs `clear` under the write lock.
  void sign_out(const std::function<void()>& clear);

  // Runs `renew` for `account` unless a renewal of that account is already under way; then waits for that
  // one instead and answers its result. The awaiting coroutine resumes on its own executor.
  using Renew = std::function<boost::asio::awaitable<Result<std::string>>()>;
  boost::asio::awaitable<Result<std::string>> renew_once(TokenAccount account, Renew renew);

 private:
  struct Renewal;
  struct Slots;

  mutable std::mutex write_mutex_;
  std::uint64_t generation_ = 0;  // guarded by write_mutex_
  std::unique_ptr<Slots> slots_;
};

}  // namespace quorvane
