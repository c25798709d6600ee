/*
 * Checks the table of stored UI files from lookup to unpacked bytes. serve_path picks the entry
 * for a request path, and file_content turns that entry into the bytes the page receives. Lookups
 * are compared by address, so serve_path has to answer a pointer into the table itself, not to a
 * copy. One test reads the UI's build output from QUORVANE_UI_DIST at run time, so that directory
 * must still hold the build that was embedded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "shell/served_files.hpp"

namespace quorvane::shell {
namespace {

// Returns a reference into the table, so the table has to outlive the call; the routing test
// relies on its address.
const EmbeddedFile& index_file() {
  for (const EmbeddedFile& f : embedded_ui_files())
    if (f.path == "/index.html") return f;
  throw std::runtime_error("no index.html stored");
}

TEST(ServedFiles, RoutesAndUnknownPathsGetIndexHtml) {
  const EmbeddedFile& index = index_file();
  EXPECT_EQ(index.content_type, "text/html");
  for (std::string path :
       {"/", "/index.html", "/settings", "/commands", "/no/such/file.js", "/assets/gone.css"}) {
    const EmbeddedFile* f = serve_path(embedded_ui_files(), path);
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(f, &index) << path;
  }
}

TEST(ServedFiles, AssetsComeWithTheirContentTypes) {
  int scripts = 0;
  int styles = 0;
  for (const EmbeddedFile& f : embedded_ui_files()) {
    const EmbeddedFile* served = serve_path(embedded_ui_files(), f.path);
    ASSERT_EQ(served, &f) << f.path;
    const std::string path(f.path);
    if (path.starts_with("/assets/") && path.ends_with(".js")) {
      ++scripts;
      EXPECT_EQ(f.content_type, "text/javascript");
    } else if (path.starts_with("/assets/") && path.ends_with(".css")) {
      ++styles;
      EXPECT_EQ(f.content_type, "text/css");
    }
  }
  // Exact counts: a UI build that splits its code into a second script or stylesheet fails here.
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(styles, 1);
  const EmbeddedFile* logo = serve_path(embedded_ui_files(), "/sentinel.svg");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->path, "/sentinel.svg");
  EXPECT_EQ(logo->content_type, "image/svg+xml");
}

// The page as the window loads it: the bundle it names is stored, and it carries the theme bootstrap.
TEST(ServedFiles, IndexHtmlNamesStoredBundlesAndBootstrapsTheTheme) {
  const std::string html = file_content(index_file());
  EXPECT_NE(html.find(R"(<html lang="en" data-theme="dark">)"), std::string::npos);
  EXPECT_NE(html.find("localStorage.getItem('Quorvane-theme')"), std::string::npos);
  EXPECT_NE(html.find(R"(<div id="root"></div>)"), std::string::npos);
  for (const EmbeddedFile& f : embedded_ui_files()) {
    if (f.path.starts_with("/assets/")) {
      EXPECT_NE(html.find(std::string(f.path)), std::string::npos) << f.path << " is not named by index.html";
    }
  }
}

// Stored compressed, served as built: the page receives the very bytes of the UI's build output.
TEST(ServedFiles, UiFilesAreStoredWithBrotliAndServedAsBuilt) {
  std::size_t stored = 0;
  std::size_t served = 0;
  for (const EmbeddedFile& f : embedded_ui_files()) {
    EXPECT_EQ(f.encoding, Encoding::brotli) << f.path;
    // The leading slash has to go: joining a path with an absolute one drops the left side, and
    // the file would be looked for at the root.
    std::ifstream in(std::filesystem::path(QUORVANE_UI_DIST) / std::string(f.path.substr(1)),
                     std::ios::binary);
    ASSERT_TRUE(in) << f.path;
    const std::string built((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file_content(f), built) << f.path;
    stored += f.bytes.size();
    served += built.size();
  }
  EXPECT_LT(stored * 2, served);  // text compresses well; a table stored raw would fail here

  // Content that doesn't decode must throw, so damaged data is never handed out as a file.
  const EmbeddedFile broken{"/x.js", "text/javascript", "not brotli", Encoding::brotli};
  EXPECT_THROW(file_content(broken), std::runtime_error);
  const EmbeddedFile raw{"/x.txt", "text/plain", "as is", Encoding::identity};
  EXPECT_EQ(file_content(raw), "as is");
}

TEST(ServedFiles, AppIconIsA32PixelPng) {
  const std::string_view png = app_icon_png();
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
  // Reads four bytes, the most significant first: 00 00 00 20 in hex gives 32. Without the casts,
  // a byte of 0x80 or more could be negative where char is signed, and its sign bits would
  // overwrite the higher bytes.
  auto be32 = [&](std::size_t at) {
    return (unsigned char)png[at] << 24 | (unsigned char)png[at + 1] << 16 | (unsigned char)png[at + 2] << 8 |
           (unsigned char)png[at + 3];
  };
  EXPECT_EQ(be32(16), 32u);  // IHDR width
  EXPECT_EQ(be32(20), 32u);  // IHDR height
  EXPECT_EQ(png[25], 6);     // colour type RGBA
}

}  // namespace
}  // namespace quorvane::shell
