#pragma once
// The operating system's credential store as the program uses it: entries under the service name "Quorvane",
// each holding one text. Twitch tokens live only here.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace quorvane {

inline constexpr std::string_view kCredentialService = "Quorvane";

namespace credential_entry {
inline constexpr std::string_view twitch_access_token = "twitch_access_token";
inline constexpr std::string_view twitch_refresh_token = "twitch_refresh_token";
inline constexpr std::string_view twitch_ads_access_token = "twitch_ads_access_token";
inline constexpr std::string_view twitch_ads_refresh_token = "twitch_ads_refresh_token";
}  // namespace credential_entry

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The entry's text; none when the entry does not exist; an error text of the store otherwise.
  // May ask the user to unlock the store and wait for the answer: call it on the runtime, never on the
  // window's thread.
  virtual Result<std::optional<std::string>> read(std::string_view entry) = 0;
  // The same without asking anyone: an entry the store holds locked is an error, and so is a store that does
  // not answer.
  virtual Result<std::optional<std::string>> read_if_unlocked(std::string_view entry) { return read(entry); }
  virtual Status write(std::string_view entry, std::string_view text) = 0;
  // Removing an entry that does not exist is an error of the store, like any other failure.
  virtual Status remove(std::string_view entry) = 0;
};

// A store in memory, safe to use from several threads. Used where no operating-system store is wanted
// (tests).
class MemoryCredentialStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> read(std::string_view entry) override;
  Result<std::optional<std::string>> read_if_unlocked(std::string_view entry) override;
  Status write(std::string_view entry, std::string_view text) override;
  Status remove(std::string_view entry) override;

  // While locked, read_if_unlocked fails as a locked keyring does; the other operations go on as if the
  // user had answered the unlock prompt.
  void set_locked(bool locked);

  // From now on every operation fails with this text; none makes them work again.
  void fail_with(std::optional<std::string> error_text);

 private:
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> entries_;
  std::optional<std::string> failure_;
  bool locked_ = false;
};

// Deletes the four token entries in order; every failure, a missing entry included, is ignored.
void clear_stored_tokens(CredentialStore& store);

// True when the streamer's ads token is stored and not empty; false on any failure, a missing entry, a locked
// store and one that does not answer included. Never asks the user to unlock the store.
bool has_ads_token(CredentialStore& store);

}  // namespace quorvane
