#pragma once
// The credential store on the freedesktop Secret Service (GNOME Keyring, KWallet, ...) through libsecret.
// Each entry is one item of the default collection, found by two attributes: the service name and the entry
// name. The item's label names both and never the secret. Errors are the Secret Service's own texts.

#include <mutex>
#include <string>

#include "platform/credential_store.hpp"

namespace quorvane {

class SecretServiceCredentialStore final : public CredentialStore {
 public:
  // `service` is the program's service name; tests give their own so that they touch no real entry.
  explicit SecretServiceCredentialStore(std::string service = std::string(kCredentialService));

  Result<std::optional<std::string>> read(std::string_view entry) override;
  Result<std::optional<std::string>> read_if_unlocked(std::string_view entry) override;
  Status write(std::string_view entry, std::string_view text) override;
  Status remove(std::string_view entry) override;

 private:
  std::string service_;
  // libsecret's blocking calls each spin a private main loop; one at a time keeps them from interleaving.
  // read_if_unlocked does not take it (see there).
  std::mutex mutex_;
};

// The schema's name and attribute names, for tools that look the items up.
inline constexpr const char* kSecretSchemaName = "app.quorvane.Credential";
inline constexpr const char* kSecretServiceAttribute = "service";
inline constexpr const char* kSecretEntryAttribute = "entry";

}  // namespace quorvane
