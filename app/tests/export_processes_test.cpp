// Exports run as whole application processes: two at once into one folder,
// one killed half way, one whose writes fail. Whatever happens, a folder
// under an export's name is a complete export of one process, and nothing
// else is left under such a name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corvane_app/export.hpp"
#include "corvane_app/platform.hpp"
#include "cv_testkit/chat_db.hpp"
#include "cv_testkit/child_process.hpp"
#include "cv_testkit/folder_state.hpp"
#include "cv_testkit/message_rows.hpp"
#include "cv_testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace rows = cv_testkit::message_rows;
using nlohmann::json;

constexpr const char* kSaveFailed =
    "Corvane couldn't save to that folder. Choose another folder, or check that the disk has "
    "free space.";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// One running probe, its standard output read line by line.
class Probe {
 public:
  explicit Probe(const std::vector<std::string>& args) : child_(with_program(args)) {}

  // The next line, without its line feed; empty at the end.
  std::string line() { return child_.line(); }

  struct Result {
    bool killed = false;  // by SIGKILL
    int code = -1;        // exit code when not killed
    std::vector<std::string> lines;
    std::string answer_kind;          // "resolved" or "rejected"
    std::string answer;               // its JSON
    std::vector<std::string> errors;  // the export's ERROR log lines
  };

  Result finish() {
    Result r;
    auto ended = child_.finish();
    for (const std::string& l : ended.lines) {
      r.lines.push_back(l);
      for (const char* kind : {"resolved", "rejected"})
        if (l.rfind(std::string(kind) + " ", 0) == 0) {
          r.answer_kind = kind;
          r.answer = l.substr(std::string(kind).size() + 1);
        }
      if (l.rfind("log ERROR ", 0) == 0) r.errors.push_back(l.substr(10));
    }
    r.killed = WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == SIGKILL;
    if (WIFEXITED(ended.status)) r.code = WEXITSTATUS(ended.status);
    return r;
  }

 private:
  static std::vector<std::string> with_program(const std::vector<std::string>& args) {
    std::vector<std::string> all{CORVANE_EXPORT_PROBE};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }

  cv_testkit::ChildProcess child_;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// A Messages folder whose busiest conversation has `count` messages, some of
// them with attachments, beside a small second conversation.
class ExportProcesses : public ::testing::Test {
 protected:
  void make_messages(int count, int attachments) {
    fs::path folder = home() / "Library/Messages";
    fs::create_directories(folder / "Attachments");
    auto db = cv_testkit::ChatDb::create(folder / "chat.db");
    db.exec("BEGIN");
    int64_t ann = db.add_handle("ann@example.com");
    int64_t bob = db.add_handle("bob@example.com");
    int64_t busy = db.add_chat("ann@example.com", {ann});
    int64_t quiet = db.add_chat("bob@example.com", {bob});
    const int64_t start = 700000000000000000;
    for (int i = 0; i < count; ++i) {
      std::string text = "message " + std::to_string(i) + ", with \"quotes\"" +
                         (i % 7 == 0 ? "\nand a second line" : "");
      int64_t date = start + int64_t{i} * 60'000'000'000;
      int64_t m = i % 2 ? db.add_message(rows::received(text, date, ann), busy)
                        : db.add_message(rows::sent(text, date), busy);
      if (i < attachments) {
        std::string name = "photo" + std::to_string(i) + ".jpg";
        std::ofstream(folder / "Attachments" / name) << "jpeg bytes " << i;
        db.add_attachment({{"filename", "~/Library/Messages/Attachments/" + name},
                           {"transfer_state", 5},
                           {"mime_type", "image/jpeg"}},
                          m);
      }
    }
    db.add_message(rows::received("hi", start, bob), quiet);
    db.exec("COMMIT");
    db.close();
  }

  fs::path home() const { return dir.path() / "home"; }
  fs::path messages() const { return home() / "Library/Messages"; }

  // A state folder of its own for each probe, as two installations have.
  fs::path state(const std::string& name) const { return dir.path() / "state" / name; }

  std::vector<std::string> args(const fs::path& output, const std::string& zone,
                                const std::string& state_name) const {
    return {"--home",       home().string(), "--state", state(state_name).string(),
            "--output",     output.string(), "--zone",  zone,
            "--attachments"};
  }

  // What the user sees in the Corvane folder: the names not hidden.
  static std::set<std::string> visible(const fs::path& root) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root, ec)) {
      std::string name = e.path().filename().string();
      if (name.front() != '.') out.insert(name);
    }
    return out;
  }
  static std::set<std::string> hidden(const fs::path& root) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root, ec)) {
      std::string name = e.path().filename().string();
      if (name.front() == '.') out.insert(name);
    }
    return out;
  }

  // A complete export: run one probe and return its folder.
  fs::path export_once(const fs::path& output, const std::string& zone = "UTC") {
    fs::create_directories(output);
    Probe p(args(output, zone, "single"));
    auto r = p.finish();
    EXPECT_EQ(r.code, 0) << joined(r.lines);
    EXPECT_EQ(r.answer_kind, "resolved") << joined(r.lines);
    if (r.answer_kind != "resolved") return {};
    return json::parse(r.answer)["folder"].get<std::string>();
  }

  cv_testkit::TempDir dir{"corvane-export-processes"};
};

// The files of a complete export folder, the report left out (it holds the
// time of the export).
std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    std::string rel = fs::relative(e.path(), folder).string();
    if (rel == "export-report.json") continue;
    out[rel] = e.is_directory() ? "<folder>" : read_file(e.path());
  }
  return out;
}

TEST_F(ExportProcesses, TwoProcessesIntoOneFolderMakeTwoCompleteExports) {
  make_messages(3000, 4);
  // Two zones of one date, so that both exports want the same folder name,
  // but whose spreadsheets differ.
  const std::string zones[] = {"UTC", "Atlantic/Reykjavik"};
  std::map<std::string, std::map<std::string, std::string>> expected;
  for (const auto& zone : zones) {
    fs::path folder = export_once(dir.path() / ("reference " + zone), zone);
    ASSERT_FALSE(folder.empty());
    expected[zone] = contents(folder);
    ASSERT_EQ(expected[zone].count("messages.csv"), 1u);
    ASSERT_EQ(expected[zone].count("transcript.pdf"), 1u);
    ASSERT_EQ(expected[zone].count("attachment-index.csv"), 1u);
  }
  ASSERT_NE(expected[zones[0]]["messages.csv"], expected[zones[1]]["messages.csv"]);

  constexpr int kRounds = 30;
  int bad_rounds = 0;
  for (int round = 0; round < kRounds; ++round) {
    const fs::path output = dir.path() / ("round " + std::to_string(round));
    const fs::path go = dir.path() / ("go " + std::to_string(round));
    fs::create_directories(output);
    std::vector<std::unique_ptr<Probe>> probes;
    for (int i = 0; i < 2; ++i) {
      auto a = args(output, zones[i], "process " + std::to_string(i));
      a.insert(a.end(), {"--wait-for", go.string()});
      probes.push_back(std::make_unique<Probe>(a));
    }
    for (auto& p : probes) ASSERT_EQ(p->line(), "ready");
    std::ofstream(go) << "go";

    std::vector<std::string> faults;
    std::set<fs::path> folders;
    for (int i = 0; i < 2; ++i) {
      auto r = probes[i]->finish();
      if (r.code != 0 || r.answer_kind != "resolved") {
        faults.push_back(zones[i] + " failed: " + joined(r.lines));
        continue;
      }
      fs::path folder = json::parse(r.answer)["folder"].get<std::string>();
      folders.insert(folder);
      if (contents(folder) != expected[zones[i]])
        faults.push_back(zones[i] + ": " + folder.string() + " is not its own complete export");
      if (!json::parse(read_file(folder / "export-report.json")).is_object())
        faults.push_back(zones[i] + ": no report");
    }
    if (folders.size() != 2) faults.push_back("both exports went to one folder");
    const fs::path root = output / "Corvane";
    if (visible(root).size() != 2 || !hidden(root).empty())
      faults.push_back("the Corvane folder holds more than the two exports");
    if (!faults.empty()) {
      ++bad_rounds;
      ADD_FAILURE() << "round " << round << ":\n" << joined(faults);
    }
  }
  EXPECT_EQ(bad_rounds, 0) << "of " << kRounds << " rounds";
}

// The Messages folder, the app's saved state and the names in the Corvane
// folder, which no failed export may change.
struct Untouched {
  cv_testkit::FolderState messages, saved;
  std::set<std::string> names;
};

class FailedExports : public ExportProcesses {
 protected:
  void SetUp() override {
    make_messages(20000, 3);
    // Saved state of the app: its settings file.
    fs::create_directories(data_dir());
    std::ofstream(data_dir() / "settings.json") << R"({"onboarding":"done"})";
    first = export_once(output());
    ASSERT_FALSE(first.empty());
    base = first.filename().string();
  }

  fs::path output() const { return dir.path() / "Documents"; }
  fs::path root() const { return output() / "Corvane"; }
  // An export of another process into output(), held while it writes its
  // PDF until the file `release` exists.
  std::unique_ptr<Probe> held_export(const fs::path& release) {
    auto a = args(output(), "UTC", "live");
    a.insert(a.end(), {"--hold-in-pdf", release.string()});
    auto live = std::make_unique<Probe>(a);
    EXPECT_EQ(live->line(), "ready");
    EXPECT_EQ(live->line(), "holding pdf");
    return live;
  }
  fs::path data_dir() const {
    return state("failing") / "home/.local/share" / corvane_app::kBundleIdentifier;
  }
  // Whether an export's folder in `root` is recorded for a later clean-up.
  bool recorded(const fs::path& root) const {
    auto roots = corvane_app::export_::read_pending_exports(data_dir(), "test");
    return std::find(roots.begin(), roots.end(), root) != roots.end();
  }

  Untouched now() const {
    Untouched u;
    u.messages = cv_testkit::folder_state(messages());
    std::error_code ec;
    if (fs::exists(data_dir(), ec)) {
      // The record of where exports write is kept up by every export.
      for (auto& [path, what] : cv_testkit::folder_state(data_dir()))
        if (path.rfind("snapshots", 0) != 0 && path.rfind("pending-exports", 0) != 0)
          u.saved[path] = what;
    }
    u.names = visible(root());
    return u;
  }

  // Another export after the failed one takes the name it would have had.
  void next_export_takes(const std::string& name, const fs::path& out) {
    fs::path folder = export_once(out);
    EXPECT_EQ(folder, out / "Corvane" / name);
  }

  fs::path first;
  std::string base;
};

TEST_F(FailedExports, AKilledExportLeavesNoFolderThatLooksLikeOne) {
  int n = 2;
  for (const char* point : {"csv", "pdf", "attachments"}) {
    SCOPED_TRACE(point);
    Untouched before = now();
    auto a = args(output(), "UTC", "failing");
    a.insert(a.end(), {"--kill-at", point});
    Probe p(a);
    auto r = p.finish();
    EXPECT_TRUE(r.killed) << joined(r.lines);
    EXPECT_EQ(r.lines.back(), std::string("killed ") + point);
    Untouched after = now();
    EXPECT_EQ(after.names, before.names);
    EXPECT_EQ(after.messages, before.messages);
    EXPECT_EQ(after.saved, before.saved);
    // What it left is hidden, and holds no file under a final name half
    // written: its spreadsheet is whole or absent.
    for (const auto& name : hidden(root())) {
      fs::path left = root() / name;
      EXPECT_EQ(name.rfind("." + base + ".partial-", 0), 0u) << name;
      EXPECT_FALSE(fs::exists(left / "export-report.json")) << name;
    }
    next_export_takes(base + " (" + std::to_string(n++) + ")", output());
  }
}

TEST_F(FailedExports, TheNextExportRemovesWhatAKilledOneLeftButNotALiveOnesFolderNorTheUsers) {
  const fs::path release = dir.path() / "release";
  auto live = held_export(release);
  ASSERT_FALSE(HasFailure());
  const std::set<std::string> live_folder = hidden(root());
  ASSERT_EQ(live_folder.size(), 1u);

  // A killed export leaves its spreadsheet in a hidden folder beside the
  // live one's, which it does not take for abandoned.
  auto killed_args = args(output(), "UTC", "failing");
  killed_args.insert(killed_args.end(), {"--kill-at", "pdf"});
  Probe killed(killed_args);
  ASSERT_TRUE(killed.finish().killed);
  std::set<std::string> left;
  for (const auto& name : hidden(root()))
    if (!live_folder.count(name)) left.insert(name);
  ASSERT_EQ(left.size(), 1u);
  ASSERT_TRUE(fs::exists(root() / *left.begin() / "messages.csv"));
  ASSERT_TRUE(fs::exists(root() / *live_folder.begin()));

  // A folder of the user's with a working folder's name, but none of
  // Corvane's: it carries no mark.
  const std::string users = "." + base + ".partial-0123456789abcdef";
  fs::create_directories(root() / users);
  std::ofstream(root() / users / "notes.txt") << "the user's own";

  next_export_takes(base + " (2)", output());
  // The killed export's messages are gone; the live one's folder is whole,
  // and the user's is as it was.
  std::set<std::string> kept = live_folder;
  kept.insert(users);
  EXPECT_EQ(hidden(root()), kept);
  EXPECT_TRUE(fs::exists(root() / *live_folder.begin() / "messages.csv"));
  EXPECT_EQ(read_file(root() / users / "notes.txt"), "the user's own");

  std::ofstream(release) << "go";
  auto r = live->finish();
  EXPECT_EQ(r.answer_kind, "resolved") << joined(r.lines);
  if (r.answer_kind == "resolved") {
    EXPECT_EQ(json::parse(r.answer)["folder"].get<std::string>(),
              (root() / (base + " (3)")).string());
  }
  EXPECT_EQ(hidden(root()), std::set<std::string>{users});
}

// Whether a probe logged the removal of a working folder in `root`.
bool removal_logged(const Probe::Result& r, const fs::path& root) {
  const std::string said = "log INFO removed the unfinished export folder \"" + root.string();
  for (const auto& l : r.lines)
    if (l.rfind(said, 0) == 0) return true;
  return false;
}

TEST_F(FailedExports, WhatAKilledExportLeftGoesAtTheNextImportOrExportWhereverThatGoes) {
  // A folder of the user's under a working folder's name, and a live export
  // of another process, both in the folder the killed exports write to.
  const std::string users = "." + base + ".partial-0123456789abcdef";
  fs::create_directories(root() / users);
  std::ofstream(root() / users / "notes.txt") << "the user's own";
  const fs::path release = dir.path() / "release";
  auto live = held_export(release);
  ASSERT_FALSE(HasFailure());
  const std::set<std::string> kept = hidden(root());
  ASSERT_EQ(kept.size(), 2u);
  std::string live_folder;
  for (const auto& name : kept)
    if (name != users) live_folder = name;

  auto kill_one = [&] {
    auto a = args(output(), "UTC", "failing");
    a.insert(a.end(), {"--kill-at", "pdf"});
    Probe killed(a);
    EXPECT_TRUE(killed.finish().killed);
    EXPECT_EQ(hidden(root()).size(), kept.size() + 1);
  };
  const fs::path elsewhere = dir.path() / "Elsewhere";
  fs::create_directories(elsewhere);

  {
    SCOPED_TRACE("an export into another folder");
    // Its import is done before the export is killed, so that only its
    // export can find what that left.
    const fs::path go = dir.path() / "go";
    auto a = args(elsewhere, "UTC", "failing");
    a.insert(a.end(), {"--wait-for", go.string()});
    Probe next(a);
    ASSERT_EQ(next.line(), "ready");
    kill_one();
    std::ofstream(go) << "go";
    auto r = next.finish();
    EXPECT_EQ(r.answer_kind, "resolved") << joined(r.lines);
    EXPECT_EQ(hidden(root()), kept);
    EXPECT_TRUE(removal_logged(r, root())) << joined(r.lines);
  }
  auto import_only = [&] {
    auto a = args(elsewhere, "UTC", "failing");
    a.push_back("--import-only");
    Probe next(a);
    auto r = next.finish();
    EXPECT_EQ(r.code, 0) << joined(r.lines);
    return r;
  };
  {
    SCOPED_TRACE("an import");
    kill_one();
    auto r = import_only();
    EXPECT_EQ(hidden(root()), kept);
    EXPECT_TRUE(removal_logged(r, root())) << joined(r.lines);
  }
  EXPECT_TRUE(fs::exists(root() / live_folder / "messages.csv"));
  EXPECT_EQ(read_file(root() / users / "notes.txt"), "the user's own");

  // Once the live export is done nothing of Corvane's is left there, and the
  // next import lets go of the folder.
  EXPECT_TRUE(recorded(root()));
  std::ofstream(release) << "go";
  EXPECT_EQ(live->finish().answer_kind, "resolved");
  import_only();
  EXPECT_FALSE(recorded(root()));
  EXPECT_EQ(hidden(root()), std::set<std::string>{users});
}

TEST_F(FailedExports, ADamagedRecordOfWhereExportsWriteStopsNoExport) {
  std::ofstream(data_dir() / "pending-exports") << "\xff\xfe damaged /tmp";
  Probe p(args(output(), "UTC", "failing"));
  auto r = p.finish();
  EXPECT_EQ(r.code, 0) << joined(r.lines);
  ASSERT_EQ(r.answer_kind, "resolved") << joined(r.lines);
  EXPECT_EQ(json::parse(r.answer)["folder"].get<std::string>(),
            (root() / (base + " (2)")).string());
  // Taken as empty and written anew by the clean-up beside the import (which
  // logs the damage under its own area); the export's own record went with
  // its end.
  EXPECT_EQ(read_file(data_dir() / "pending-exports"), "");
  EXPECT_FALSE(recorded(root()));
}

// Another process holds the lock of the shared list of where exports write
// (another Corvane, a disk slow to sync) for the whole test, far longer than
// any wait of an export: an export killed at any point is still recorded, and
// the next import, wherever it goes, removes what it left.
TEST_F(FailedExports, AKilledExportIsFoundAgainWhateverTheListsLockIsDoing) {
  const fs::path lock_file =
      data_dir() / std::string(corvane_app::export_::kPendingExportsLockName);
  int other = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  const fs::path elsewhere = dir.path() / "Elsewhere";
  fs::create_directories(elsewhere);
  for (const char* point : {"csv", "pdf", "attachments"}) {
    SCOPED_TRACE(point);
    auto a = args(output(), "UTC", "failing");
    a.insert(a.end(), {"--kill-at", point});
    Probe killed(a);
    ASSERT_TRUE(killed.finish().killed);
    ASSERT_EQ(hidden(root()).size(), 1u);
    EXPECT_TRUE(recorded(root()));

    auto i = args(elsewhere, "UTC", "failing");
    i.push_back("--import-only");
    Probe next(i);
    auto r = next.finish();
    EXPECT_EQ(r.code, 0) << joined(r.lines);
    EXPECT_TRUE(hidden(root()).empty()) << joined(r.lines);
    EXPECT_TRUE(removal_logged(r, root())) << joined(r.lines);
  }
  ::close(other);
}

TEST_F(FailedExports, WritesThatFailEndWithAMessageAndNoFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    std::string cause;
    std::function<void()> before, after;
  };
  const fs::path other = dir.path() / "Elsewhere";
  export_once(other);
  Case cases[] = {
      {"file size limit", {"--file-size-limit", "65536"}, "File too large", {}, {}},
      {"read-only folder",
       {},
       "Permission denied",
       [&] { ::chmod(root().c_str(), 0555); },
       [&] { ::chmod(root().c_str(), 0755); }},
      {"output folder removed while the transcript renders",
       {"--remove-during-pdf", other.string()},
       "No such file or directory",
       {},
       {}},
  };
  int n = 2;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool removes = !c.extra.empty() && c.extra[0] == "--remove-during-pdf";
    const fs::path out = removes ? other : output();
    Untouched before = now();
    if (c.before) c.before();
    auto a = args(out, "UTC", "failing");
    a.insert(a.end(), c.extra.begin(), c.extra.end());
    Probe p(a);
    auto r = p.finish();
    if (c.after) c.after();
    EXPECT_EQ(r.code, 1) << joined(r.lines);
    EXPECT_EQ(r.answer_kind, "rejected") << joined(r.lines);
    EXPECT_EQ(r.answer, json(kSaveFailed).dump());
    ASSERT_EQ(r.errors.size(), 1u) << joined(r.lines);
    // The log says where and why.
    EXPECT_NE(r.errors[0].find((out / "Corvane").string()), std::string::npos) << r.errors[0];
    EXPECT_NE(r.errors[0].find(base), std::string::npos) << r.errors[0];
    EXPECT_NE(r.errors[0].find(c.cause), std::string::npos) << r.errors[0];
    Untouched after = now();
    EXPECT_EQ(after.names, before.names);
    EXPECT_EQ(after.messages, before.messages);
    EXPECT_EQ(after.saved, before.saved);
    EXPECT_TRUE(hidden(root()).empty());
    if (removes) {
      EXPECT_FALSE(fs::exists(other));
      next_export_takes(base, other);
    } else {
      EXPECT_TRUE(hidden(out / "Corvane").empty());
      next_export_takes(base + " (" + std::to_string(n++) + ")", out);
    }
  }
}

}  // namespace
