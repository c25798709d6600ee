/*
 * Keeps credentials in a mutex-guarded map and adds two token helpers that work on any store. An
 * injected failure is tested before the map is touched, so it outranks a missing entry. The locked
 * flag affects read_if_unlocked alone.
 */
#include "platform/credential_store.hpp"

namespace quorvane {

Result<std::optional<std::string>> MemoryCredentialStore::read(std::string_view entry) {
  std::lock_guard lock(mutex_);
  if (failure_) return fail(*failure_);
  auto it = entries_.find(entry);
  if (it == entries_.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

Result<std::optional<std::string>> MemoryCredentialStore::read_if_unlocked(std::string_view entry) {
  {
    // The inner scope releases the mutex before read() takes it again; std::mutex is not
    // recursive, so holding it across the call would deadlock.
    std::lock_guard lock(mutex_);
    if (locked_) return fail("The collection is locked.");
  }
  return read(entry);
}

void MemoryCredentialStore::set_locked(bool locked) {
  std::lock_guard lock(mutex_);
  locked_ = locked;
}

Status MemoryCredentialStore::write(std::string_view entry, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (failure_) return fail(*failure_);
  entries_.insert_or_assign(std::string(entry), std::string(text));
  return {};
}

Status MemoryCredentialStore::remove(std::string_view entry) {
  std::lock_guard lock(mutex_);
  if (failure_) return fail(*failure_);
  auto it = entries_.find(entry);
  if (it == entries_.end()) return fail("Credential entry not found");
  entries_.erase(it);
  return {};
}

void MemoryCredentialStore::fail_with(std::optional<std::string> error_text) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error_text);
}

bool has_ads_token(CredentialStore& store) {
  auto token = store.read_if_unlocked(credential_entry::twitch_ads_access_token);
  // The order matters: the result is dereferenced only after ok(), and the text only after
  // has_value().
  return token.ok() && token->has_value() && !(*token)->empty();
}

void clear_stored_tokens(CredentialStore& store) {
  // Each result is dropped so that one missing token does not keep the later ones stored.
  for (std::string_view entry :
       {credential_entry::twitch_access_token, credential_entry::twitch_refresh_token,
        credential_entry::twitch_ads_access_token, credential_entry::twitch_ads_refresh_token})
    (void)store.remove(entry);
}

}  // namespace quorvane
