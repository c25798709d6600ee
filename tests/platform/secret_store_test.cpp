// The credential store on a real Secret Service. scripts/test-session.sh gives the tests a private D-Bus
// session with an unlocked keyring; outside it the suite is skipped when no Secret Service answers.

#include "platform/secret_store.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "auth/token_upkeep.hpp"

namespace quorvane {
namespace {

namespace entry = credential_entry;

// Gives each test a store under a service name of its own. The tests are skipped when no Secret
// Service answers, but fail instead inside the prepared test session.
class SecretStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test keeps to a service of its own, so tests running side by side never share an item.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    service_ = "QuorvaneTest-" + std::to_string(::getpid()) + "-" + info->name();
    store_ = std::make_unique<SecretServiceCredentialStore>(service_);
    // The entry need not exist: a service that answers gives a successful read without a value, so
    // an error here means that the service could not be used.
    auto probe = store_->read("probe");
    if (probe.ok()) return;
    const char* in_session = std::getenv("QUORVANE_IN_TEST_SESSION");
    // In the prepared session a skip would hide a broken setup, so it counts as a failure there.
    if (in_session != nullptr && std::string(in_session) == "1") {
      FAIL() << "The test session's Secret Service does not answer: " << probe.error();
    }
    GTEST_SKIP() << "No Secret Service is reachable (" << probe.error()
                 << "); run the tests through scripts/test-session.sh to include this suite.";
  }

  // Items in a keyring outlive the process, so the entries these tests write under service_ are
  // removed here. A test that writes another entry has to add it to the list. The results are
  // ignored because most entries will not exist.
  void TearDown() override {
    if (!store_) return;
    for (std::string_view e :
         {entry::twitch_access_token, entry::twitch_refresh_token, entry::twitch_ads_access_token,
          entry::twitch_ads_refresh_token, std::string_view("x")})
      (void)store_->remove(e);
  }

  // A failed read returns a marker text instead of none, so that a test expecting an absent entry
  // cannot pass on an error.
  std::optional<std::string> read(std::string_view e) {
    auto value = store_->read(e);
    EXPECT_TRUE(value.ok()) << value.error();
    return value.ok() ? *value : std::optional<std::string>("(read failed)");
  }

  std::string service_;
  std::unique_ptr<SecretServiceCredentialStore> store_;
};

TEST_F(SecretStoreTest, WritesReadsAndRemovesAnEntry) {
  EXPECT_EQ(read("x"), std::nullopt);
  ASSERT_TRUE(store_->write("x", "first").ok());
  // A second write replaces the first. The two escaped bytes are one accented letter in UTF-8 and
  // must come back unchanged.
  ASSERT_TRUE(store_->write("x", "second \xC3\xA9").ok());
  EXPECT_EQ(read("x"), "second \xC3\xA9");
  // An empty text is a stored value, distinct from no entry at all.
  ASSERT_TRUE(store_->write("x", "").ok());
  EXPECT_EQ(read("x"), "");
  EXPECT_TRUE(store_->remove("x").ok());
  EXPECT_EQ(read("x"), std::nullopt);
  Status again = store_->remove("x");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "No matching entry found in secure storage");
}

TEST_F(SecretStoreTest, EntriesAreKeptApartByServiceAndName) {
  SecretServiceCredentialStore other(service_ + "-other");
  ASSERT_TRUE(store_->write(entry::twitch_access_token, "mine").ok());
  ASSERT_TRUE(store_->write(entry::twitch_refresh_token, "mine-r").ok());
  ASSERT_TRUE(other.write(entry::twitch_access_token, "theirs").ok());
  EXPECT_EQ(read(entry::twitch_access_token), "mine");
  EXPECT_EQ(read(entry::twitch_refresh_token), "mine-r");
  EXPECT_EQ(*other.read(entry::twitch_access_token), "theirs");
  // TearDown covers service_ alone, so the other service's item is removed here. This also shows
  // that removal leaves the entry of the same name under service_ in place.
  EXPECT_TRUE(other.remove(entry::twitch_access_token).ok());
  EXPECT_EQ(read(entry::twitch_access_token), "mine");
}

TEST_F(SecretStoreTest, TokenUpkeepWorksOnTheRealStore) {
  ASSERT_TRUE(store_bot_tokens(*store_, {"acc", "ref"}).ok());
  // Without a refresh token nothing is written for it, as the read below shows.
  ASSERT_TRUE(store_ads_tokens(*store_, {"ads", std::nullopt}).ok());
  EXPECT_TRUE(has_ads_token(*store_));
  EXPECT_EQ(read(entry::twitch_ads_refresh_token), std::nullopt);
  clear_stored_tokens(*store_);
  for (std::string_view e :
       {entry::twitch_access_token, entry::twitch_refresh_token, entry::twitch_ads_access_token})
    EXPECT_EQ(read(e), std::nullopt) << e;
  EXPECT_FALSE(has_ads_token(*store_));
  clear_stored_tokens(*store_);  // nothing left: still quiet
}

// What a keyring browser shows of an item: its label and attributes, never the token.
TEST_F(SecretStoreTest, ItemsAreLabelledWithoutTheSecret) {
  ASSERT_TRUE(store_->write(entry::twitch_access_token, "sentinel-secret-value").ok());
  GError* error = nullptr;
  // Created without free functions, so the table merely borrows the key and the text of service_,
  // and both must outlive the search.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>(kSecretServiceAttribute), service_.data());
  // SECRET_SEARCH_ALL asks for all matches; without it at most one would come back and the count
  // below would prove little. No flag asks for unlocking or for loading the secrets.
  GList* items = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(attributes);
  ASSERT_EQ(error, nullptr) << error->message;
  ASSERT_EQ(g_list_length(items), 1u);
  auto* item = static_cast<SecretItem*>(items->data);
  gchar* label = secret_item_get_label(item);
  EXPECT_EQ(std::string(label), service_ + " (twitch_access_token)");
  // The label and the schema name are copies owned by the caller.
  g_free(label);
  gchar* schema = secret_item_get_schema_name(item);
  EXPECT_EQ(std::string(schema), kSecretSchemaName);
  g_free(schema);
  // Frees the list and drops the reference held on each item.
  g_list_free_full(items, g_object_unref);
}

// A collection of its own in the test session's keyring, made and unlocked without a prompt through
// GNOME Keyring's internal interface (as its own tests do), then locked. Unlocking it again would ask the
// user, and in the test session nobody answers.
class LockedCollection {
 public:
  // A constructor cannot report failure by a return value, so each early return leaves path_ empty
  // and the message in error_; made() tells the two outcomes apart.
  LockedCollection() {
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!check(error)) return;
    // The "plain" algorithm passes secrets over the bus unencrypted and needs no key exchange, so
    // its input is an empty string.
    GVariant* opened = call("org.freedesktop.Secret.Service", "OpenSession",
                            g_variant_new("(sv)", "plain", g_variant_new_string("")));
    if (opened == nullptr) return;
    const gchar* session = nullptr;
    GVariant* ignored = nullptr;
    // "v" hands over a new reference, which is released below. "&o" merely points into opened, so
    // opened must stay alive until the session path has been copied into master.
    g_variant_get(opened, "(v&o)", &ignored, &session);
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                          g_variant_new_string("Quorvane locked test"));
    static const char password[] = "pw";
    GVariant* master = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, sizeof password - 1, 1), "text/plain");
    GVariant* created =
        call("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "CreateWithMasterPassword",
             g_variant_new("(@a{sv}@(oayays))", g_variant_builder_end(&properties), master));
    // Both are released before the check on created, so that the failure path does not leak them.
    g_variant_unref(ignored);
    g_variant_unref(opened);
    if (created == nullptr) return;
    const gchar* path = nullptr;
    g_variant_get(created, "(&o)", &path);
    path_ = path;
    g_variant_unref(created);
  }

  ~LockedCollection() {
    if (!path_.empty()) {
      // Deleting the collection also removes the item stored in it. Errors are ignored, as a
      // destructor has nobody to report them to.
      GVariant* deleted = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.secrets", path_.c_str(), "org.freedesktop.Secret.Collection", "Delete",
          nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (deleted != nullptr) g_variant_unref(deleted);
    }
    if (bus_ != nullptr) g_object_unref(bus_);
  }

  // Stores `text` under the program's schema in this collection.
  bool store(const std::string& service, std::string_view entry, const std::string& text) {
    // Uses the program's own schema name and attribute names, because the store finds its items by
    // these. The entry with a null name ends the attribute list.
    static const SecretSchema schema = {kSecretSchemaName,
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
    // A string_view need not end in a zero byte, which the C interface requires.
    const std::string name(entry);
    GError* error = nullptr;
    // The trailing attributes are name and value pairs, and the final nullptr ends them.
    gboolean stored = secret_password_store_sync(&schema, path_.c_str(), "locked test item", text.c_str(),
                                                 nullptr, &error, kSecretServiceAttribute, service.c_str(),
                                                 kSecretEntryAttribute, name.c_str(), nullptr);
    // check comes first so that an error is recorded and freed in any case.
    return check(error) && stored;
  }

  bool lock() {
    GVariant* locked = call("org.freedesktop.Secret.Service", "Lock",
                            g_variant_new("(@ao)", g_variant_new_objv(std::array{path_.c_str()}.data(), 1)));
    if (locked == nullptr) return false;
    g_variant_unref(locked);
    return true;
  }

  bool made() const { return !path_.empty(); }
  const std::string& error() const { return error_; }

 private:
  // Calls a method on the service's root object and waits up to five seconds. The call takes over
  // args when they are freshly built, and a reply that is not null belongs to the caller. On
  // failure the text is left in error_.
  GVariant* call(const char* interface, const char* method, GVariant* args) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, "org.freedesktop.secrets", "/org/freedesktop/secrets", interface,
                                    method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    return check(error) ? reply : nullptr;
  }
  // Takes ownership of the error: the message is copied before the error is freed, so callers must
  // not touch it afterwards.
  bool check(GError* error) {
    if (error == nullptr) return true;
    error_ = error->message;
    g_error_free(error);
    return false;
  }

  GDBusConnection* bus_ = nullptr;
  std::string path_;
  std::string error_;
};

// The settings form asks for the ads token on every load: with the keyring locked it must answer "no" at
// once instead of waiting on an unlock prompt that may never show.
TEST_F(SecretStoreTest, ALockedEntryReadsAsNoAdsTokenWithoutAPrompt) {
  LockedCollection collection;
  // Declared before anything is stored, so its destructor deletes the collection together with the
  // item when the test ends.
  ASSERT_TRUE(collection.made()) << collection.error();
  // A service of its own, so that TearDown's removals never reach the locked item.
  const std::string service = service_ + "-locked";
  ASSERT_TRUE(collection.store(service, entry::twitch_ads_access_token, "ads")) << collection.error();
  SecretServiceCredentialStore store(service);
  // Shows that the item can be found while unlocked, so the later "no" comes from the lock and not
  // from a wrong attribute.
  EXPECT_TRUE(has_ads_token(store));  // still unlocked
  ASSERT_TRUE(collection.lock()) << collection.error();

  // On a thread of its own: a lookup that prompts would never come back.
  std::promise<std::pair<bool, bool>> answer;
  std::future<std::pair<bool, bool>> answered = answer.get_future();
  // Detached because joining a thread stuck on a prompt would hang the test as well. The promise
  // is moved into the lambda, which has to be mutable for set_value to be called on it.
  std::thread([&store, answer = std::move(answer)]() mutable {
    // Both ways of asking run on the thread, so a prompt from either one would keep the answer
    // from arriving.
    bool readable = store.read_if_unlocked(entry::twitch_ads_access_token).ok();
    answer.set_value({readable, has_ads_token(store)});
  }).detach();
  // Waiting with a limit turns an endless prompt into an ordinary failure after ten seconds.
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the lookup waits on an unlock prompt";
  auto [readable, has_token] = answered.get();
  // A locked entry is an error for read_if_unlocked, and has_ads_token turns that error into "no
  // token".
  EXPECT_FALSE(readable);
  EXPECT_FALSE(has_token);
}

}  // namespace
}  // namespace quorvane
