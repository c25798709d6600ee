/*
 * Checks the desktop entry for starting at login, both as a file on disk and as escaped text. The
 * fixture gives each of its tests a scratch folder and removes it with its contents afterwards, so
 * the tests neither touch the real autostart folder nor depend on each other.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/linux/xdg_autostart.hpp"

namespace quorvane::shell {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class XdgAutostartFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quorvane-autostart-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(XdgAutostartFile, EnableWritesTheEntryDisableRemovesIt) {
  // Neither parent folder exists yet, so enabling has to create both.
  XdgAutostart entry(dir / "config" / "autostart" / "Quorvane.desktop", "/opt/Quorvane/quorvane");
  EXPECT_FALSE(*entry.enabled());

  ASSERT_TRUE(entry.enable().ok());
  EXPECT_TRUE(*entry.enabled());
  EXPECT_EQ(read(entry.file()),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Quorvane\nExec=/opt/Quorvane/quorvane\n"
            "Terminal=false\n");
  ASSERT_TRUE(entry.enable().ok());  // again: replaced, still one entry
  // A leftover temporary file would make this two.
  EXPECT_EQ(std::distance(fs::directory_iterator(entry.file().parent_path()), fs::directory_iterator{}), 1);

  ASSERT_TRUE(entry.disable().ok());
  EXPECT_FALSE(*entry.enabled());
  EXPECT_TRUE(entry.disable().ok());  // nothing to remove is fine
}

TEST_F(XdgAutostartFile, UnwritableFolderIsAnError) {
  // A regular file in the folder's place fails for root too, which permission bits would not.
  std::ofstream(dir / "autostart") << "a file where the folder should be";
  XdgAutostart entry(dir / "autostart" / "Quorvane.desktop", "/usr/bin/quorvane");
  Status s = entry.enable();
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find("autostart"), std::string::npos) << s.error();
}

TEST(XdgAutostart, ExecArgumentsAreQuotedAndEscaped) {
  struct Case {
    const char* path;
    const char* exec;
  };
  // Two layers of escaping apply: quoting turns $ into \$, then the file's string rules double the
  // backslash, giving \\$. A backslash becomes two, then four. A percent sign is doubled because
  // it starts a field code, but needs no quotes.
  for (const Case& c : std::initializer_list<Case>{
           {"/usr/bin/quorvane", "/usr/bin/quorvane"},
           {"/opt/My App/quorvane", R"("/opt/My App/quorvane")"},
           {"/opt/100%/quorvane", "/opt/100%%/quorvane"},
           {"/opt/a$b/quorvane", R"("/opt/a\\$b/quorvane")"},
           {R"(/opt/a\b/quorvane)", R"("/opt/a\\\\b/quorvane")"},
           {R"(/opt/"x"/quorvane)", R"("/opt/\\"x\\"/quorvane")"},
       })
    EXPECT_EQ(desktop_exec_argument(c.path), c.exec) << c.path;
}

}  // namespace
}  // namespace quorvane::shell
