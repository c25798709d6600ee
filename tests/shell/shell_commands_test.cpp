/*
 * Sends page commands through route_page_command with fake system services behind it, and checks
 * which URLs may be opened or count as the app's own. A test sets the fake's answers, sends a
 * command name with its JSON arguments through call(), then compares the reply with what the fake
 * recorded. The fake runs its callbacks before it returns, so no main loop or waiting is needed.
 * Each test gets a fresh fixture, but inside one test the fake's settings stay until they are
 * changed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/recording_app_handle.hpp"
#include "shell/shell_commands.hpp"
#include "shell/url_policy.hpp"

namespace quorvane::shell {
namespace {

// Answers every dialog at once with what the test set, and remembers what it was asked.
class FakeServices final : public ShellServices {
 public:
  // Records the URL even when the result is set to a failure, so an empty list shows that the
  // command was refused before it got here.
  Status open_url(const std::string& url) override {
    opened.push_back(url);
    return open_result;
  }
  void open_file_dialog(const FileDialogOptions& o,
                        std::function<void(std::optional<std::string>)> done) override {
    last_dialog = o;
    // An empty chosen_path plays the user cancelling. Open and save share this field and
    // last_dialog, so only the latest request can be inspected.
    done(chosen_path);
  }
  void save_file_dialog(const FileDialogOptions& o,
                        std::function<void(std::optional<std::string>)> done) override {
    last_dialog = o;
    done(chosen_path);
  }
  void confirm(const std::optional<std::string>& title, const std::string& text,
               std::function<void(bool)> done) override {
    // Shared with message(): a later dialog of either kind replaces what was recorded here.
    asked = {title, text};
    done(answer_yes);
  }
  void message(const std::optional<std::string>& title, const std::string& text,
               std::function<void()> done) override {
    asked = {title, text};
    done();
  }
  Status write_clipboard(const std::string& text) override {
    clipboard = text;
    return {};
  }
  Result<bool> autostart_enabled() override { return autostart; }
  Status set_autostart(bool enabled) override {
    autostart = enabled;
    return {};
  }

  // A default Status counts as success, so opening works until a test assigns a failure.
  Status open_result;
  std::vector<std::string> opened;
  std::optional<std::string> chosen_path;
  std::optional<FileDialogOptions> last_dialog;
  bool answer_yes = false;
  std::pair<std::optional<std::string>, std::string> asked;
  std::string clipboard;
  bool autostart = false;
};

// A rejected call and one that was never answered both leave ok false; answered tells them apart.
struct Reply {
  bool answered = false;
  bool ok = false;
  std::string payload;
};

class ShellCommands : public ::testing::Test {
 protected:
  // The responder writes into a local variable by reference, so the answer has to arrive before
  // this returns. That holds because the fake never defers a callback; a command that answered
  // later would need a reply that outlives this call.
  Reply call(std::string_view name, std::string_view args) {
    Reply reply;
    route_page_command(app, services, name, args, Responder([&reply](bool ok, std::string payload) {
                         reply = {true, ok, std::move(payload)};
                       }));
    return reply;
  }

  testing::RecordingAppHandle app;
  FakeServices services;
};

TEST(UrlPolicy, OpensOnlyHttpHttpsAndMailto) {
  struct Case {
    const char* url;
    bool openable;
  };
  // The scheme is matched without regard to case, and it isn't enough alone: http and https need
  // both slashes, mailto needs something after the colon. A space or line break anywhere refuses
  // the whole URL.
  for (const Case& c : std::initializer_list<Case>{
           {"https://dev.twitch.tv/console/apps", true},
           {"http://127.0.0.1:1919/", true},
           {"HTTPS://EXAMPLE.COM", true},
           {"mailto:support@example.com", true},
           {"https:", false},
           {"https:/x", false},
           {"mailto:", false},
           {"tel:+123", false},
           {"file:///etc/passwd", false},
           {"javascript:alert(1)", false},
           {"quorvane://app/settings", false},
           {"ftp://example.com", false},
           {"//example.com", false},
           {"https://example.com/a b", false},
           {"https://example.com/\n", false},
           {"", false},
       })
    EXPECT_EQ(is_openable_url(c.url), c.openable) << c.url;
}

TEST(UrlPolicy, AppOrigin) {
  // The slash before the path is added only when it is missing, so "/" doesn't become a double
  // slash.
  EXPECT_EQ(app_url("/"), "quorvane://app/");
  EXPECT_EQ(app_url("settings"), "quorvane://app/settings");
  EXPECT_TRUE(is_app_url("quorvane://app/"));
  EXPECT_TRUE(is_app_url("quorvane://app/assets/index.js?x=1"));
  EXPECT_FALSE(is_app_url("quorvane://application/"));
  EXPECT_FALSE(is_app_url("quorvane://app.evil.test/"));
  EXPECT_FALSE(is_app_url("https://app/"));
  EXPECT_FALSE(is_app_url("about:blank"));
  EXPECT_TRUE(is_inert_url("about:srcdoc"));
  EXPECT_FALSE(is_inert_url("about:config"));
}

TEST_F(ShellCommands, ApplicationCommandsComeFirstAndUnknownNamesAreNotFound) {
  Reply version = call("get_app_version", "{}");
  EXPECT_TRUE(version.ok);
  // A resolved payload is JSON text, hence the quotes inside the string; a rejection, as below,
  // carries its plain message. The version is spelled out, so this line has to follow when the
  // answered version changes.
  EXPECT_EQ(version.payload, "\"0.1.8\"");

  Reply missing = call("shell:format_disk", "{}");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.payload, "command shell:format_disk not found");
}

TEST_F(ShellCommands, UrlOpenerRefusesOtherSchemesBeforeTheSystemSeesThem) {
  Reply refused = call("shell:open_url", R"({"url":"file:///etc/passwd"})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.payload, kUrlNotAllowed);
  EXPECT_TRUE(services.opened.empty());

  Reply opened = call("shell:open_url", R"({"url":"https://www.twitch.tv/signup"})");
  EXPECT_TRUE(opened.ok);
  // A command with nothing to return still resolves, with JSON null.
  EXPECT_EQ(opened.payload, "null");
  EXPECT_EQ(services.opened, std::vector<std::string>{"https://www.twitch.tv/signup"});

  // From here on the fake fails each open. The URL itself is allowed, so the error comes from the
  // service and must reach the page word for word.
  services.open_result = fail("No application is registered as handling this file");
  Reply failed = call("shell:open_url", R"({"url":"mailto:a@b.test"})");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.payload, "No application is registered as handling this file");
}

TEST_F(ShellCommands, FileDialogsReadFiltersAndAnswerAPathOrNull) {
  services.chosen_path = R"(/home/me/My "backup".quorvane)";
  // A null title is accepted, and the second call below leaves the title out altogether.
  Reply saved = call("shell:save_file",
                     R"({"title":null,"filters":[{"name":"Quorvane backup","extensions":["quorvane"]}],)"
                     R"("defaultName":"backup.quorvane"})");
  EXPECT_TRUE(saved.ok);
  // The path's own quotes come back escaped; pasted in raw, they would end the JSON string early.
  EXPECT_EQ(saved.payload, R"("/home/me/My \"backup\".quorvane")");
  ASSERT_TRUE(services.last_dialog);
  EXPECT_EQ(services.last_dialog->default_name, "backup.quorvane");
  ASSERT_EQ(services.last_dialog->filters.size(), 1u);
  EXPECT_EQ(services.last_dialog->filters[0].name, "Quorvane backup");
  EXPECT_EQ(services.last_dialog->filters[0].extensions, std::vector<std::string>{"quorvane"});

  // Cancelling is not an error: the command resolves with null, so the page has to check for it.
  services.chosen_path.reset();
  Reply cancelled = call("shell:open_file", R"({"filters":[{"name":"Media","extensions":["mp3","gif"]}]})");
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.payload, "null");
  EXPECT_EQ(services.last_dialog->filters[0].extensions, (std::vector<std::string>{"mp3", "gif"}));
  // The second request named no default, and the name from the save dialog must not linger.
  EXPECT_FALSE(services.last_dialog->default_name);
}

TEST_F(ShellCommands, DialogsClipboardAndAutostartAnswer) {
  services.answer_yes = true;
  EXPECT_EQ(call("shell:confirm", R"({"message":"Restore 3 commands?","title":"Restore"})").payload, "true");
  EXPECT_EQ(services.asked.first, "Restore");
  EXPECT_EQ(services.asked.second, "Restore 3 commands?");
  services.answer_yes = false;
  EXPECT_EQ(call("shell:confirm", R"({"message":"Sure?"})").payload, "false");
  // The text has to arrive with its angle brackets untouched, neither escaped nor stripped.
  EXPECT_EQ(call("shell:message", R"({"message":"<b>not markup</b>"})").payload, "null");
  EXPECT_EQ(services.asked.second, "<b>not markup</b>");

  EXPECT_EQ(call("shell:write_clipboard", R"({"text":"http://127.0.0.1:1919/"})").payload, "null");
  EXPECT_EQ(services.clipboard, "http://127.0.0.1:1919/");

  EXPECT_EQ(call("shell:autostart_is_enabled", "{}").payload, "false");
  // Empty argument text is accepted here just like "{}".
  EXPECT_EQ(call("shell:autostart_enable", "").payload, "null");
  EXPECT_EQ(call("shell:autostart_is_enabled", "{}").payload, "true");
  EXPECT_EQ(call("shell:autostart_disable", "{}").payload, "null");
  EXPECT_FALSE(services.autostart);
}

TEST_F(ShellCommands, BadArgumentsNameTheKeyAndTheCommand) {
  struct Case {
    const char* name;
    const char* args;
    const char* error;
  };
  // The page sees these texts as they are, so they are compared whole. They tell apart a missing
  // key, a value of the wrong type and a field missing inside a list entry. The last case names no
  // key, because arguments that aren't an object are refused as a whole.
  for (const Case& c : std::initializer_list<Case>{
           {"shell:open_url", "{}",
            "invalid args `url` for command `shell:open_url`: command shell:open_url missing required key "
            "url"},
           {"shell:open_url", R"({"url":5})",
            "invalid args `url` for command `shell:open_url`: invalid type: integer `5`, expected a string"},
           {"shell:open_file", R"({"filters":[{"name":"Zip"}]})",
            "invalid args `filters` for command `shell:open_file`: missing field `extensions`"},
           {"shell:confirm", "[1]", "invalid args for command `shell:confirm`: expected a JSON object"},
       }) {
    Reply r = call(c.name, c.args);
    EXPECT_TRUE(r.answered) << c.name;
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.payload, c.error) << c.name << " " << c.args;
  }
  // Neither of the bad open_url calls got as far as the service.
  EXPECT_TRUE(services.opened.empty());
}

}  // namespace
}  // namespace quorvane::shell
