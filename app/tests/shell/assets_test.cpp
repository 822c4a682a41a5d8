// The asset table as the generator writes it and the shell serves it.
#include "corvane_app/assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

// Both tables are declared by hand in the global namespace; moving a declaration into the
// namespace below would name a different function and fail to link.
const corvane_app::assets::TableData& corvane_test_pages();
const corvane_app::assets::TableData& corvane_smoke_assets();

namespace corvane_app::assets {
namespace {

namespace fs = std::filesystem;

// Opens in binary mode so that the bytes compare exactly. A file that cannot be opened reads as an
// empty string, which then shows up as a mismatch with the table's content.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Set by the build, so the tests compare the embedded copies with the files in the source tree.
const fs::path kApp = CORVANE_APP_SOURCE_DIR;

TEST(AssetTable, HoldsEveryFileOfItsFoldersUnderItsKeyDecodingToTheSameBytes) {
  AssetSet set(corvane_smoke_assets());
  // Keys begin with a slash and come back in byte order, which is why this list is sorted.
  std::vector<std::string_view> expected = {"/client/core.js",  "/client/dialog.js",
                                            "/client/event.js", "/client/path.js",
                                            "/index.html",      "/smoke.js"};
  EXPECT_EQ(set.keys(), expected);
  std::map<std::string_view, fs::path> sources = {
      {"/client/core.js", kApp / "ui/client/core.js"},
      {"/client/dialog.js", kApp / "ui/client/dialog.js"},
      {"/client/event.js", kApp / "ui/client/event.js"},
      {"/client/path.js", kApp / "ui/client/path.js"},
      {"/index.html", kApp / "tests/shell/smoke_page/index.html"},
      {"/smoke.js", kApp / "tests/shell/smoke_page/smoke.js"}};
  int seen = 0;
  set.for_each([&](std::string_view key, const std::string& bytes) {
    ++seen;
    // Looking up the source with at() throws for a key that is not in the map, so an unexpected
    // file cannot slip through.
    EXPECT_EQ(bytes, read(sources.at(key))) << key;
    const EmbeddedFile* file = set.find(key);
    ASSERT_NE(file, nullptr);
    // The recorded size must equal the real decoded length, not the compressed one.
    EXPECT_EQ(file->decoded_size, bytes.size());
  });
  // Without this count the checks inside the callback would pass unnoticed if it were never
  // called.
  EXPECT_EQ(seen, 6);
  // Stored compressed: the script modules shrink.
  EXPECT_LT(set.find("/client/core.js")->stored_size, set.find("/client/core.js")->decoded_size);
  EXPECT_FALSE(set.get("/client/nothing.js"));
  EXPECT_FALSE(set.get("client/core.js"));  // keys are exact
}

TEST(AssetTable, ServesByExactKeyThenTheFallbackChain) {
  AssetSet set(corvane_test_pages());
  struct Case {
    std::string_view path, key;
    bool fell_back;
  };
  // The path is tried as a key, then with ".html", then with "/index.html": "/about" gives
  // "/about.html" and "/docs" gives "/docs/index.html". Otherwise the index page stands in and
  // fell_back is true, as for "/docs/" with its final slash. The root and the empty path mean the
  // index page itself, so they do not count as a fallback.
  const Case cases[] = {
      {"/", "/index.html", false},           {"", "/index.html", false},
      {"/index.html", "/index.html", false}, {"/app.css", "/app.css", false},
      {"/about", "/about.html", false},      {"/docs", "/docs/index.html", false},
      {"/docs/", "/index.html", true},       {"/missing/page.js", "/index.html", true},
      {"/about.htm", "/index.html", true},
  };
  for (const auto& c : cases) {
    auto served = set.serve(c.path, kShellConnectSrc);
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
    EXPECT_EQ(served->fell_back, c.fell_back) << c.path;
    EXPECT_EQ(served->bytes, *set.get(c.key));
  }
  auto css = set.serve("/app.css", kShellConnectSrc);
  EXPECT_EQ(css->content_type, "text/css");
  EXPECT_FALSE(css->policy) << "only pages carry the policy";
  auto page = set.serve("/about", kShellConnectSrc);
  EXPECT_EQ(page->content_type, "text/html");
  // The hashes are those of the key that was served, "/about.html", not of the requested path
  // "/about".
  EXPECT_EQ(page->policy, policy_header(kShellConnectSrc, set.csp_hashes("/about.html")));
}

TEST(AssetTable, WithoutAnIndexPageAnUnknownPathIsNotFound) {
  // A typed null pointer with length 0 makes an empty span of the right element type.
  const EmbeddedFile* none = nullptr;
  TableData empty{std::span(none, 0), {}, {}, {}};
  // The last fallback needs an index page in the table; without one the result is empty.
  EXPECT_FALSE(AssetSet(empty).serve("/anything", kShellConnectSrc));
}

TEST(AssetTable, ADamagedStreamDecodesToNothing) {
  static const unsigned char kGarbage[] = {0xff, 0x00, 0x12, 0x34};
  // The fields are the key, the stored bytes, the stored size (4 here) and the size expected after
  // decoding (10).
  const EmbeddedFile files[] = {{"/index.html", kGarbage, sizeof kGarbage, 10}};
  TableData table{files, {}, {}, {}};
  AssetSet set(table);
  EXPECT_FALSE(set.get("/index.html"));
  // The key exists, yet serving gives nothing, so a page that fails to decode is not sent in part.
  EXPECT_FALSE(set.serve("/", kShellConnectSrc));
}

TEST(ContentSecurity, HashesAreTheShellScriptsDigestsFollowedByThePagesOwn) {
  AssetSet set(corvane_smoke_assets());
  std::string init = read(kApp / "src/shell/page_init.js");
  // The shell's script is embedded too and must equal its source, since the policy allows it by
  // the digest of its exact bytes.
  EXPECT_EQ(set.shell_script("page-init"), init);
  auto hashes = set.csp_hashes("/index.html");
  // This page adds no hash of its own, so only the one for the shell's script remains.
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].kind, HashKind::Script);
  EXPECT_EQ(hashes[0].source, sha256_source(init));
  // 32 digest bytes make 44 base64 characters; with the 7 of "sha256-" and two quotes that is 53.
  EXPECT_EQ(hashes[0].source.size(), 53u);
  // A key that is no page gets the global list alone.
  EXPECT_EQ(set.csp_hashes("/smoke.js").size(), 1u);
}

TEST(ContentSecurity, DigestIsBase64OfSha256InQuotes) {
  // Fixed digests pin the standard base64 alphabet, with + and /, and the = at the end.
  EXPECT_EQ(sha256_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(sha256_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(ContentSecurity, PolicyHasTheTenDirectivesWithHashesAddedToTheirSources) {
  EXPECT_EQ(
      policy_header(kShellConnectSrc, {}),
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' "
      "data:; "
      "font-src 'self'; connect-src ipc: http://ipc.localhost; object-src 'none'; base-uri 'self'; "
      "form-action 'none'; frame-ancestors 'none'");
  // The style hash stands between the two script hashes to show that each goes to its own
  // directive and that script hashes keep their order.
  const CspHash hashes[] = {{HashKind::Script, "'sha256-a'"},
                            {HashKind::Style, "'sha256-b'"},
                            {HashKind::Script, "'sha256-c'"}};
  std::string policy = policy_header("ipc: http://127.0.0.1:4000", hashes);
  // The separators on both sides make sure that the whole directive matches and nothing else was
  // added to it.
  EXPECT_NE(policy.find("; script-src 'self' 'sha256-a' 'sha256-c'; "), std::string::npos)
      << policy;
  EXPECT_NE(policy.find("; style-src 'self' 'unsafe-inline' 'sha256-b'; "), std::string::npos)
      << policy;
  // The connect sources are put in as the caller gives them, so the shell and the bridge can pass
  // different ones.
  EXPECT_NE(policy.find("; connect-src ipc: http://127.0.0.1:4000; "), std::string::npos) << policy;
}

TEST(ContentSecurity, ContentTypesByExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html"},      {"/assets/index-U_jYaeDL.js", "text/javascript"},
      {"/assets/index.css", "text/css"}, {"/icon.svg", "image/svg+xml"},
      {"/font.woff2", "font/woff2"},     {"/blob", "application/octet-stream"},
  };
  // A key without an extension gets the general binary type.
  for (const auto& [key, type] : cases) EXPECT_EQ(content_type(key), type) << key;
}

}  // namespace
}  // namespace corvane_app::assets
