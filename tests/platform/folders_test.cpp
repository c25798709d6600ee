/*
 * Checks where the program's data folder is placed and that it is created on demand. Each test
 * sets HOME and XDG_CONFIG_HOME, then asks roaming_app_data_dir for the base and app_data_dir for
 * the program's own folder below it. The variables belong to the whole process, so the fixture
 * saves and restores them.
 */
#include "platform/folders.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Points HOME and XDG_CONFIG_HOME where each case wants them, in a scratch folder, and puts both back
// afterwards.
class AppDataDir : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_home_ = get("HOME");
    saved_xdg_ = get("XDG_CONFIG_HOME");
    // mkdtemp fills in the X characters inside this string, which afterwards holds the real path.
    std::string pattern = (fs::temp_directory_path() / "quorvane-folders-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    put("HOME", saved_home_);
    put("XDG_CONFIG_HOME", saved_xdg_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Keeps an unset variable (none) apart from an empty one, so that put can restore either state
  // exactly.
  static std::optional<std::string> get(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void put(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  fs::path root_;

 private:
  std::optional<std::string> saved_home_, saved_xdg_;
};

TEST_F(AppDataDir, UsesAbsoluteXdgConfigHomeAndMakesMissingParents) {
  const fs::path config = root_ / "a" / "b";
  put("XDG_CONFIG_HOME", config.string());
  put("HOME", (root_ / "home").string());
  EXPECT_EQ(roaming_app_data_dir(), config);
  EXPECT_EQ(app_data_dir(), config / "Quorvane");
  EXPECT_TRUE(fs::is_directory(config / "Quorvane"));
  EXPECT_EQ(app_data_dir(), config / "Quorvane");  // an existing folder is fine
}

TEST_F(AppDataDir, FallsBackToHomeConfigWhenXdgIsMissingEmptyOrRelative) {
  // The XDG rules ask for an absolute path, so a relative value is treated like a missing one.
  const std::optional<std::string> xdg_values[] = {std::nullopt, "", "relative/config"};
  put("HOME", root_.string());
  for (const auto& xdg : xdg_values) {
    put("XDG_CONFIG_HOME", xdg);
    EXPECT_EQ(roaming_app_data_dir(), root_ / ".config") << xdg.value_or("(unset)");
  }
  EXPECT_EQ(app_data_dir(), root_ / ".config" / "Quorvane");
  EXPECT_TRUE(fs::is_directory(root_ / ".config" / "Quorvane"));
}

TEST_F(AppDataDir, IgnoresAFolderThatCannotBeMade) {
  const fs::path file = root_ / "not-a-folder";
  std::ofstream(file) << "x";
  put("XDG_CONFIG_HOME", file.string());
  // Creating a folder below a regular file fails, yet the path is still returned and nothing is
  // thrown.
  EXPECT_EQ(app_data_dir(), file / "Quorvane");
  EXPECT_TRUE(fs::is_regular_file(file));
}

}  // namespace
}  // namespace quorvane
