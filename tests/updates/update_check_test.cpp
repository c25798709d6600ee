/*
 * Runs the update check against an in-process fake HTTP server and a database in a scratch
 * directory, then compares the answer as JSON text and the failure as error text. The fixture
 * opens the database. A test sets up the manifest reply and the stored dismissed version, calls
 * the check and looks at the result or at what the server received. Server and database last for a
 * whole test, so a loop over cases has to set both again before each check. The clock is a
 * constant, which makes the stamped request address predictable.
 */
#include "updates/update_check.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/version.hpp"
#include "db/db_fixture.hpp"
#include "db/settings_store.hpp"
#include "fakes/fake_http_server.hpp"
#include "updates/update_check_async.hpp"

namespace quorvane {
namespace {

using testing::FakeHttpServer;
using testing::FakeReply;

// Expected as the download address whenever the manifest gives none or a blank one. The `.invalid`
// domain is reserved and never resolves.
constexpr const char* kDownloads = "https://downloads.invalid/Quorvane/downloads.html";
// The milliseconds reappear as `t=1700000000123` in the request target, so the two must change
// together.
const SystemTime kNow{std::chrono::milliseconds(1700000000123)};

class UpdateCheckTest : public ::testing::Test {
 protected:
  // A fatal failure here makes the test framework skip the test body, so tests may dereference
  // `db_` without a check.
  void SetUp() override {
    auto conn = open_database(dir_.path() / "quorvane.db");
    ASSERT_TRUE(conn.ok()) << conn.error();
    db_ = std::make_unique<Database>(std::move(conn).value());
  }

  UpdateEndpoints endpoints() const { return {server_.url("/Quorvane/version.json"), kDownloads}; }
  Result<UpdateInfo> check() { return check_for_update(*db_, client_, endpoints(), kNow); }
  // `nullopt` empties the whole settings table, not just this key. A fatal assertion leaves only
  // this helper: the calling test carries on with the failure recorded.
  void set_dismissed(std::optional<std::string> version) {
    if (version) {
      ASSERT_TRUE(set_setting(db_->conn, settings_key::update_dismissed_version, *version).ok());
    } else {
      ASSERT_TRUE(db_->conn.exec("DELETE FROM settings").ok());
    }
  }
  // A failed read turns into a text that equals no expected value, so it can't pass for "nothing
  // stored" and the reason shows up in the failure output.
  std::optional<std::string> dismissed() {
    auto stored = get_setting(db_->conn, settings_key::update_dismissed_version);
    return stored.ok() ? *stored : std::optional<std::string>("read failed: " + stored.error());
  }

  // Members are destroyed in reverse order: the client goes before the server, and the database is
  // closed before the directory object that holds its file.
  testing::ScratchDir dir_;
  std::unique_ptr<Database> db_;
  FakeHttpServer server_;
  CurlHttpClient client_;
};

// The cases below are older, equal or newer relative to this number and repeat it in their
// expected replies, so a version bump means going through them too.
TEST(AppVersion, IsTheBuildsVersion) {
  EXPECT_EQ(kAppVersion, "0.1.8");
}

TEST(DefaultUpdateEndpoints, AreFixedHttpsAddressesOnOneSite) {
  UpdateEndpoints e = default_update_endpoints();
  EXPECT_EQ(e.manifest_url.rfind("https://", 0), 0u) << e.manifest_url;
  // Cuts the known path off the end by length alone; the next comparison proves that the part cut
  // off really was that path. With an address shorter than the path, the length wraps round,
  // `substr` returns the whole text and that comparison fails.
  std::string site =
      e.manifest_url.substr(0, e.manifest_url.size() - std::string("/Quorvane/version.json").size());
  EXPECT_EQ(e.manifest_url, site + "/Quorvane/version.json");
  EXPECT_EQ(e.downloads_url, site + "/Quorvane/downloads.html");
}

// Each manifest served by the fake, with the stored dismissed version: the whole reply as JSON, the whole
// error text, or the start of an error whose rest is the JSON reader's own wording.
TEST_F(UpdateCheckTest, AnswersEachManifest) {
  enum class Expect { reply, error, error_start };
  struct Case {
    const char* name;
    FakeReply reply;
    std::optional<std::string> dismissed;
    Expect expect;
    std::string want;
  };
  auto json = [](const char* body) { return FakeReply::json(200, body); };
  const std::string dl = kDownloads;
  // Builds the wanted text with the same writer as the actual one, so this table checks field
  // values only. The literal in AwaitableFormGivesTheSameAnswer pins key names and order.
  auto info = [&](const char* latest, bool available, bool dismissed, const std::string& url,
                  std::optional<std::string> notes) {
    return update_info_to_json(UpdateInfo{"0.1.8", latest, available, dismissed, url, std::move(notes)});
  };
  const auto none = std::nullopt;
  const std::string empty = "Update server returned an empty version.";
  const std::string invalid = "Invalid version file: ";

  // A blank address falls back to the default, while a non-blank one is passed on with its spaces.
  // Empty notes become null. The manifest's version loses its leading `v`, but the stored one is
  // merely trimmed, so a stored "v0.2.0" doesn't match "0.2.0". A stored match counts as dismissed
  // only if the version is also newer: 0.1.8 against 0.1.8 gives false. In the duplicate case,
  // column 51 is the closing quote of the second address key.
  const Case cases[] = {
      {"only a version", json(R"({"version":"v0.2.0","extra":1})"), none, Expect::reply,
       info("0.2.0", true, false, dl, none)},
      {"same version with notes", json(R"({"version":"0.1.8","notes":"Bug fixes"})"), none, Expect::reply,
       info("0.1.8", false, false, dl, "Bug fixes")},
      {"older, address untrimmed", json(R"({"version":"0.1.7","downloadUrl":" https://x.invalid/dl "})"),
       none, Expect::reply, info("0.1.7", false, false, " https://x.invalid/dl ", none)},
      {"blank version", json(R"({"version":"   "})"), none, Expect::error, empty},
      {"lone v", json(R"({"version":" v "})"), none, Expect::error, empty},
      {"version as number", json(R"({"version":2})"), none, Expect::error,
       invalid + "invalid type: integer `2`, expected a string at line 1 column 12"},
      {"not JSON", FakeReply::text(200, "<html>"), none, Expect::error_start, invalid},
      {"download_url", json(R"({"version":"0.2.0","download_url":"https://x.invalid/alt"})"), none,
       Expect::reply, info("0.2.0", true, false, "https://x.invalid/alt", none)},
      {"blank address, empty notes", json(R"({"version":"0.2.0","downloadUrl":"  ","notes":""})"), none,
       Expect::reply, info("0.2.0", true, false, dl, none)},
      {"both address keys", json(R"({"version":"0.2.0","downloadUrl":"a","download_url":"b"})"), none,
       Expect::error, invalid + "duplicate field `downloadUrl` at line 1 column 51"},
      {"array form", json(R"(["0.2.0",null,"n"])"), none, Expect::reply, info("0.2.0", true, false, dl, "n")},
      {"dismissed with spaces", json(R"({"version":"0.2.0"})"), " 0.2.0 ", Expect::reply,
       info("0.2.0", true, true, dl, none)},
      {"dismissed an older latest", json(R"({"version":"0.2.1"})"), " 0.2.0 ", Expect::reply,
       info("0.2.1", true, false, dl, none)},
      {"dismissed but not newer", json(R"({"version":"0.1.8"})"), "0.1.8", Expect::reply,
       info("0.1.8", false, false, dl, none)},
      {"stored text is only trimmed", json(R"({"version":"0.2.0"})"), "v0.2.0", Expect::reply,
       info("0.2.0", true, false, dl, none)},
      {"204 without body", FakeReply::empty(204), none, Expect::error_start, invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Registering the same path again has to replace the previous case's reply.
    server_.on("GET", "/Quorvane/version.json", c.reply);
    set_dismissed(c.dismissed);
    auto got = check();
    if (c.expect == Expect::reply) {
      ASSERT_TRUE(got.ok()) << got.error();
      EXPECT_EQ(update_info_to_json(*got), c.want);
      continue;
    }
    // The streamed message is evaluated only when the assertion fails, that is when `got` does
    // hold a value, so the dereference is valid.
    ASSERT_FALSE(got.ok()) << update_info_to_json(*got);
    if (c.expect == Expect::error)
      EXPECT_EQ(got.error(), c.want);
    else
      EXPECT_EQ(got.error().rfind(c.want, 0), 0u) << got.error();
  }
}

// The changing `t` parameter and the two headers both keep caches from answering with an old
// manifest.
TEST_F(UpdateCheckTest, RequestsTheManifestUncachedAndStamped) {
  server_.on("GET", "/Quorvane/version.json", FakeReply::json(200, R"({"version":"0.2.0"})"));
  ASSERT_TRUE(check().ok());
  // Requests are counted from zero, so this is the first one the server saw.
  auto req = server_.wait_for_request(0);
  ASSERT_TRUE(req);
  EXPECT_EQ(req->method, "GET");
  EXPECT_EQ(req->target, "/Quorvane/version.json?t=1700000000123");
  EXPECT_EQ(req->header("Cache-Control"), "no-cache");
  EXPECT_EQ(req->header("Pragma"), "no-cache");
  EXPECT_EQ(req->body, "");
}

// The body is a valid manifest with a much newer version, so the check passes only if the status
// is judged before the body.
TEST_F(UpdateCheckTest, FailureStatusesAreRefusals) {
  // The error text describes the address as requested, with the time stamp, not the bare endpoint.
  const std::string url = endpoints().manifest_url + "?t=1700000000123";
  for (int status : {404, 503}) {
    server_.on("GET", "/Quorvane/version.json", FakeReply::json(status, R"({"version":"9.9.9"})"));
    auto got = check();
    ASSERT_FALSE(got.ok()) << status;
    EXPECT_EQ(got.error(), "Update check failed: " + describe_failure_status(status, url));
  }
}

TEST_F(UpdateCheckTest, UnreachableServerPassesTheTransportErrorOn) {
  UpdateEndpoints closed;
  {
    // The server lives only in this block. Its address was real, but nothing listens there once
    // the block ends, which gives a refused connection.
    FakeHttpServer gone;
    closed = {gone.url("/Quorvane/version.json"), kDownloads};
  }
  auto got = check_for_update(*db_, client_, closed, kNow);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().rfind("Could not check for updates: ", 0), 0u) << got.error();
  EXPECT_NE(got.error().find("Couldn't connect to server"), std::string::npos) << got.error();
}

// Peers that misbehave get the failure table's texts: a failure status is a refusal whatever its body does; a
// body that cannot be read after any other status is an invalid version file; no head is no answer. Each
// check ends within the client's deadline and holds at most the cap of the manifest.
TEST_F(UpdateCheckTest, MisbehavingServersGetTheTextsOfTheFailureTable) {
  using testing::FakeMisbehaviour;
  constexpr std::uint64_t kMiB = 1 << 20;
  const std::string refused;  // "Update check failed: " with the status's own description
  struct Case {
    const char* name;
    FakeReply reply;
    std::string error_start;
  };
  // With 100 bytes announced and 50 sent, 50 remain in the message. The cap of 1048576 bytes is 1
  // MiB, so both the 1 GiB and the endless body exceed it. The trickle sends 4 bytes a second and
  // would need about 250 seconds for its 1000 bytes, so the deadline ends it although data keeps
  // arriving.
  const Case cases[] = {
      {"success body ends early", FakeReply::misbehaving(200, {.announced = 100, .sent = 50}),
       "Invalid version file: transfer closed with 50 bytes remaining to read"},
      {"failure body ends early", FakeReply::misbehaving(503, {.announced = 100, .sent = 50}), refused},
      {"1 GiB manifest", FakeReply::misbehaving(200, {.announced = 1024 * kMiB, .sent = 1024 * kMiB}),
       "Invalid version file: response body larger than 1048576 bytes"},
      {"endless manifest", FakeReply::misbehaving(200, {.announced = std::nullopt, .endless = true}),
       "Invalid version file: response body larger than 1048576 bytes"},
      {"failure with 1 GiB body",
       FakeReply::misbehaving(503, {.announced = 1024 * kMiB, .sent = 1024 * kMiB}), refused},
      {"failure with endless body", FakeReply::misbehaving(503, {.announced = std::nullopt, .endless = true}),
       refused},
      {"trickle",
       FakeReply::misbehaving(
           200, {.announced = 1000, .sent = 1000, .piece = 4, .pause = std::chrono::seconds(1)}),
       "Invalid version file: Operation timed out after"},
      {"silence after the head", FakeReply::misbehaving(200, {.announced = 100, .hold = true}),
       "Invalid version file: Operation timed out after"},
      {"silence before the head", FakeReply::never_answer(),
       "Could not check for updates: Operation timed out"},
  };
  CurlHttpClient::Options options;
  // Short enough to keep the silent and trickling cases quick. The 4 second bound below leaves 2.5
  // seconds for a slow machine.
  options.deadline_limit = std::chrono::milliseconds(1500);
  CurlHttpClient client(options);
  for (const Case& c : cases) {
    // A new server for each case starts its byte count afresh and leaves no unfinished reply
    // behind for the next one.
    FakeHttpServer server;
    server.on("GET", "/Quorvane/version.json", c.reply);
    UpdateEndpoints hostile{server.url("/Quorvane/version.json"), kDownloads};
    // Cases marked `refused` get their text here, because it contains the address of the server
    // just started.
    const std::string error_start =
        !c.error_start.empty() ? c.error_start
                               : "Update check failed: " +
                                     describe_failure_status(503, hostile.manifest_url + "?t=1700000000123");
    auto started = std::chrono::steady_clock::now();

    auto got = check_for_update(*db_, client, hostile, kNow);

    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.error().rfind(error_start, 0), 0u) << c.name << ": " << got.error();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4)) << c.name;
    // The server may push more than the client keeps, since socket buffers take some of it. The
    // bound is therefore well above the 1 MiB cap, yet far below the 1 GiB on offer.
    EXPECT_LT(server.misbehaving_bytes_sent(), 64 * kMiB) << c.name;
  }
}

TEST_F(UpdateCheckTest, UnreadableDismissedSettingEndsTheCheckBeforeAnyRequest) {
  // `X'31'` is a blob holding the single byte for "1". Writing it with plain SQL gets a value into
  // the table that can't be read back as text.
  ASSERT_TRUE(db_->conn.exec("INSERT INTO settings VALUES ('update_dismissed_version', X'31')").ok());
  auto got = check();
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "Invalid column type Blob at index: 0, name: value");
  // The setting is read first, so a broken one costs no network traffic.
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(UpdateCheckTest, AwaitableFormGivesTheSameAnswer) {
  server_.on("GET", "/Quorvane/version.json", FakeReply::json(200, R"({"version":"v0.2.0","notes":"n"})"));
  set_dismissed("0.2.0");
  boost::asio::io_context io;
  // Stays empty if the coroutine never reaches its assignment, for example after an exception,
  // which `detached` drops.
  std::optional<Result<UpdateInfo>> outcome;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        outcome = co_await check_for_update_async(*db_, client_, endpoints(), kNow);
      },
      boost::asio::detached);
  // Returns once the coroutine has finished, so the locals it captured by reference outlive it.
  io.run();
  ASSERT_TRUE(outcome && outcome->ok()) << (outcome ? outcome->error() : "no result");
  EXPECT_EQ(update_info_to_json(**outcome),
            R"({"currentVersion":"0.1.8","latestVersion":"0.2.0","updateAvailable":true,"dismissed":true,)"
            R"("downloadUrl":"https://downloads.invalid/Quorvane/downloads.html","notes":"n"})");
}

// The prefix has to go before storing, because the check compares the stored text after trimming
// alone.
TEST_F(UpdateCheckTest, DismissStoresTheNormalisedVersionOnly) {
  ASSERT_TRUE(dismiss_update(*db_, "v0.2.0").ok());
  EXPECT_EQ(dismissed(), "0.2.0");

  // Removes the version stored above; otherwise the loop couldn't show that a refused call writes
  // nothing.
  set_dismissed(std::nullopt);
  for (const char* blank : {"", " v "}) {
    Status s = dismiss_update(*db_, blank);
    ASSERT_FALSE(s.ok()) << '"' << blank << '"';
    EXPECT_EQ(s.error(), "Missing version to dismiss.");
    EXPECT_EQ(dismissed(), std::nullopt);
  }
}

}  // namespace
}  // namespace quorvane
