/*
 * Drives the small system-facing commands (opening an exported folder, relaunching, opening
 * settings panes, proposing an output folder, storing the onboarding state) by name and JSON
 * arguments through `TestApp::call`. The tests compare the JSON answer with what `FakePlatform`
 * recorded and with the captured log lines. Failures come from setting the platform's result and
 * error fields before a call, so a test can reach them without a real opener or launcher. Most log
 * expectations compare the whole list, so an added, missing or reordered line fails too.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "corvane_app/logging.hpp"
#include "fs_util.hpp"
#include "test_app.hpp"

namespace corvane_app {
namespace {

namespace fs = std::filesystem;
using logging::CapturedLine;
using testing::js;
using testing::TestApp;

// Expected both for a refused path and for an opener that fails: the user reads one sentence, and
// only the log tells the cases apart.
constexpr const char* kNotOpened = "The folder couldn't be opened. You can find it in Finder.";

// Built by the JSON library so that quotes and line breaks in a path arrive escaped; the refusal
// test sends a path holding both.
std::string path_args(const std::string& path) { return nlohmann::json{{"path", path}}.dump(); }

class OpenFolder : public ::testing::Test {
 protected:
  // Registers the folder in the state directly, in place of running an export. It is also created
  // on disk, because a listed folder that no longer exists is refused.
  OpenFolder() {
    fs::create_directories(exported);
    t.state.export_folders.push_back(exported);
  }
  TestApp t;
  // Declared after `t`, since its initialiser reads `t.root`. The dash in the name is not ASCII,
  // so paths and log texts are also tried with multi-byte UTF-8.
  fs::path exported = t.root / "Desktop" / "Corvane" / "Ana — 2026-01-02";
  logging::Capture log;
};

TEST_F(OpenFolder, OpensAFolderThisRunExportedAsSent) {
  // One folder in three spellings: as exported, with a trailing slash, and with a doubled slash
  // and a "." step before the last name. They differ as strings but must all be accepted.
  for (std::string sent :
       {exported.string(), exported.string() + "/",
        exported.parent_path().string() + "//./" + exported.filename().string()}) {
    auto a = t.call("open_folder", path_args(sent));
    EXPECT_TRUE(a.resolved) << sent;
    EXPECT_EQ(a.json, "null");
    // The opener gets the text exactly as it was sent, not a normalised form.
    EXPECT_EQ(t.platform.opened().back(), sent);
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(OpenFolder, RefusesEverythingElseWithoutRunningTheOpener) {
  fs::path other = t.root / "Other";
  fs::create_directories(other);
  std::string upper = (exported.parent_path() / "ANA — 2026-01-02").string();
  std::string dotdot = (exported / ".." / exported.filename()).string();
  // In turn: a folder that exists but was not exported, the exported name in other letter case, a
  // detour through ".." that ends at the exported folder, an empty path, and a path with quotes
  // and a line break. The second is refused even where the file system ignores case, and the third
  // although it leads to the right place.
  for (std::string sent :
       {other.string(), upper, dotdot, std::string(), std::string("/\"quoted\"\n")}) {
    // A fresh capture for each input, so the comparison below sees just the one line that this
    // call logged.
    logging::Capture capture;
    auto a = t.call("open_folder", path_args(sent));
    EXPECT_FALSE(a.resolved) << sent;
    EXPECT_EQ(a.json, js(kNotOpened));
    EXPECT_EQ(capture.lines(),
              (std::vector<CapturedLine>{{"ERROR", "open_folder",
                                          "refused to open " + detail::quoted(sent) +
                                              ": not a folder this session exported"}}));
  }
  // A folder that was exported and then removed is refused the same way.
  fs::remove_all(exported);
  // The folder is still listed in `export_folders` here, so being listed is not enough: it must
  // exist when the call is made.
  EXPECT_FALSE(t.call("open_folder", path_args(exported.string())).resolved);
  EXPECT_TRUE(t.platform.opened().empty());
}

TEST_F(OpenFolder, AFailingOpenerGivesTheSentenceAndItsDetail) {
  // A status that is not a success means the opener ran and failed; the `fail_text` result below
  // means it could not be started. The answer is the same, the log wording differs.
  t.platform.open_result = ExitStatus{false, "exit status: 4"};
  EXPECT_EQ(t.call("open_folder", path_args(exported.string())).json, js(kNotOpened));
  t.platform.open_result =
      corvane_app::fail_text(std::string("No such file or directory (os error 2)"));
  EXPECT_EQ(t.call("open_folder", path_args(exported.string())).json, js(kNotOpened));
  EXPECT_EQ(
      log.lines(),
      (std::vector<CapturedLine>{
          {"ERROR", "open_folder", "open exited with exit status: 4"},
          {"ERROR", "open_folder", "could not run open: No such file or directory (os error 2)"},
      }));
}

class Relaunch : public ::testing::Test {
 protected:
  // Puts a one-byte `snapshots/current.db` in the data folder, where an import keeps its private
  // copy. It is the single file that the "(1 files)" log line counts.
  void leave_copy() {
    fs::create_directories(t.platform.data_dir / "snapshots");
    std::ofstream(t.platform.data_dir / "snapshots" / "current.db") << "x";
  }
  bool copy_left() { return fs::exists(t.platform.data_dir / "snapshots" / "current.db"); }
  TestApp t;
  // Only a path: no test creates it on disk, so the bundle has to be derived from the executable's
  // path.
  fs::path bundle = t.root / "Applications" / "Corvane.app";
  logging::Capture log;
};

// The bundle check has to come before any clean-up: a refused relaunch must leave the private copy
// in place, because this instance goes on using it.
TEST_F(Relaunch, OutsideABundleItFailsAndTouchesNothing) {
  leave_copy();
  auto a = t.call("relaunch_app");
  EXPECT_EQ(a.json, js(std::string(kGenericSentence)));
  EXPECT_TRUE(copy_left());
  EXPECT_TRUE(t.platform.launched().empty());
  EXPECT_TRUE(t.platform.exits().empty());
  EXPECT_EQ(
      log.lines(),
      (std::vector<CapturedLine>{
          {"ERROR", "relaunch_app", "relaunch: this copy is not running from an .app bundle"}}));
}

TEST_F(Relaunch, RemovesTheCopyStartsANewInstanceAndExitsSoon) {
  leave_copy();
  // The executable lies three levels below the bundle (Contents, MacOS, Corvane). The launcher
  // must be given the bundle itself, so those three are stripped.
  t.platform.exe = bundle / "Contents" / "MacOS" / "Corvane";
  auto a = t.call("relaunch_app");
  EXPECT_TRUE(a.resolved);
  EXPECT_EQ(a.json, "null");
  EXPECT_FALSE(copy_left());
  EXPECT_EQ(t.platform.launched(), std::vector<fs::path>{bundle});
  // The exit is requested with a delay of 300 ms and code 0. The fake records the request, so the
  // test process lives on to check it.
  EXPECT_EQ(t.platform.exits(), (std::vector<std::pair<std::chrono::milliseconds, int>>{
                                    {std::chrono::milliseconds(300), 0}}));
  // The order matters: the copy is removed before the new instance is opened, so the removal can't
  // hit files of the new one.
  EXPECT_EQ(
      log.lines(),
      (std::vector<CapturedLine>{
          {"INFO", "relaunch_app", "removed the private copy (1 files)"},
          {"INFO", "relaunch_app", "opened a new copy of " + bundle.string() + "; this one exits"},
      }));
}

// Covers a launcher that can't be run and one that runs but reports failure. In both cases no exit
// may be requested, or the user would be left with no running app. No copy was left here, so the
// log has no removal line.
TEST_F(Relaunch, ALauncherFailureKeepsThisInstanceRunning) {
  t.platform.exe = bundle / "Contents" / "MacOS" / "Corvane";
  t.platform.launch_result = corvane_app::fail_text(std::string("Permission denied (os error 13)"));
  EXPECT_FALSE(t.call("relaunch_app").resolved);
  t.platform.launch_result = ExitStatus{false, "exit status: 1"};
  EXPECT_FALSE(t.call("relaunch_app").resolved);
  EXPECT_TRUE(t.platform.exits().empty());
  EXPECT_EQ(log.lines(),
            (std::vector<CapturedLine>{
                {"ERROR", "relaunch_app",
                 "relaunch: could not run open: Permission denied (os error 13)"},
                {"ERROR", "relaunch_app",
                 "relaunch: open -n " + bundle.string() + " exited with exit status: 1"},
            }));
}

TEST(SettingsPanes, OpenTheirPrivacyPaneOrSayHowToGetThere) {
  TestApp t;
  logging::Capture log;
  EXPECT_EQ(t.call("open_access_settings").json, "null");
  EXPECT_EQ(t.call("open_contacts_settings").json, "null");
  EXPECT_EQ(t.platform.opened(),
            (std::vector<std::string>{
                "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles",
                "x-apple.systempreferences:com.apple.preference.security?Privacy_Contacts"}));
  // Both commands go through the same opener, so one setting fails them both. The sentences then
  // differ only in the pane they name.
  t.platform.open_result = ExitStatus{false, "exit status: 1"};
  EXPECT_EQ(t.call("open_access_settings").json,
            js("System Settings couldn't be opened. Open it from the Apple menu, then go to "
               "Privacy & Security and "
               "Full Disk Access."));
  EXPECT_EQ(t.call("open_contacts_settings").json,
            js("System Settings couldn't be opened. Open it from the Apple menu, then go to "
               "Privacy & Security and "
               "Contacts."));
  EXPECT_EQ(log.lines(), (std::vector<CapturedLine>{
                             {"ERROR", "open_access_settings", "open exited with exit status: 1"},
                             {"ERROR", "open_contacts_settings", "open exited with exit status: 1"},
                         }));
}

TEST(DefaultOutputDir, ProposesTheDesktopEvenWhenMissing) {
  TestApp t;
  logging::Capture log;
  EXPECT_EQ(t.call("default_output_dir").json, js((t.platform.home / "Desktop").string()));
  // The command only proposes a path; creating the folder is not its job.
  EXPECT_FALSE(fs::exists(t.platform.home / "Desktop"));
  // From here on the home lookup fails with this text. It reaches the log, while the user gets the
  // generic sentence.
  t.platform.home_error = "HOME is not set";
  auto a = t.call("default_output_dir");
  EXPECT_EQ(a.json, js(std::string(kGenericSentence)));
  EXPECT_EQ(log.lines(),
            (std::vector<CapturedLine>{
                {"ERROR", "default_output_dir", "no Desktop or home folder: HOME is not set"}}));
}

class Onboarding : public ::testing::Test {
 protected:
  // Returns the raw bytes rather than parsed JSON, so the tests also pin the indentation and the
  // final line break. If the file can't be read, the comparison fails against whatever `out`
  // holds.
  std::string file() {
    std::string out;
    detail::read_file(t.platform.data_dir / "settings.json", out);
    return out;
  }
  TestApp t;
  logging::Capture log;
};

TEST_F(Onboarding, StoresTheStateAndReadsItBack) {
  EXPECT_EQ(t.call("get_onboarding_state").json, js("none"));
  EXPECT_EQ(t.call("set_onboarding_state", R"({"state": "awaiting-access"})").json, "null");
  EXPECT_EQ(t.call("get_onboarding_state").json, js("awaiting-access"));
  // Setting "none" writes the key rather than removing it.
  EXPECT_EQ(t.call("set_onboarding_state", R"({"state": "none"})").json, "null");
  EXPECT_EQ(file(), "{\n  \"onboarding\": \"none\"\n}\n");
  EXPECT_EQ(log.lines(),
            (std::vector<CapturedLine>{{"INFO", "set_onboarding_state", "awaiting-access"},
                                       {"INFO", "set_onboarding_state", "none"}}));
}

TEST_F(Onboarding, RejectsOtherValuesBeforeTouchingTheFile) {
  fs::create_directories(t.platform.data_dir);
  // Written on one line on purpose: a save would lay it out over several lines, so identical bytes
  // afterwards show that the file was not rewritten.
  std::string before = R"({"contactsNames": true, "onboarding": "awaiting-access", "x": 1})";
  std::ofstream(t.platform.data_dir / "settings.json") << before;
  // Wrong case, spaces at either end, an underscore, nothing at all and a trailing line break: the
  // match is exact, with no trimming or folding.
  for (std::string value : {"Awaiting-Access", " none", "none ", "awaiting_access", "", "none\n"}) {
    logging::Capture capture;
    auto a = t.call("set_onboarding_state", nlohmann::json{{"state", value}}.dump());
    EXPECT_EQ(a.json, js(std::string(kGenericSentence))) << value;
    EXPECT_EQ(capture.lines(),
              (std::vector<CapturedLine>{{"ERROR", "set_onboarding_state",
                                          "unknown onboarding state " + detail::quoted(value)}}));
  }
  EXPECT_EQ(file(), before);
  // Other keys survive a set.
  t.call("set_onboarding_state", R"({"state": "none"})");
  EXPECT_EQ(file(), "{\n  \"contactsNames\": true,\n  \"onboarding\": \"none\",\n  \"x\": 1\n}\n");
}

TEST_F(Onboarding, OddStoredValuesReadAsNone) {
  fs::create_directories(t.platform.data_dir);
  // A wrong type, a number, a wrong case and text that isn't JSON all read as "none" instead of
  // failing, so a damaged settings file can't block the start.
  for (const char* content : {R"({"onboarding": true})", R"({"onboarding": 15})",
                              R"({"onboarding": "AWAITING-ACCESS"})", "not json"}) {
    std::ofstream(t.platform.data_dir / "settings.json") << content;
    EXPECT_EQ(t.call("get_onboarding_state").json, js("none")) << content;
  }
}

TEST_F(Onboarding, FailuresCarryTheGenericSentence) {
  // A folder under the temporary name makes the save fail, since the new content is written to
  // `settings.json.tmp` first.
  fs::create_directories(t.platform.data_dir / "settings.json.tmp");
  EXPECT_EQ(t.call("set_onboarding_state", R"({"state": "none"})").json,
            js(std::string(kGenericSentence)));
  // Unlike odd file content, a data folder that can't be found is an error for the getter too, not
  // "none".
  t.platform.data_error = "no home";
  EXPECT_EQ(t.call("get_onboarding_state").json, js(std::string(kGenericSentence)));
  EXPECT_EQ(log.lines(),
            (std::vector<CapturedLine>{
                {"ERROR", "set_onboarding_state", "saving settings: Is a directory (os error 21)"},
                {"ERROR", "get_onboarding_state", "no app data folder: no home"},
            }));
}

}  // namespace
}  // namespace corvane_app
