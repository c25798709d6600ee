// The credential store on a real Secret Service. scripts/test-session.sh gives the tests a private D-Bus
// session with an unlocked keyring; outside it the suite is skipped when no Secret Service answers.

#include "platform/secret_store.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <cstdlib>

#include "auth/token_upkeep.hpp"

namespace quorvane {
namespace {

namespace entry = credential_entry;

class SecretStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test keeps to a service of its own, so tests running side by side never share an item.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    service_ = "QuorvaneTest-" + std::to_string(::getpid()) + "-" + info->name();
    store_ = std::make_unique<SecretServiceCredentialStore>(service_);
    auto probe = store_->read("probe");
    if (probe.ok()) return;
    const char* in_session = std::getenv("QUORVANE_IN_TEST_SESSION");
    if (in_session != nullptr && std::string(in_session) == "1") {
      FAIL() << "The test session's Secret Service does not answer: " << probe.error();
    }
    GTEST_SKIP() << "No Secret Service is reachable (" << probe.error()
                 << "); run the tests through scripts/test-session.sh to include this suite.";
  }

  void TearDown() override {
    if (!store_) return;
    for (std::string_view e :
         {entry::twitch_access_token, entry::twitch_refresh_token, entry::twitch_ads_access_token,
          entry::twitch_ads_refresh_token, std::string_view("x")})
      (void)store_->remove(e);
  }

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
  ASSERT_TRUE(store_->write("x", "second \xC3\xA9").ok());
  EXPECT_EQ(read("x"), "second \xC3\xA9");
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
  EXPECT_TRUE(other.remove(entry::twitch_access_token).ok());
  EXPECT_EQ(read(entry::twitch_access_token), "mine");
}

TEST_F(SecretStoreTest, TokenUpkeepWorksOnTheRealStore) {
  ASSERT_TRUE(store_bot_tokens(*store_, {"acc", "ref"}).ok());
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
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>(kSecretServiceAttribute), service_.data());
  GList* items = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(attributes);
  ASSERT_EQ(error, nullptr) << error->message;
  ASSERT_EQ(g_list_length(items), 1u);
  auto* item = static_cast<SecretItem*>(items->data);
  gchar* label = secret_item_get_label(item);
  EXPECT_EQ(std::string(label), service_ + " (twitch_access_token)");
  g_free(label);
  gchar* schema = secret_item_get_schema_name(item);
  EXPECT_EQ(std::string(schema), kSecretSchemaName);
  g_free(schema);
  g_list_free_full(items, g_object_unref);
}

}  // namespace
}  // namespace quorvane
