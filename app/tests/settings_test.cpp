/*
 * Checks how the settings file is read and written, against real files in a temporary folder. The
 * fixture only names the data folder; put or settings::write creates it, so a test that calls
 * neither sees a first start. Reading never reports failure to its caller: a bad file gives an
 * empty object and one error line, which the log capture picks up. Writing returns a result
 * instead, whose error is the system's own text.
 */
#include "corvane_app/settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "corvane_app/logging.hpp"
#include "cv_testkit/temp_dir.hpp"
#include "fs_util.hpp"

namespace corvane_app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gets the raw bytes without parsing, so that indentation, key order and the final newline can be
// compared exactly.
std::string slurp_settings(const fs::path& p) {
  std::string out;
  detail::read_file(p, out);
  return out;
}

class Settings : public ::testing::Test {
 protected:
  // Writes the text as it stands, bypassing settings::write, so a test can plant content that is
  // not valid JSON.
  void put(const std::string& text) {
    fs::create_directories(data);
    // The unnamed stream closes at the end of this statement, so the content is on file before the
    // test reads it. Opening it also drops what an earlier call wrote.
    std::ofstream(data / "settings.json", std::ios::binary) << text;
  }
  cv_testkit::TempDir dir;
  // Built from dir, which therefore has to be declared first.
  fs::path data = dir / "data";
  logging::Capture log;
};

TEST_F(Settings, MissingFileReadsEmptyWithoutALogLine) {
  EXPECT_EQ(settings::read(data), json::object());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(Settings, FirstWriteCreatesPrivateFolderAndPrettyFile) {
  ASSERT_TRUE(settings::write(data, json{{"onboarding", "none"}}).ok());
  EXPECT_EQ(slurp_settings(data / "settings.json"), "{\n  \"onboarding\": \"none\"\n}\n");
  // The temporary name used while writing must not be left behind.
  EXPECT_FALSE(fs::exists(data / "settings.json.tmp"));
  struct stat st {};
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  // st_mode also holds the file type, so the mask keeps just the permission bits: 0700 lets only
  // the owner in.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((data / "settings.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Settings, WritesKeysInByteOrderAndKeepsUnknownOnes) {
  put(R"({"zeta": [1, {"b": null}, []], "sourceFolder": "/m", "Alpha": {}, "contactsNames": true})");
  // Unknown keys survive because the whole object is read, one key is changed and everything is
  // written back.
  json object = settings::read(data);
  object["onboarding"] = "awaiting-access";
  ASSERT_TRUE(settings::write(data, object).ok());
  // Byte order puts capitals first: "Alpha" (A is 0x41) comes before "contactsNames" (c is 0x63),
  // although "zeta" stood first in the input. Empty containers stay on one line even when nested.
  EXPECT_EQ(slurp_settings(data / "settings.json"),
            "{\n"
            "  \"Alpha\": {},\n"
            "  \"contactsNames\": true,\n"
            "  \"onboarding\": \"awaiting-access\",\n"
            "  \"sourceFolder\": \"/m\",\n"
            "  \"zeta\": [\n"
            "    1,\n"
            "    {\n"
            "      \"b\": null\n"
            "    },\n"
            "    []\n"
            "  ]\n"
            "}\n");
}

TEST_F(Settings, EscapesStringsAndWritesTheEmptyObjectOnOneLine) {
  EXPECT_EQ(settings::serialize(json::object()), "{}\n");
  EXPECT_EQ(settings::serialize(json{{"k", "q\"b\\\n\x01 é"}}),
            "{\n  \"k\": \"q\\\"b\\\\\\n\\u0001 é\"\n}\n");
}

TEST_F(Settings, BadFilesReadAsDefaultsWithOneErrorLine) {
  fs::path file = data / "settings.json";
  struct Case {
    // line_start is a prefix, as the rest can be the JSON parser's own wording. In the second case
    // the text has 15 characters, so the parser runs out of input at column 16.
    std::string content, line_start;
  } cases[] = {
      {"", file.string() + " is damaged (parse error at line 1, column 1"},
      {"{\"onboarding\": ", file.string() + " is damaged (parse error at line 1, column 16"},
      {"{} x", file.string() + " is damaged ("},
      {"[1, 2]", file.string() + " is not a JSON object; using defaults"},
      {"null", file.string() + " is not a JSON object; using defaults"},
  };
  for (const auto& c : cases) {
    put(c.content);
    // A new capture for each case, so that the count of one line below covers this read alone.
    logging::Capture capture;
    EXPECT_EQ(settings::read(data), json::object()) << c.content;
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u) << c.content;
    EXPECT_EQ(lines[0].level, "ERROR");
    EXPECT_EQ(lines[0].area, "settings");
    EXPECT_TRUE(lines[0].message.starts_with(c.line_start)) << lines[0].message;
    // True only for the "{} x" case, whose prefix stops at the bracket; here the end of the
    // message is checked as well.
    if (c.line_start.ends_with("(")) {
      EXPECT_TRUE(lines[0].message.ends_with("); using defaults"));
    }
  }
}

TEST_F(Settings, UnreadableFileIsLoggedWithTheSystemError) {
  // A folder in the file's place makes reading fail for any user, which removing permissions would
  // not do for root.
  fs::create_directories(data / "settings.json");
  EXPECT_EQ(settings::read(data), json::object());
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message,
            "reading " + (data / "settings.json").string() + ": Is a directory (os error 21)");
}

TEST_F(Settings, ADuplicateKeyKeepsItsLastValue) {
  put(R"({"onboarding": "none", "onboarding": "awaiting-access"})");
  EXPECT_EQ(settings::read(data)["onboarding"], "awaiting-access");
}

TEST_F(Settings, RememberedFolderMustBeAnAbsolutePathString) {
  struct Case {
    std::string content;
    // Empty when the stored value cannot be used as a folder: missing, not a string, empty or
    // relative. "~/Messages" counts as relative because the tilde is not expanded.
    std::optional<fs::path> folder;
  } cases[] = {
      {R"({"sourceFolder": "/Users/me/Messages"})", fs::path("/Users/me/Messages")},
      {R"({"sourceFolder": ""})", std::nullopt},
      {R"({"sourceFolder": "~/Messages"})", std::nullopt},
      {R"({"sourceFolder": 5})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases) {
    put(c.content);
    EXPECT_EQ(settings::source_folder(data), c.folder) << c.content;
  }
}

TEST_F(Settings, AFailedWriteLeavesTheOldFile) {
  put("{\"onboarding\": \"none\"}");
  // A folder under the temporary name stops the write at its first step, before the real file is
  // touched.
  fs::create_directories(data / "settings.json.tmp");
  auto written = settings::write(data, json{{"onboarding", "awaiting-access"}});
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Is a directory (os error 21)");
  // The compact text shows that the old bytes are still there; a rewrite would have indented them.
  EXPECT_EQ(slurp_settings(data / "settings.json"), "{\"onboarding\": \"none\"}");

  // A plain file where a parent folder is needed makes it impossible to create the data folder.
  std::ofstream(dir / "plain") << "x";
  auto no_folder = settings::write(dir / "plain" / "data", json::object());
  ASSERT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace corvane_app
