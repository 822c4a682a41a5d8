#include "cv_core/owned_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;
using cv_core::OWNED_FOLDER_MARK;
using cv_core::OwnedFolder;
using cv_core::remove_abandoned_folders;

// A scratch folder of this test's own.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "cv-owned-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

bool ours(std::string_view name) { return name.rfind("work-", 0) == 0; }

// A folder a killed owner left: marked, with content, nobody holding it.
void leave_abandoned(const fs::path& folder) {
  fs::create_directories(folder / "Attachments");
  std::ofstream(folder / OWNED_FOLDER_MARK);
  std::ofstream(folder / "messages.csv") << "every message";
  std::ofstream(folder / "Attachments" / "a.jpg") << "jpeg";
}

TEST(OwnedFolder, IsMarkedAndLockedFromItsCreationAndTakesANewNameWhenOneIsTaken) {
  Scratch s;
  fs::create_directory(s.path() / "work-1");
  int asked = 0;
  auto made = OwnedFolder::create(
      s.path(), [&] { return "work-" + std::to_string(++asked); }, 0700);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(made->path(), s.path() / "work-2");
  EXPECT_TRUE(fs::is_regular_file(made->path() / OWNED_FOLDER_MARK));
  struct stat st{};
  ASSERT_EQ(::stat(made->path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Held: no clean-up takes it, not even one of this process.
  std::ofstream(made->path() / "chat.db") << "copy";
  EXPECT_TRUE(remove_abandoned_folders(s.path(), ours).removed.empty());
  EXPECT_TRUE(fs::exists(made->path() / "chat.db"));
  EXPECT_EQ(made->remove(), 0);
  EXPECT_FALSE(fs::exists(s.path() / "work-2"));
  // One that someone else removed already is removed.
  auto gone = OwnedFolder::create(s.path(), [] { return std::string("work-gone"); }, 0700);
  ASSERT_TRUE(gone.ok());
  fs::remove_all(gone->path());
  EXPECT_EQ(gone->remove(), 0);

  // A folder that keeps its names taken ends the creation with EEXIST.
  auto none = OwnedFolder::create(s.path(), [] { return std::string("work-1"); }, 0700);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), EEXIST);
}

TEST(OwnedFolder, DroppedItIsAbandonedAndUnmarkedItIsNoLongerOurs) {
  Scratch s;
  int n = 0;
  auto name = [&] { return "work-" + std::to_string(++n); };
  fs::path dropped, unmarked;
  {
    auto a = OwnedFolder::create(s.path(), name, 0700);
    auto b = OwnedFolder::create(s.path(), name, 0700);
    ASSERT_TRUE(a.ok() && b.ok());
    dropped = a->path();
    std::ofstream(dropped / "chat.db") << "copy";
    // Renamed by its owner, the lock goes with it.
    unmarked = s.path() / "published";
    fs::rename(b->path(), unmarked);
    b->moved_to(unmarked);
    std::ofstream(unmarked / "messages.csv") << "done";
    EXPECT_EQ(b->unmark(), 0);
  }
  EXPECT_FALSE(fs::exists(unmarked / OWNED_FOLDER_MARK));
  auto sweep = remove_abandoned_folders(s.path(), [](std::string_view) { return true; });
  EXPECT_EQ(sweep.removed, std::vector<fs::path>{dropped});
  EXPECT_TRUE(sweep.failed.empty());
  EXPECT_TRUE(fs::exists(unmarked / "messages.csv"));
}

// Only a marked folder of this user's, of the given naming, that nobody
// holds is removed; whatever else is there stays as it was.
TEST(RemoveAbandonedFolders, RemovesOnlyMarkedFoldersNobodyHolds) {
  Scratch s;
  const fs::path root = s.path() / "root";
  const fs::path outside = s.path() / "outside";
  fs::create_directories(root);
  leave_abandoned(outside);  // marked, reached only through a link below
  leave_abandoned(root / "work-abandoned");
  // A link inside it is taken away, never what it points to.
  fs::create_directory_symlink(outside, root / "work-abandoned" / "Attachments" / "elsewhere");
  fs::create_symlink(outside / "messages.csv", root / "work-abandoned" / "linked.csv");
  // Deep inside it, a tree that a recursive removal must get through.
  fs::path deep = root / "work-abandoned";
  for (int i = 0; i < 200; ++i) deep /= "d";
  fs::create_directories(deep);
  std::ofstream(deep / "f") << "x";
  leave_abandoned(root / "other-name");  // marked, but not of this naming

  fs::create_directories(root / "work-unmarked");
  std::ofstream(root / "work-unmarked" / "Trip photo.jpg") << "the user's";
  fs::create_directories(root / "work-mark-is-a-folder" / OWNED_FOLDER_MARK);
  fs::create_directories(root / "work-mark-is-a-link");
  fs::create_symlink(outside / OWNED_FOLDER_MARK, root / "work-mark-is-a-link" / OWNED_FOLDER_MARK);
  fs::create_directory_symlink(outside, root / "work-link");
  std::ofstream(root / "work-file") << "a file";
  const bool root_user = ::geteuid() == 0;
  if (root_user) {
    // Another user's folder of this naming, marked and unlocked.
    leave_abandoned(root / "work-someone-else");
    ASSERT_EQ(::chown((root / "work-someone-else").c_str(), 65534, 65534), 0);
  }

  auto sweep = remove_abandoned_folders(root, ours);
  EXPECT_EQ(sweep.removed, std::vector<fs::path>{root / "work-abandoned"});
  EXPECT_TRUE(sweep.failed.empty());
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(root)) left.insert(e.path().filename().string());
  std::set<std::string> expected = {"other-name",         "work-unmarked", "work-mark-is-a-folder",
                                    "work-mark-is-a-link", "work-link",     "work-file"};
  if (root_user) expected.insert("work-someone-else");
  EXPECT_EQ(left, expected);
  EXPECT_TRUE(fs::exists(root / "work-unmarked" / "Trip photo.jpg"));
  EXPECT_TRUE(fs::exists(outside / "messages.csv"));
  EXPECT_TRUE(fs::exists(outside / OWNED_FOLDER_MARK));
  if (root_user) {
    EXPECT_TRUE(fs::exists(root / "work-someone-else" / "messages.csv"));
  }
}

TEST(RemoveAbandonedFolders, ManyLookAlikesAreLookedAtOnceEach) {
  Scratch s;
  constexpr int kLookAlikes = 100000;
  for (int i = 0; i < kLookAlikes; ++i) std::ofstream(s.path() / ("work-" + std::to_string(i)));
  leave_abandoned(s.path() / "work-left");
  auto start = std::chrono::steady_clock::now();
  auto sweep = remove_abandoned_folders(s.path(), ours);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(sweep.removed, std::vector<fs::path>{s.path() / "work-left"});
  // Far above a linear pass; only a cost that grows with the square exceeds it.
  EXPECT_LT(elapsed, std::chrono::seconds(60));
}

}  // namespace
