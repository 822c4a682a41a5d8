#include "cv_core/owned_folder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "cv_testkit/mount_namespace.hpp"
#include "cv_testkit/temp_dir.hpp"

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
  std::ofstream(folder / OWNED_FOLDER_MARK) << folder.filename().string();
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
  EXPECT_EQ(made->remove().error, 0);
  EXPECT_FALSE(fs::exists(s.path() / "work-2"));
  // One that someone else removed already is removed.
  auto gone = OwnedFolder::create(s.path(), [] { return std::string("work-gone"); }, 0700);
  ASSERT_TRUE(gone.ok());
  fs::remove_all(gone->path());
  EXPECT_EQ(gone->remove().error, 0);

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
    ASSERT_EQ(b->rename_to("published"), 0);
    EXPECT_EQ(b->path(), unmarked);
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
  // Marks that mark nothing: empty, or naming another folder (this one was
  // renamed since it was marked).
  fs::create_directories(root / "work-empty-mark");
  std::ofstream(root / "work-empty-mark" / OWNED_FOLDER_MARK);
  std::ofstream(root / "work-empty-mark" / "notes.txt") << "the user's";
  fs::create_directories(root / "work-renamed");
  std::ofstream(root / "work-renamed" / OWNED_FOLDER_MARK) << "work-before";
  std::ofstream(root / "work-renamed" / "notes.txt") << "the user's";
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
  std::set<std::string> expected = {
      "other-name", "work-unmarked", "work-mark-is-a-folder", "work-mark-is-a-link", "work-link",
      "work-file",  "work-empty-mark", "work-renamed"};
  if (root_user) expected.insert("work-someone-else");
  EXPECT_EQ(left, expected);
  EXPECT_TRUE(fs::exists(root / "work-unmarked" / "Trip photo.jpg"));
  EXPECT_TRUE(fs::exists(root / "work-empty-mark" / "notes.txt"));
  EXPECT_TRUE(fs::exists(root / "work-renamed" / "notes.txt"));
  // The stale mark went; the empty one may be a new folder's, being named.
  EXPECT_EQ(sweep.unmarked, std::vector<fs::path>{root / "work-renamed"});
  EXPECT_FALSE(fs::exists(root / "work-renamed" / OWNED_FOLDER_MARK));
  EXPECT_TRUE(fs::exists(root / "work-empty-mark" / OWNED_FOLDER_MARK));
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


using cv_testkit::read_file;

// The two ways a folder of Corvane's goes: its owner removes it (an export
// discarded, a private copy done with), or a clean-up removes it once its
// owner is gone.
enum class Path { Owner, CleanUp };

struct Made {
  std::optional<OwnedFolder> held;  // only for the owner's removal
  fs::path path;
};

Made make_folder(const fs::path& parent, Path path) {
  auto made = OwnedFolder::create(parent, [] { return std::string("work-1"); }, 0700);
  if (!made.ok()) throw std::runtime_error("create");
  Made m{std::nullopt, made->path()};
  fs::create_directories(m.path / "Attachments");
  std::ofstream(m.path / "messages.csv") << "every message";
  std::ofstream(m.path / "Attachments" / "a.jpg") << "jpeg";
  if (path == Path::Owner) m.held.emplace(std::move(made).value());
  return m;
}

// Removes the folder the way `path` does; what a clean-up removed.
std::vector<fs::path> remove_by(Path path, Made& m, const fs::path& parent) {
  if (path == Path::Owner) {
    EXPECT_EQ(m.held->remove().error, 0);
    return {};
  }
  return remove_abandoned_folders(parent, ours).removed;
}

// Whatever is done to a folder of Corvane's before or during its removal, a
// file outside it survives: each shape of change, on each way of removal.
TEST(RemovingAFolder, NeverReachesAFileOutsideIt) {
  struct Shape {
    const char* name;
    // Done once the folder is made; `outside` holds the file that must stay.
    std::function<void(const fs::path& folder, const fs::path& outside)> before;
    // Done by the removal's hook, after its checks.
    std::function<void(const fs::path& folder, const fs::path& outside)> during;
    bool replaces_folder;  // what is at the folder's name then is not the folder
  };
  auto swap_for_link = [](const fs::path& folder, const fs::path& outside) {
    fs::rename(folder, folder.parent_path() / "moved-away");
    fs::create_directory_symlink(outside, folder);
  };
  const Shape shapes[] = {
      {"the folder replaced by a link before the removal", swap_for_link, {}, true},
      {"the folder replaced by a link after the checks", {}, swap_for_link, true},
      {"a subfolder replaced by a link after the checks", {},
       [](const fs::path& folder, const fs::path& outside) {
         fs::rename(folder / "Attachments", folder.parent_path() / "moved-away");
         fs::create_directory_symlink(outside, folder / "Attachments");
       },
       false},
      {"links inside", [](const fs::path& folder, const fs::path& outside) {
         fs::create_directory_symlink(outside, folder / "Attachments" / "elsewhere");
         fs::create_symlink(outside / "keep.txt", folder / "linked.txt");
       },
       {},
       false},
      {"the folder replaced by one holding a link after the checks", {},
       [](const fs::path& folder, const fs::path& outside) {
         fs::rename(folder, folder.parent_path() / "moved-away");
         fs::create_directories(folder);
         fs::create_directory_symlink(outside, folder / "Attachments");
       },
       true},
  };
  for (Path path : {Path::Owner, Path::CleanUp}) {
    for (const auto& shape : shapes) {
      SCOPED_TRACE(std::string(path == Path::Owner ? "owner: " : "clean-up: ") + shape.name);
      Scratch s;
      const fs::path parent = s.path() / "parent";
      const fs::path outside = s.path() / "Documents";
      fs::create_directories(parent);
      fs::create_directories(outside);
      std::ofstream(outside / "keep.txt") << "the user's";
      Made m = make_folder(parent, path);
      if (shape.before) shape.before(m.path, outside);
      bool hooked = false;
      cv_core::testing::BeforeRemoval hook([&](const fs::path& folder) {
        EXPECT_EQ(folder, m.path);
        hooked = true;
        if (shape.during) shape.during(m.path, outside);
      });
      auto removed = remove_by(path, m, parent);
      EXPECT_EQ(read_file(outside / "keep.txt"), "the user's");
      // What is at the folder's name now is not the folder: it stays. The
      // folder itself went, or was emptied where it was moved to.
      EXPECT_EQ(fs::exists(fs::symlink_status(m.path)), shape.replaces_folder);
      if (shape.during && shape.replaces_folder) {
        EXPECT_TRUE(fs::is_empty(parent / "moved-away"));
      }
      if (path == Path::CleanUp && shape.replaces_folder && shape.before) {
        EXPECT_FALSE(hooked);  // a link is never looked into
        EXPECT_TRUE(removed.empty());
      } else {
        EXPECT_TRUE(hooked);
      }
    }
  }
}

// Each guard of the removal's walk against what another account or the user
// may do while it runs, done at the very step it guards: the user's files
// outside the folder stay, whichever way the folder goes.
TEST(RemovingAFolder, EachGuardOfTheWalkHoldsAtTheStepItGuards) {
  using cv_core::testing::Step;
  using cv_core::testing::StepAt;
  struct Guard {
    const char* name;
    Step step;
    const char* entry;  // the step's entry name; null: any
    // Done once the folder is made.
    std::function<void(const fs::path& folder)> setup;
    // Done at the step, once.
    std::function<void(const StepAt&, const fs::path& folder, const fs::path& outside)> change;
    // What of the user's must be there after the removal.
    std::vector<std::pair<fs::path, std::string>> kept;  // relative to outside; "" a folder
    bool fails;  // the removal ends with an error (ESTALE or ELOOP)
  };
  const Guard guards[] = {
      {"a level swapped for a folder of the user's between the look and the opening",
       Step::OpenLevel,
       "Attachments",
       {},
       [](const StepAt&, const fs::path& folder, const fs::path& outside) {
         fs::rename(folder / "Attachments", folder.parent_path() / "moved-away");
         fs::rename(outside / "Photos", folder / "Attachments");
       },
       {},
       true},
      {"a level moved outside and a link to it put in its place before the opening",
       Step::OpenLevel,
       "Attachments",
       {},
       [](const StepAt&, const fs::path& folder, const fs::path& outside) {
         fs::rename(folder / "Attachments", outside / "Moved");
         std::ofstream(outside / "Moved" / "keep.txt") << "the user's";
         fs::create_directory_symlink(outside / "Moved", folder / "Attachments");
       },
       {{"Moved/keep.txt", "the user's"}},
       true},
      {"a deep level moved outside before the level above it is opened again",
       Step::ReopenLevel,
       nullptr,
       [](const fs::path& folder) {
         // Deeper than the levels held open at once.
         fs::path deep = folder;
         for (int i = 0; i < 48; ++i) deep /= "d";
         fs::create_directories(deep);
         std::ofstream(deep / "f") << "x";
       },
       [](const StepAt& at, const fs::path&, const fs::path& outside) {
         // The level below, as it is called now, goes where its ".." is a
         // folder of the user's holding an empty folder of the name the walk
         // would unlink next.
         const fs::path below = fs::read_symlink("/proc/self/fd/" + std::to_string(at.at));
         fs::create_directories(outside / "Sub" / "d");
         fs::rename(below, outside / "Sub" / "moved");
       },
       {{"Sub/d", ""}},
       true},
      {"the folder swapped for an empty one of the user's before it is unlinked",
       Step::UnlinkFolder,
       nullptr,
       {},
       [](const StepAt&, const fs::path& folder, const fs::path&) {
         fs::rename(folder, folder.parent_path() / "moved-away");
         fs::create_directory(folder);
       },
       {},
       false},
  };
  for (Path path : {Path::Owner, Path::CleanUp}) {
    for (const auto& guard : guards) {
      SCOPED_TRACE(std::string(path == Path::Owner ? "owner: " : "clean-up: ") + guard.name);
      Scratch s;
      const fs::path parent = s.path() / "parent";
      const fs::path outside = s.path() / "Documents";
      fs::create_directories(parent);
      fs::create_directories(outside / "Photos");
      std::ofstream(outside / "Photos" / "trip.jpg") << "the user's photo";
      Made m = make_folder(parent, path);
      if (guard.setup) guard.setup(m.path);
      int changed = 0;
      cv_core::testing::StepHook hook([&](const StepAt& at) {
        if (at.step != guard.step || changed > 0) return;
        if (guard.entry && at.name != guard.entry) return;
        ++changed;
        guard.change(at, m.path, outside);
      });
      int error = 0;
      if (path == Path::Owner) {
        error = m.held->remove().error;
      } else {
        auto sweep = remove_abandoned_folders(parent, ours);
        if (!sweep.failed.empty()) error = sweep.failed.front().second;
      }
      EXPECT_EQ(changed, 1);
      EXPECT_EQ(error != 0, guard.fails) << error;
      // The user's photo, wherever the change put its folder.
      const fs::path photo = fs::exists(outside / "Photos") ? outside / "Photos" / "trip.jpg"
                                                            : m.path / "Attachments" / "trip.jpg";
      EXPECT_EQ(read_file(photo), "the user's photo");
      for (const auto& [rel, bytes] : guard.kept) {
        SCOPED_TRACE(rel.string());
        if (bytes.empty()) {
          EXPECT_TRUE(fs::is_directory(outside / rel));
        } else {
          EXPECT_EQ(read_file(outside / rel), bytes);
        }
      }
      if (guard.step == Step::UnlinkFolder) {
        EXPECT_TRUE(fs::is_directory(m.path));  // the user's empty folder
        EXPECT_TRUE(fs::is_empty(parent / "moved-away"));
      }
    }
  }
}

// A folder renamed after its mark was written (a finished export whose
// publishing was cut short, renamed into the working folders' naming by the
// user or another account) is not Corvane's any more: nothing of it goes but
// its stale mark, and a finished export beside the working folders loses its
// stale mark at the next clean-up. A live owner's mark stays.
TEST(RemovingAFolder, ARenamedFolderKeepsWhatItHoldsAndLosesItsStaleMark) {
  Scratch s;
  auto make = [&](const std::string& name) {
    auto made = OwnedFolder::create(s.path(), [&] { return name; }, 0700);
    EXPECT_TRUE(made.ok());
    std::ofstream(made->path() / "messages.csv") << "a finished export";
    return std::move(made).value();
  };
  { make("work-published"); }
  fs::rename(s.path() / "work-published", s.path() / "Ann - Mar 7, 2025");
  { make("work-old"); }
  fs::rename(s.path() / "work-old", s.path() / "work-renamed");
  auto live = make("work-live");
  ASSERT_EQ(live.rename_to("Bob - Mar 7, 2025"), 0);

  // Only folders of the naming, without the option.
  auto sweep = remove_abandoned_folders(s.path(), ours);
  EXPECT_TRUE(sweep.removed.empty());
  EXPECT_EQ(sweep.unmarked, std::vector<fs::path>{s.path() / "work-renamed"});
  EXPECT_TRUE(fs::exists(s.path() / "Ann - Mar 7, 2025" / OWNED_FOLDER_MARK));
  cv_core::SweepOptions every;
  every.unmark_every_folder = true;
  sweep = remove_abandoned_folders(s.path(), ours, every);
  EXPECT_TRUE(sweep.removed.empty());
  EXPECT_EQ(sweep.unmarked, std::vector<fs::path>{s.path() / "Ann - Mar 7, 2025"});
  for (const char* name : {"Ann - Mar 7, 2025", "work-renamed", "Bob - Mar 7, 2025"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_file(s.path() / name / "messages.csv"), "a finished export");
  }
  EXPECT_FALSE(fs::exists(s.path() / "Ann - Mar 7, 2025" / OWNED_FOLDER_MARK));
  EXPECT_TRUE(fs::exists(s.path() / "Bob - Mar 7, 2025" / OWNED_FOLDER_MARK));
  // Renamed back to the name its mark gave, it would be Corvane's again:
  // with the mark gone it is not.
  fs::rename(s.path() / "Ann - Mar 7, 2025", s.path() / "work-published");
  EXPECT_TRUE(remove_abandoned_folders(s.path(), ours, every).removed.empty());
  EXPECT_TRUE(fs::exists(s.path() / "work-published" / "messages.csv"));
  EXPECT_FALSE(cv_core::holds_owned_folder(s.path(), ours));
  EXPECT_EQ(live.unmark(), 0);
}

// A folder made far deeper than the descriptors a process may hold open, or
// far wider than any export, is removed whole, in time linear in its size.
TEST(RemovingAFolder, ATreeDeeperThanTheOpenFilesLimitOrVeryWideGoesWhole) {
  Scratch s;
  auto made = OwnedFolder::create(s.path(), [] { return std::string("work-deep"); }, 0700);
  ASSERT_TRUE(made.ok());
  // Built relative to each level: the path would be far too long to name.
  constexpr int kDepth = 3000;
  int fd = ::open(made->path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0700), 0);
    int file = ::openat(fd, "f", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    ::close(file);
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  ::close(fd);
  constexpr int kWide = 100000;
  fs::create_directories(made->path() / "wide" / "sub");
  int wide = ::open((made->path() / "wide").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(wide, 0);
  for (int i = 0; i < kWide; ++i) {
    int file = ::openat(wide, ("f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    ::close(file);
  }
  ::close(wide);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(made->remove().error, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_FALSE(fs::exists(s.path() / "work-deep"));
}

// Another file system mounted inside a folder of Corvane's (another device,
// or a bind mount of a folder of the same one) keeps its files, whichever way
// the folder goes; the rest goes, and the mount is reported once.
TEST(RemovingAFolder, StaysOnItsOwnFileSystem) {
  for (Path path : {Path::Owner, Path::CleanUp}) {
    for (bool bind : {false, true}) {
      SCOPED_TRACE(std::string(path == Path::Owner ? "owner, " : "clean-up, ") +
                   (bind ? "a bind mount" : "another device"));
      Scratch s;
      const fs::path parent = s.path() / "parent";
      const fs::path outside = s.path() / "Documents";
      fs::create_directories(parent);
      fs::create_directories(outside);
      int code = cv_testkit::in_mount_namespace([&] {
        Made m = make_folder(parent, path);
        const fs::path point = m.path / "Attachments" / "mounted";
        fs::create_directories(point);
        if (bind ? ::mount(outside.c_str(), point.c_str(), nullptr, MS_BIND, nullptr) != 0
                 : ::mount("none", point.c_str(), "tmpfs", 0, "size=1m") != 0)
          return cv_testkit::kNoMountNamespace;
        std::ofstream(point / "keep.txt") << "the user's";
        std::vector<fs::path> left;
        if (path == Path::Owner) {
          auto r = m.held->remove();
          if (r.error != 0) return 10;
          left = r.other_file_systems;
        } else {
          auto sweep = remove_abandoned_folders(parent, ours);
          if (sweep.removed != std::vector<fs::path>{m.path} || !sweep.failed.empty()) return 11;
          for (const auto& [folder, mount] : sweep.other_file_systems) left.push_back(mount);
        }
        if (left != std::vector<fs::path>{point}) return 12;
        if (read_file(point / "keep.txt") != "the user's") return 13;
        if (fs::exists(m.path / "messages.csv") || fs::exists(m.path / "Attachments" / "a.jpg"))
          return 14;
        // Only the way to the mount stays, unmarked: no later clean-up
        // comes back to it.
        if (fs::exists(m.path / OWNED_FOLDER_MARK)) return 15;
        if (!remove_abandoned_folders(parent, ours).removed.empty()) return 16;
        ::umount(point.c_str());
        return 0;
      });
      if (code == cv_testkit::kNoMountNamespace) GTEST_SKIP() << "no mount namespace can be made here (unshare or mount refused)";
      EXPECT_EQ(code, 0);
      if (bind) {
        EXPECT_EQ(read_file(outside / "keep.txt"), "the user's");
      }
    }
  }
}

}  // namespace
