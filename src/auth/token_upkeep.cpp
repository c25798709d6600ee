/*
 * Moves Twitch tokens in and out of the credential store while the token guard settles races.
 * Logins and renewals carry a generation noted earlier and write inside write_if_current, so a
 * sign-out in between cancels the write. get_bot_access_token reads the stored token, checks it
 * with Twitch and otherwise goes through renew_once to renew_access_token, which waits on Twitch
 * without the guard's write lock and therefore looks at the stored token again before replacing
 * it.
 */
#include "auth/token_upkeep.hpp"

#include "app/app_state.hpp"
#include "auth/twitch_calls.hpp"

namespace quorvane {

namespace asio = boost::asio;

namespace {

struct Entries {
  std::string_view access;
  std::string_view refresh;
};

Entries entries_of(TokenAccount account) {
  // Any account other than bot gets the ads entries, so a new TokenAccount value would need its
  // own case here.
  if (account == TokenAccount::bot)
    return {credential_entry::twitch_access_token, credential_entry::twitch_refresh_token};
  return {credential_entry::twitch_ads_access_token, credential_entry::twitch_ads_refresh_token};
}

Status store_pair(CredentialStore& store, Entries entries, const TokenResponse& tokens) {
  if (Status s = store.write(entries.access, tokens.access_token); !s.ok()) return s;
  if (!tokens.refresh_token) return {};
  return store.write(entries.refresh, *tokens.refresh_token);
}

Status store_for(CredentialStore& store, TokenAccount account, const TokenResponse& tokens) {
  return store_pair(store, entries_of(account), tokens);
}

// A stored token that reads without failure and is not empty.
std::optional<std::string> stored_token(CredentialStore& store, std::string_view entry) {
  auto read = store.read(entry);
  if (!read.ok() || !read->has_value() || (*read)->empty()) return std::nullopt;
  return std::move(*read).value();
}

// Lets callers hold a plain reference and meet a missing store as an ordinary failed read or
// write: get_bot_access_token, for one, then answers kNotLoggedIn.
class NoCredentialStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> read(std::string_view) override { return fail(kText); }
  Status write(std::string_view, std::string_view) override { return fail(kText); }
  Status remove(std::string_view) override { return fail(kText); }

 private:
  static constexpr const char* kText = "No credential store is available.";
};

}  // namespace

Status store_bot_tokens(CredentialStore& store, const TokenResponse& tokens) {
  return store_for(store, TokenAccount::bot, tokens);
}

Status store_ads_tokens(CredentialStore& store, const TokenResponse& tokens) {
  return store_for(store, TokenAccount::ads, tokens);
}

CredentialStore& credential_store(AppState& state) {
  static NoCredentialStore none;
  return state.services.credentials ? *state.services.credentials : none;
}

std::uint64_t token_generation(AppState& state) {
  return state.token_guard.generation();
}

Status store_login_tokens(AppState& state, TokenAccount account, std::uint64_t generation,
                          const TokenResponse& tokens) {
  // This failure stays when write_if_current does not run the lambda, so its return value is not
  // needed: with generation 3 noted and 4 current after a sign-out, nothing is written and this
  // text is answered.
  Status stored = fail(kSignedOutDuringLogin);
  state.token_guard.write_if_current(generation,
                                     [&] { stored = store_for(credential_store(state), account, tokens); });
  return stored;
}

asio::awaitable<Result<std::string>> renew_access_token(AppState& state, TokenAccount account,
                                                        std::string client_id, std::string stale_token,
                                                        std::uint64_t generation) {
  CredentialStore& store = credential_store(state);
  const Entries entries = entries_of(account);
  // A renewal that finished just before this one started already replaced the token: no second refresh.
  if (auto current = stored_token(store, entries.access); current && *current != stale_token)
    co_return std::move(*current);

  auto refresh_token = store.read(entries.refresh);
  if (!refresh_token.ok() || !refresh_token->has_value()) co_return fail(kSessionExpired);

  auto renewed = co_await refresh_access_token(state.services, std::move(client_id), **refresh_token);
  if (!renewed.ok()) co_return std::move(renewed).take_error();

  // The stored pair is replaced only while it is still the one renewed: a sign-out or a new login in the
  // meantime wins over this renewal.
  Result<std::string> answer = fail(kNotLoggedIn);
  state.token_guard.write_if_current(generation, [&] {
    auto current = store.read(entries.access);
    // An empty optional also differs from stale_token. With "A" stale and "B" renewed, a stored
    // "C" is answered and "B" dropped; an entry that is gone or empty leaves kNotLoggedIn.
    if (current.ok() && *current != stale_token) {
      if (current->has_value() && !(*current)->empty()) answer = std::move(**current);
      return;
    }
    Status stored = store_pair(store, entries, *renewed);
    answer = stored.ok() ? Result<std::string>(renewed->access_token)
                         : Result<std::string>(std::move(stored).take_error());
  });
  co_return answer;
}

asio::awaitable<Result<std::string>> get_bot_access_token(AppState& state, std::string client_id) {
  // Noted before the token is read: the other way round, a sign-out between the two steps would
  // pass the generation check.
  const std::uint64_t generation = token_generation(state);
  auto access = credential_store(state).read(credential_entry::twitch_access_token);
  if (!access.ok() || !access->has_value()) co_return fail(kNotLoggedIn);
  std::string token = std::move(**access);

  if (co_await ensure_token_valid(state.services, token)) co_return token;

  // The lambda can refer to this coroutine's locals because they live until renew_once has
  // answered. When another caller's renewal is already under way, this lambda is not run and that
  // renewal's answer comes back.
  co_return co_await state.token_guard.renew_once(TokenAccount::bot, [&]() {
    return renew_access_token(state, TokenAccount::bot, client_id, token, generation);
  });
}

void revoke_stored_tokens(AppState& state) {
  state.token_guard.sign_out([&] { clear_stored_tokens(credential_store(state)); });
}

void logout(AppState& state) {
  revoke_stored_tokens(state);
  {
    std::lock_guard lock(state.status_mutex);
    state.bot_status.connected = false;
    state.bot_status.connecting = false;
  }
  std::optional<StopFlag> stop;
  {
    std::lock_guard lock(state.bot_stop_mutex);
    // Taking the flag out under the lock lets it be raised after the lock is released, so code
    // woken by it can take bot_stop_mutex. It also leaves the slot empty for the next session.
    stop.swap(state.bot_stop);
  }
  if (stop) stop->raise();
}

}  // namespace quorvane
