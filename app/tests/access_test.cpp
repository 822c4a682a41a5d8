/*
 * Tests how the app finds and checks the Messages database, remembers a chosen source folder, and
 * works out its own .app bundle. Most tests send commands through TestApp and compare the JSON
 * reply, often with the saved settings and captured log lines as well. The folder tests share a
 * fixture that reads both the live state and the settings on disk. The bundle tests call the path
 * function directly and also run a real probe program from a scratch folder.
 */
#include "corvane_app/access.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "corvane_app/commands.hpp"
#include "corvane_app/logging.hpp"
#include "corvane_app/settings.hpp"
#include "cv_testkit/chat_db.hpp"
#include "fs_util.hpp"
#include "test_app.hpp"

namespace corvane_app {
namespace {

namespace fs = std::filesystem;
using logging::CapturedLine;
using testing::js;
using testing::TestApp;

void make_db(const fs::path& path) {
  fs::create_directories(path.parent_path());
  // Closed at once, so the test holds no open handle while the command under test reads the file.
  cv_testkit::ChatDb::create(path).close();
}

// Makes a file that exists but can't be opened as a database, which gives "exists" without
// "readable" and needs no change of permissions.
void make_garbage(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "this is not a database, it only looks like one to stat";
}

// The replies are compared as exact text, so member order and wording count. Names ending in Here
// are for the default location, those ending in There for a chosen folder.
constexpr const char* kUnreadableHere =
    R"({"exists":true,"readable":false,"message":"Full Disk Access has not been granted yet."})";
constexpr const char* kMissingHere =
    R"({"exists":false,"readable":false,"message":"No Messages data was found on this Mac."})";
constexpr const char* kUnreadableThere =
    R"({"exists":true,"readable":false,"message":"macOS didn't allow reading that folder."})";
constexpr const char* kMissingThere =
    R"({"exists":false,"readable":false,"message":"No Messages data was found in that folder."})";
constexpr const char* kReadable = R"({"exists":true,"readable":true})";

// The cases share one TestApp and run in order, each building on the files left by the one before.
// The first needs a default location that is still empty.
TEST(AccessCheck, AnswersBySourceAndOutcome) {
  TestApp t;
  fs::path chosen = t.root / "Chosen";
  fs::create_directories(chosen);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool chosen_folder;
    const char* reply;
  } cases[] = {
      {"default missing", [] {}, false, kMissingHere},
      {"default unreadable", [&] { make_garbage(t.platform.messages_db); }, false, kUnreadableHere},
      {"default readable",
       [&] {
         // The garbage file from the case before is still there and has to go before a real
         // database can take its place.
         fs::remove(t.platform.messages_db);
         make_db(t.platform.messages_db);
       },
       false, kReadable},
      {"chosen unreadable", [&] { make_garbage(chosen / "chat.db"); }, true, kUnreadableThere},
      {"chosen readable",
       [&] {
         fs::remove(chosen / "chat.db");
         make_db(chosen / "chat.db");
       },
       true, kReadable},
  };
  for (const auto& c : cases) {
    c.arrange();
    t.state.source_folder = c.chosen_folder ? std::optional<fs::path>(chosen) : std::nullopt;
    // Both commands must give the same reply for the same state.
    for (const char* command : {"try_access", "probe_access"}) {
      auto a = t.call(command);
      EXPECT_TRUE(a.resolved) << c.name;
      EXPECT_EQ(a.json, c.reply) << c.name << " " << command;
    }
  }
}

TEST(AccessCheck, ARememberedFolderThatResolvesToTheDefaultStillSpeaksOfThatFolder) {
  TestApp t;
  make_garbage(t.platform.messages_db);
  // Spells the default folder differently, with "." and a trailing separator, so a plain text
  // comparison would not see that they match.
  t.state.source_folder = t.platform.messages_db.parent_path() / "." / "";
  EXPECT_EQ(t.call("try_access").json, kUnreadableThere);
  access::Source source = commands::reading_source(t.app);
  // The two fields differ on purpose here: the wording follows the remembered folder, while
  // chosen_folder stays empty because the path resolves to the default.
  EXPECT_TRUE(source.uses_chosen_folder);
  EXPECT_FALSE(source.chosen_folder);
}

TEST(AccessCheck, ARememberedFolderWithoutItsDatabaseFallsBackToTheDefault) {
  TestApp t;
  fs::path chosen = t.root / "Chosen";
  // Creating "inner" also creates chat.db as a folder, so the name exists but is not a file.
  fs::create_directories(chosen / "chat.db" /
                         "inner");  // a folder named chat.db is no database file
  t.state.source_folder = chosen;
  access::Source source = commands::reading_source(t.app);
  EXPECT_EQ(source.db_path, t.platform.messages_db);
  EXPECT_FALSE(source.uses_chosen_folder);
  EXPECT_EQ(t.call("try_access").json, kMissingHere);
}

TEST(AccessCheck, LogsAProbeOnlyWhenItsOutcomeChanges) {
  TestApp t;
  logging::Capture log;
  make_garbage(t.platform.messages_db);
  t.call("try_access");
  t.call("probe_access");
  // Two probes with the same outcome leave one line, written under the command that came first,
  // even though the second call used another command.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].area, "try_access");
  // Only the start is compared, because the reason for the failure follows it.
  EXPECT_TRUE(log.lines()[0].message.starts_with(t.platform.messages_db.string() +
                                                 ": exists=true readable=false: "))
      << log.lines()[0].message;

  fs::remove(t.platform.messages_db);
  make_db(t.platform.messages_db);
  // The outcome went from unreadable to readable, so this probe logs again, now under its own
  // command name.
  t.call("probe_access");
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[1], (CapturedLine{"INFO", "probe_access",
                                          t.platform.messages_db.string() +
                                              ": exists=true readable=true: readable"}));
}

// googletest builds a new fixture for each test, so every test starts with its own app, folders
// and log. source() asks the running app, while saved() reads the settings file, which lets a test
// tell the two apart.
class SourceFolder : public ::testing::Test {
 protected:
  access::Source source() { return commands::reading_source(t.app); }
  std::optional<fs::path> saved() { return settings::source_folder(t.platform.data_dir); }
  TestApp t;
  logging::Capture log;
};

TEST_F(SourceFolder, InvalidPathsChangeNothing) {
  // An empty path, one with an unexpanded "~", a relative one and an absolute one that doesn't
  // exist are all refused the same way.
  for (std::string path : {"", "~/Library/Messages", "relative/dir", "/no/such/folder"}) {
    // A new capture for each path, so the comparison below sees the lines of this round alone.
    logging::Capture capture;
    auto a = t.call("set_source_folder", nlohmann::json{{"path", path}}.dump());
    EXPECT_EQ(a.json, kMissingThere) << path;
    EXPECT_EQ(capture.lines(),
              (std::vector<CapturedLine>{
                  {"INFO", "set_source_folder",
                   detail::quoted(path) + " is not an absolute path to a folder"}}));
  }
  EXPECT_FALSE(t.state.source_folder);
  // A refused path must not even create the settings file.
  EXPECT_FALSE(fs::exists(t.platform.data_dir / "settings.json"));
}

TEST_F(SourceFolder, AReadableChoiceIsRememberedHereAndInTheSettings) {
  fs::path folder = t.root / "Backup";
  make_db(folder / "chat.db");
  auto a = t.call("set_source_folder", nlohmann::json{{"path", folder.string() + "/"}}.dump());
  EXPECT_EQ(a.json, kReadable);
  // Stored as chosen, trailing separator included.
  EXPECT_EQ(saved(), fs::path(folder.string() + "/"));
  EXPECT_EQ(t.state.source_folder, fs::path(folder.string() + "/"));
  EXPECT_EQ(source().db_path, fs::path(folder.string() + "/") / "chat.db");
  EXPECT_EQ(source().chosen_folder, fs::path(folder.string() + "/"));
  auto lines = log.lines("set_source_folder");
  // The order is part of the test: first the probe, then the folder now in use, then the save.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].message.ends_with(": exists=true readable=true: readable"));
  EXPECT_EQ(lines[1].message, "reading from " + folder.string() + "/");
  EXPECT_EQ(lines[2].message, "remembered for later launches");
  EXPECT_EQ(t.call("remembered_source_folder").json, js(folder.string() + "/"));
}

TEST_F(SourceFolder, AChatDbPathSelectsItsFolder) {
  fs::path folder = t.root / "Backup";
  make_db(folder / "chat.db");
  EXPECT_EQ(
      t.call("set_source_folder", nlohmann::json{{"path", (folder / "chat.db").string()}}.dump())
          .json,
      kReadable);
  EXPECT_EQ(t.state.source_folder, folder);

  // A missing chat.db selects its folder too, which then has no data.
  fs::path empty = t.root / "Empty";
  fs::create_directories(empty);
  EXPECT_EQ(
      t.call("set_source_folder", nlohmann::json{{"path", (empty / "chat.db").string()}}.dump())
          .json,
      kMissingThere);
  // The failed choice leaves the earlier folder in place.
  EXPECT_EQ(t.state.source_folder, folder);

  // A folder named chat.db is the folder, and its inner chat.db is probed.
  fs::path odd = t.root / "odd" / "chat.db";
  make_db(odd / "chat.db");
  EXPECT_EQ(t.call("set_source_folder", nlohmann::json{{"path", odd.string()}}.dump()).json,
            kReadable);
  EXPECT_EQ(t.state.source_folder, odd);
}

// State, settings and the source in use must all still point to the good folder after the bad one
// was probed and refused.
TEST_F(SourceFolder, AnUnreadableChoiceKeepsTheEarlierOne) {
  fs::path good = t.root / "Good";
  make_db(good / "chat.db");
  t.call("set_source_folder", nlohmann::json{{"path", good.string()}}.dump());
  fs::path bad = t.root / "Bad";
  make_garbage(bad / "chat.db");
  EXPECT_EQ(t.call("set_source_folder", nlohmann::json{{"path", bad.string()}}.dump()).json,
            kUnreadableThere);
  EXPECT_EQ(t.state.source_folder, good);
  EXPECT_EQ(saved(), good);
  EXPECT_EQ(source().db_path, good / "chat.db");
}

TEST_F(SourceFolder, ChoosingTheDefaultFolderIsRememberedButNotAChosenFolder) {
  make_db(t.platform.messages_db);
  fs::path dir = t.platform.messages_db.parent_path();
  EXPECT_EQ(t.call("set_source_folder", nlohmann::json{{"path", dir.string()}}.dump()).json,
            kReadable);
  // The second of the log lines names the folder in use; for the default folder it says so instead
  // of giving the path.
  EXPECT_EQ(log.lines("set_source_folder")[1].message,
            "the chosen folder is the default Messages folder");
  EXPECT_EQ(saved(), dir);
  // The choice is remembered and shapes the wording, yet chosen_folder is empty, as in the test
  // with the remembered default folder above.
  EXPECT_TRUE(source().uses_chosen_folder);
  EXPECT_FALSE(source().chosen_folder);
}

TEST_F(SourceFolder, AFailedSaveIsLoggedAndTheChoiceHoldsForThisRun) {
  fs::path folder = t.root / "Backup";
  make_db(folder / "chat.db");
  // Takes away the data folder, so saving fails before any file is touched. The reply still says
  // readable, because the probe itself worked.
  t.platform.data_error = "no home";
  EXPECT_EQ(t.call("set_source_folder", nlohmann::json{{"path", folder.string()}}.dump()).json,
            kReadable);
  EXPECT_EQ(log.lines("set_source_folder").back(),
            (CapturedLine{"ERROR", "set_source_folder", "no app data folder: no home"}));
  EXPECT_EQ(t.state.source_folder, folder);

  t.platform.data_error.reset();
  // A folder in the place of the temporary file makes the write fail with "Is a directory",
  // whatever rights the test runs with. It also shows that the save goes through
  // settings.json.tmp.
  fs::create_directories(t.platform.data_dir / "settings.json.tmp");
  t.call("set_source_folder", nlohmann::json{{"path", folder.string()}}.dump());
  EXPECT_EQ(log.lines("set_source_folder").back().message,
            "saving the chosen folder in settings: Is a directory (os error 21)");
  // Neither save got through, so nothing is remembered on disk although the choice holds in
  // memory.
  EXPECT_EQ(t.call("remembered_source_folder").json, "null");
}

TEST_F(SourceFolder, RememberedFolderIsNullUnlessAnAbsolutePathIsStored) {
  EXPECT_EQ(t.call("remembered_source_folder").json, "null");
  // A missing key, an empty text and a relative path each read as "nothing remembered". Opening
  // the stream truncates the file, so each content replaces the last.
  for (const char* content : {R"({})", R"({"sourceFolder": ""})", R"({"sourceFolder": "x/y"})"}) {
    fs::create_directories(t.platform.data_dir);
    std::ofstream(t.platform.data_dir / "settings.json") << content;
    EXPECT_EQ(t.call("remembered_source_folder").json, "null") << content;
  }
  t.platform.data_error = "no home";
  auto a = t.call("remembered_source_folder");
  // Not knowing where the settings live is an error, unlike settings without a folder, so the call
  // is rejected instead of answering null.
  EXPECT_FALSE(a.resolved);
  EXPECT_EQ(log.lines("remembered_source_folder").back().message, "no app data folder: no home");
}

TEST(DefaultFolder, ComparesFoldersAfterResolvingLinks) {
  cv_testkit::TempDir dir;
  fs::path messages = dir / "Library" / "Messages";
  fs::create_directories(messages);
  // "Other" has to exist, because resolving "Other/.." on disk goes through it.
  fs::create_directories(dir / "Other");
  fs::create_directory_symlink(messages, dir / "link");
  struct Case {
    fs::path folder;
    bool same;
  } cases[] = {
      {messages, true},       {messages.string() + "/", true},
      {dir / "link", true},   {dir / "Other" / ".." / "Library" / "Messages", true},
      {dir / "Other", false}, {dir / "missing", false},
  };
  // Trailing slash, link and ".." all lead to the same folder. A path that doesn't exist is not
  // the default and must not throw.
  for (const auto& c : cases)
    EXPECT_EQ(access::is_default_folder(c.folder, messages), c.same) << c.folder;
}

// The .app ending matches in any letter case, while "Contents" and "MacOS" must match exactly. A
// folder named just ".app" has no name before the ending and doesn't count.
TEST(Bundle, IsFoundOnlyAtAppContentsMacOS) {
  struct Case {
    const char* exe;
    std::optional<fs::path> bundle;
  } cases[] = {
      {"/Applications/Corvane.app/Contents/MacOS/Corvane", fs::path("/Applications/Corvane.app")},
      {"/Applications/X.APP/Contents/MacOS/x", fs::path("/Applications/X.APP")},
      {"/X.App/Contents/MacOS/x", fs::path("/X.App")},
      {"/Applications/X.app/Contents/Mac/x", std::nullopt},
      {"/Applications/X.app/contents/MacOS/x", std::nullopt},
      {"/Applications/X.bundle/Contents/MacOS/x", std::nullopt},
      {"/Applications/.app/Contents/MacOS/x", std::nullopt},
      {"/Contents/MacOS/x", std::nullopt},
      {"/build/corvane", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(access::bundle_of_executable(c.exe), c.bundle) << c.exe;
}

// Runs the probe program through a hard link at `link` and returns its output.
std::string run_probe(const fs::path& link, const std::string& arg = "") {
  // The output lands beside the link, for example at MacOS/Corvane.out, where the relaunch check
  // later looks for it.
  std::string out_file = link.string() + ".out";
  // The single quotes let the scratch path contain spaces.
  std::string command = "'" + link.string() + "' " + arg + " > '" + out_file + "'";
  int status = std::system(command.c_str());
  // A failed run comes back as text that can't equal a bundle path, so the comparison in the test
  // fails and shows the status.
  if (status != 0) return "<exit status " + std::to_string(status) + ">";
  std::string out;
  detail::read_file(out_file, out);
  return out;
}

// Waits until a file holds `expected`; the new instance of a relaunch writes
// it on its own time.
bool wait_for_content(const fs::path& file, const std::string& expected) {
  // Up to 1000 tries of 10 ms each, so it gives up after about ten seconds. The whole content is
  // compared, so a file that is still empty or half written is just read again.
  for (int i = 0; i < 1000; ++i) {
    std::string out;
    detail::read_file(file, out);
    if (out == expected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(Bundle, TheRunningExecutableIsFoundThroughItsRealPath) {
  // Inside the build folder, so that the hard link stays on one file system.
  fs::path root = fs::path(CORVANE_TEST_SCRATCH) / ("bundle-test-" + std::to_string(::getpid()));
  // Process ids get reused, so an earlier run that was cut short may have left a folder with this
  // name.
  fs::remove_all(root);
  fs::path inside = root / "Corvane.app" / "Contents" / "MacOS";
  fs::create_directories(inside);
  fs::create_directories(root / "plain");
  std::error_code ec;
  fs::create_hard_link(CORVANE_BUNDLE_PROBE, inside / "Corvane", ec);
  // Falls back to a copy where a hard link can't be made, for example across file systems. The
  // probe then still runs from the path being tested.
  if (ec) fs::copy_file(CORVANE_BUNDLE_PROBE, inside / "Corvane");
  fs::create_hard_link(CORVANE_BUNDLE_PROBE, root / "plain" / "corvane", ec);
  if (ec) fs::copy_file(CORVANE_BUNDLE_PROBE, root / "plain" / "corvane");
  // A link to a bundled executable still counts: the real path decides.
  fs::create_symlink(inside / "Corvane", root / "plain" / "via-link");

  // The same program gives different answers by location alone: its bundle inside Corvane.app and
  // "none" in the plain folder.
  EXPECT_EQ(run_probe(inside / "Corvane"), (root / "Corvane.app").string() + "\n");
  EXPECT_EQ(run_probe(root / "plain" / "corvane"), "none\n");
  EXPECT_EQ(run_probe(root / "plain" / "via-link"), (root / "Corvane.app").string() + "\n");

  // A relaunch starts the running executable again and then ends this process
  // with code 0; the new instance prints its bundle.
  // The new instance may have written its line already, or not yet.
  EXPECT_FALSE(run_probe(inside / "Corvane", "relaunch").starts_with("<exit status"));
  // The shell emptied Corvane.out when it started the relaunch command, so the line found here
  // can't be left over from the first run.
  EXPECT_TRUE(wait_for_content(inside / "Corvane.out", (root / "Corvane.app").string() + "\n"));
  fs::remove_all(root);
}

TEST(SyncCommands, AnswerAtOnce) {
  TestApp t;
  logging::Capture log;
  EXPECT_EQ(t.call("default_messages_dir").json, js(t.platform.messages_db.parent_path().string()));

  // The test app's executable is outside a bundle at first. The page gets the generic sentence,
  // while the actual reason goes to the log.
  auto outside = t.call("app_bundle_path");
  EXPECT_FALSE(outside.resolved);
  EXPECT_EQ(outside.json, js(std::string(kGenericSentence)));
  EXPECT_EQ(log.lines(),
            (std::vector<CapturedLine>{
                {"ERROR", "app_bundle_path", "this copy is not running from an .app bundle"}}));

  fs::path exe = t.root / "Corvane.app" / "Contents" / "MacOS" / "Corvane";
  // No file is created at this path, so the answer rests on the shape of the path alone.
  t.platform.exe = exe;
  EXPECT_EQ(t.call("app_bundle_path").json, js((t.root / "Corvane.app").string()));
}

}  // namespace
}  // namespace corvane_app
