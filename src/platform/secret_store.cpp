/*
 * Stores each credential as a Secret Service item, using the same schema and the same service and
 * entry attributes for every call, so that what write stores the other methods can find. Blocking
 * calls that may prompt take the mutex; read_if_unlocked goes round it and searches without
 * unlocking. libsecret reports failures through a GError, which take_error turns into a Status or
 * Result error and frees.
 */
#include "platform/secret_store.hpp"

#include <libsecret/secret.h>

namespace quorvane {

namespace {

// Static because libsecret gets a pointer to it on each call. With SECRET_SCHEMA_NONE the schema
// name is matched too, so changing it or an attribute name would leave stored items unfound. The
// null-named attribute ends the list.
const SecretSchema* schema() {
  static const SecretSchema s = {kSecretSchemaName,
                                 SECRET_SCHEMA_NONE,
                                 {{kSecretServiceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {kSecretEntryAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

// Takes the error's message and frees it.
Error take_error(GError* error, const char* fallback) {
  // The message belongs to the GError, so it is copied before the error is freed. The fallback
  // covers a failure that came without an error object.
  std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
  if (error != nullptr) g_error_free(error);
  return fail(std::move(text));
}

}  // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(std::string service)
    : service_(std::move(service)) {}

Result<std::optional<std::string>> SecretServiceCredentialStore::read(std::string_view entry) {
  // A string_view need not end in a NUL, which the C calls below rely on, hence the copy.
  const std::string name(entry);
  std::lock_guard lock(mutex_);
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, kSecretServiceAttribute,
                                              service_.c_str(), kSecretEntryAttribute, name.c_str(), nullptr);
  if (error != nullptr) return take_error(error, "The Secret Service could not be read.");
  // Null without an error means no item matched: a normal empty answer, not a failure.
  if (secret == nullptr) return std::optional<std::string>();
  std::string text(secret);
  // The returned buffer is owned here; secret_password_free also wipes it before releasing it.
  secret_password_free(secret);
  return std::optional<std::string>(std::move(text));
}

Result<std::optional<std::string>> SecretServiceCredentialStore::read_if_unlocked(std::string_view entry) {
  const std::string name(entry);
  // No lock: this must answer while a prompting call of another thread waits on the user, and each libsecret
  // call runs its own main context, so the two do not meet.
  GHashTable* attributes = secret_attributes_build(schema(), kSecretServiceAttribute, service_.c_str(),
                                                   kSecretEntryAttribute, name.c_str(), nullptr);
  GError* error = nullptr;
  // Without SECRET_SEARCH_UNLOCK the search never prompts: locked items come back without their secret.
  GList* items =
      secret_service_search_sync(nullptr, schema(), attributes, SECRET_SEARCH_LOAD_SECRETS, nullptr, &error);
  g_hash_table_unref(attributes);
  if (error != nullptr) return take_error(error, "The Secret Service could not be read.");
  // Starts as "no entry", which stands when the search finds nothing.
  Result<std::optional<std::string>> answer = std::optional<std::string>();
  if (items != nullptr) {
    auto* item = static_cast<SecretItem*>(items->data);
    // Without SECRET_SEARCH_ALL the search yields at most one item, so only the head is looked at.
    // An unlocked item whose secret did not load also gives null and is reported as locked.
    SecretValue* value = secret_item_get_locked(item) ? nullptr : secret_item_get_secret(item);
    if (value == nullptr) {
      answer = fail("The entry is locked in the Secret Service.");
    } else {
      gsize length = 0;
      const gchar* bytes = secret_value_get(value, &length);
      answer = std::optional<std::string>(std::string(bytes, length));
      // secret_item_get_secret handed over a reference; `bytes` points into the value, so this
      // comes after the copy.
      secret_value_unref(value);
    }
  }
  // Frees the list and drops its reference to each item; a null list is fine.
  g_list_free_full(items, g_object_unref);
  return answer;
}

Status SecretServiceCredentialStore::write(std::string_view entry, std::string_view text) {
  const std::string name(entry);
  const std::string secret(text);
  const std::string label = service_ + " (" + name + ")";
  std::lock_guard lock(mutex_);
  GError* error = nullptr;
  // An item that already has these attributes is replaced, so writing an entry twice leaves one
  // item.
  gboolean stored = secret_password_store_sync(
      schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
      kSecretServiceAttribute, service_.c_str(), kSecretEntryAttribute, name.c_str(), nullptr);
  if (!stored || error != nullptr) return take_error(error, "The Secret Service refused to store the entry.");
  return {};
}

Status SecretServiceCredentialStore::remove(std::string_view entry) {
  const std::string name(entry);
  std::lock_guard lock(mutex_);
  GError* error = nullptr;
  gboolean removed =
      secret_password_clear_sync(schema(), nullptr, &error, kSecretServiceAttribute, service_.c_str(),
                                 kSecretEntryAttribute, name.c_str(), nullptr);
  if (error != nullptr) return take_error(error, "The Secret Service could not delete the entry.");
  // Clearing nothing returns false without setting an error; it is made a failure here because the
  // interface treats removing a missing entry as one.
  if (!removed) return fail("No matching entry found in secure storage");
  return {};
}

}  // namespace quorvane
