// Imports run as whole processes, one killed with SIGKILL while it copies the
// Messages database into the temporary folder: the next import removes the
// copy it left, and nothing else that is there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cv_core/owned_folder.hpp"
#include "cv_testkit/chat_db.hpp"
#include "cv_testkit/child_process.hpp"
#include "cv_testkit/mac_home.hpp"
#include "cv_testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using cv_core::OWNED_FOLDER_MARK;

// One running copy_tool, its output read line by line.
struct Import : cv_testkit::ChildProcess {
  explicit Import(std::vector<std::string> args)
      : ChildProcess((args.insert(args.begin(), CV_COPY_TOOL), std::move(args))) {}
};

std::set<fs::path> folders_in(const fs::path& dir) {
  std::set<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path());
  return out;
}

TEST(AbandonedPrivateCopies, TheNextImportRemovesAKilledOnesCopyAndNothingElse) {
  cv_testkit::MacHome home;
  {
    // Write-ahead-log mode with no writer: the database is copied privately,
    // in many blocks.
    auto db = home.create_chat_db(cv_testkit::ChatDbLayout::modern(),
                                  cv_testkit::JournalMode::Wal);
    db.exec("BEGIN");
    for (int i = 1; i <= 400; ++i)
      db.add_message({{"ROWID", i}, {"text", std::string(900, 'm')}, {"date", 0}});
    db.exec("COMMIT");
  }
  ASSERT_FALSE(fs::exists(home.chat_db_path().string() + "-wal"));
  cv_testkit::TempDir tmp("cv-killed-import-tmp");
  cv_testkit::TempDir out("cv-killed-import-out");
  cv_testkit::ScopedEnv scoped_tmp("TMPDIR", tmp.path());
  const std::string src = home.chat_db_path().string();
  const std::string home_dir = home.home().string();

  // A live import in another process, held during its copy.
  Import live({src, (out / "live.db").string(), home_dir, (out / "release").string()});
  ASSERT_EQ(live.line(), "copying");
  const auto held = folders_in(tmp.path());
  ASSERT_EQ(held.size(), 1u);
  const fs::path live_folder = *held.begin();

  // One killed during its copy: its own start took nothing of the live one's.
  Import killed({src, (out / "killed.db").string(), home_dir, (out / "never").string()});
  ASSERT_EQ(killed.line(), "copying");
  killed.kill();
  auto [killed_lines, killed_status] = killed.finish();
  ASSERT_TRUE(WIFSIGNALED(killed_status) && WTERMSIG(killed_status) == SIGKILL);
  // It left part of the user's messages behind.
  std::set<fs::path> left;
  for (const auto& f : folders_in(tmp.path()))
    if (f != live_folder) left.insert(f);
  ASSERT_EQ(left.size(), 1u);
  const fs::path killed_folder = *left.begin();
  ASSERT_GT(fs::file_size(killed_folder / "chat.db"), 0u);
  ASSERT_LT(fs::file_size(killed_folder / "chat.db"), fs::file_size(src));
  ASSERT_TRUE(fs::exists(live_folder / "chat.db"));

  // Of the copies' naming, but none of Corvane's: no mark.
  const fs::path look_alike = tmp / "corvane-source-AbC123";
  fs::create_directories(look_alike);
  std::ofstream(look_alike / "chat.db") << "the user's own";
  // Another user's, marked and unlocked, considered only by that user.
  const bool root_user = ::geteuid() == 0;
  const fs::path someone_else = tmp / "corvane-source-Zz9Zz9";
  if (root_user) {
    fs::create_directories(someone_else);
    std::ofstream(someone_else / OWNED_FOLDER_MARK) << someone_else.filename().string();
    std::ofstream(someone_else / "chat.db") << "theirs";
    ASSERT_EQ(::chown((someone_else / OWNED_FOLDER_MARK).c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(someone_else.c_str(), 65534, 65534), 0);
  }

  Import next({src, (out / "next.db").string(), home_dir});
  auto [next_lines, next_status] = next.finish();
  EXPECT_EQ(next_lines,
            (std::vector<std::string>{"removed " + killed_folder.string(), "done"}));
  EXPECT_TRUE(WIFEXITED(next_status) && WEXITSTATUS(next_status) == 0);
  EXPECT_FALSE(fs::exists(killed_folder));
  EXPECT_TRUE(fs::exists(live_folder / "chat.db"));
  EXPECT_TRUE(fs::exists(live_folder / OWNED_FOLDER_MARK));
  EXPECT_TRUE(fs::exists(look_alike / "chat.db"));
  if (root_user) {
    EXPECT_TRUE(fs::exists(someone_else / "chat.db"));
  }

  std::ofstream(out / "release") << "go";
  auto [live_lines, live_status] = live.finish();
  EXPECT_EQ(live_lines, std::vector<std::string>{"done"});
  EXPECT_TRUE(WIFEXITED(live_status) && WEXITSTATUS(live_status) == 0);
  // Done, the live import took its copy away itself.
  std::set<fs::path> expected = {look_alike};
  if (root_user) expected.insert(someone_else);
  EXPECT_EQ(folders_in(tmp.path()), expected);
}

}  // namespace
