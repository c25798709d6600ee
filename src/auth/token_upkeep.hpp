#pragma once
// The stored Twitch tokens and their upkeep: storing the pairs that logins and renewals bring, handing the
// chat bot a token Twitch accepts, and signing out.
//
// Only the credential store ever holds a token. Sign-outs (logout, reset) go through revoke_stored_tokens,
// which raises the token guard's generation: a login or renewal that finishes afterwards stores nothing.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>

#include "auth/token_guard.hpp"
#include "auth/twitch_records.hpp"
#include "platform/credential_store.hpp"
#include "util/result.hpp"

namespace quorvane {

struct AppState;

inline constexpr const char* kNotLoggedIn = "Not logged in. Connect your Twitch account first.";
inline constexpr const char* kSessionExpired = "Session expired. Please connect Twitch again.";
inline constexpr const char* kSignedOutDuringLogin =
    "Signed out while the Twitch login was waiting. Please start it again.";

// Writes the access token, then the refresh token when Twitch sent one (else the stored one stays). The
// store's text on failure; a failed refresh write leaves the new access token stored.
Status store_bot_tokens(CredentialStore& store, const TokenResponse& tokens);
Status store_ads_tokens(CredentialStore& store, const TokenResponse& tokens);

// The application's credential store; without one, a store that refuses everything.
CredentialStore& credential_store(AppState& state);

// The token guard's generation, noted by a login or renewal before it waits on Twitch.
std::uint64_t token_generation(AppState& state);

// store_bot_tokens / store_ads_tokens for a login, unless a sign-out came after `generation` was noted
// (then kSignedOutDuringLogin and nothing stored).
Status store_login_tokens(AppState& state, TokenAccount account, std::uint64_t generation,
                          const TokenResponse& tokens);

// Renews `account`'s token that Twitch no longer accepts (`stale_token`, read after `generation` was noted),
// one renewal per account at a time: reads the refresh token (kSessionExpired when missing or unreadable),
// asks Twitch for a new pair and stores it. When the stored token was replaced meanwhile (by another renewal
// or a new login) that one is answered instead; after a sign-out nothing is stored and kNotLoggedIn answered.
boost::asio::awaitable<Result<std::string>> renew_access_token(AppState& state, TokenAccount account,
                                                               std::string client_id, std::string stale_token,
                                                               std::uint64_t generation);

// The bot's access token, validated with Twitch and renewed when Twitch refuses it: kNotLoggedIn when none is
// stored or it cannot be read, kSessionExpired when a renewal is needed and no refresh token is stored, the
// refresh's or the store's text when those fail.
boost::asio::awaitable<Result<std::string>> get_bot_access_token(AppState& state, std::string client_id);

// Deletes the four token entries and raises the generation, under the token guard's write lock. Never fails.
void revoke_stored_tokens(AppState& state);

// The logout command: revokes the tokens, clears connected and connecting, and fires and drops the bot
// session's stop signal. Emits nothing; never fails.
void logout(AppState& state);

}  // namespace quorvane
