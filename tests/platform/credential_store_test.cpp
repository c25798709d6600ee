/*
 * Pins down the in-memory credential store and has_ads_token, which is built on it. Both tests
 * write entries, optionally switch the store to failing with fail_with, and look at the results.
 */
#include "platform/credential_store.hpp"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(MemoryCredentialStore, ReadsWritesAndRemoves) {
  MemoryCredentialStore store;
  // An absent entry is a successful read that holds no value, not an error.
  EXPECT_EQ(*store.read(credential_entry::twitch_access_token), std::nullopt);
  ASSERT_TRUE(store.write(credential_entry::twitch_access_token, "a").ok());
  ASSERT_TRUE(store.write(credential_entry::twitch_access_token, "b").ok());
  EXPECT_EQ(*store.read(credential_entry::twitch_access_token), "b");
  EXPECT_TRUE(store.remove(credential_entry::twitch_access_token).ok());
  // Removing an entry that is no longer there is reported as a failure.
  EXPECT_FALSE(store.remove(credential_entry::twitch_access_token).ok());

  // From here on the calls fail with the given text.
  store.fail_with("locked");
  auto read = store.read(credential_entry::twitch_access_token);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "locked");
  EXPECT_FALSE(store.write(credential_entry::twitch_access_token, "c").ok());
}

TEST(HasAdsToken, TrueOnlyForAStoredNonEmptyToken) {
  struct Case {
    std::optional<std::string> stored;
    bool failing;
    bool expected;
  };
  // The last row stores a good token and then makes the store fail: an unreadable token counts as
  // none.
  const Case cases[] = {
      {std::nullopt, false, false},
      {"", false, false},
      {"tok", false, true},
      {"tok", true, false},
  };
  for (const Case& c : cases) {
    MemoryCredentialStore store;
    if (c.stored) {
      ASSERT_TRUE(store.write(credential_entry::twitch_ads_access_token, *c.stored).ok());
    }
    if (c.failing) store.fail_with("no store");
    EXPECT_EQ(has_ads_token(store), c.expected) << c.stored.value_or("(none)") << " failing " << c.failing;
  }
  // The bot's token must not be taken for the ads token.
  MemoryCredentialStore bot_only;
  ASSERT_TRUE(bot_only.write(credential_entry::twitch_access_token, "tok").ok());
  EXPECT_FALSE(has_ads_token(bot_only));
}

}  // namespace
}  // namespace quorvane
