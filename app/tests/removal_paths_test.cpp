// Every way the application removes a folder of its own (an export discarded,
// the clean-ups of the export folder, of the recorded folders and of the
// temporary folder), each tried against what another account or the user may
// do to the folder before or during the removal. Whatever was done, no file
// outside the folder is lost, and a folder that is no longer the one Corvane
// made keeps what it holds.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "corvane_app/export.hpp"
#include "corvane_app/logging.hpp"
#include "cv_core/owned_folder.hpp"
#include "cv_source_mac/location.hpp"
#include "cv_testkit/mac_home.hpp"
#include "cv_testkit/mount_namespace.hpp"
#include "cv_testkit/temp_dir.hpp"

namespace corvane_app::export_ {
namespace {

namespace fs = std::filesystem;

const std::string kBase = "Ann \u2014 Mar 7, 2025";

using cv_testkit::read_file;

struct Scene {
  cv_testkit::TempDir dir{"corvane-removal-paths"};
  fs::path tmp = dir / "tmp";
  fs::path data = dir / "data";
  fs::path root = dir / "Shared" / "Corvane";     // the export's own folder
  fs::path recorded = dir / "Team" / "Corvane";  // a folder exported to before
  fs::path outside = dir / "Documents";
  Scene() {
    for (const auto& f : {tmp, data, root, recorded, outside}) fs::create_directories(f);
    std::ofstream(outside / "keep.txt") << "the user's";
  }
};

// One folder of Corvane's, with what an export or a copy writes into it; held
// while `held` lives (the owner's removal), else left as a killed process
// leaves it.
struct Made {
  fs::path path;
  std::shared_ptr<WorkingFolder> working;
  std::shared_ptr<cv_core::OwnedFolder> owned;
};

void fill(const fs::path& folder) {
  fs::create_directories(folder / "attachments");
  std::ofstream(folder / "messages.csv") << "every message";
  std::ofstream(folder / "attachments" / "a.jpg") << "jpeg";
}

struct RemovalPath {
  const char* name;
  bool owner;  // removed by its owner, not by a clean-up once the owner is gone
  fs::path Scene::*parent;
  std::function<Made(Scene&)> make;
  std::function<void(Scene&, Made&)> remove;
  std::string another_name;  // another name of the same naming
  bool export_folder;        // a clean-up of an export folder, where finished exports are
};

Made working_in(const fs::path& root) {
  auto made = make_working_folder(root, kBase);
  if (!made.ok()) throw std::runtime_error(made.error());
  Made m{made->path(), std::make_shared<WorkingFolder>(std::move(made).value()), nullptr};
  fill(m.path);
  return m;
}

Made owned_in(const fs::path& parent, const std::string& name) {
  auto made = cv_core::OwnedFolder::create(parent, [&] { return name; }, 0700);
  if (!made.ok()) throw std::runtime_error("create");
  Made m{made->path(), nullptr, std::make_shared<cv_core::OwnedFolder>(std::move(made).value())};
  fill(m.path);
  return m;
}

const std::string kOtherWorkingName = "." + kBase + ".partial-0123456789abcdef";

std::vector<RemovalPath> removal_paths() {
  auto abandoned = [](Made m) {
    m.working.reset();
    m.owned.reset();
    return m;
  };
  return {
      {"an export discarded", true, &Scene::root, [](Scene& s) { return working_in(s.root); },
       [](Scene&, Made& m) { discard_working_folder(*m.working); }, kOtherWorkingName, false},
      {"the clean-up of the export's folder", false, &Scene::root,
       [=](Scene& s) { return abandoned(working_in(s.root)); },
       [](Scene& s, Made&) { remove_abandoned_working_folders(s.root, "test"); }, kOtherWorkingName,
       true},
      {"the clean-up of the recorded folders", false, &Scene::recorded,
       [=](Scene& s) {
         Made m;
         record_pending_export(s.data, s.recorded, [&] { m = working_in(s.recorded); });
         return abandoned(m);
       },
       [](Scene& s, Made&) { sweep_pending_exports(s.data, "test"); }, kOtherWorkingName, true},
      {"the clean-up of private copies", false, &Scene::tmp,
       [=](Scene& s) { return abandoned(owned_in(s.tmp, "corvane-source-k1LLed")); },
       [](Scene&, Made&) {
         log_sweep(cv_source_mac::remove_abandoned_private_copies(), "test", "private copy");
       },
       "corvane-source-Zz9Zz9", false},
      {"the clean-up of previews", false, &Scene::tmp,
       [=](Scene& s) { return abandoned(owned_in(s.tmp, "corvane-preview-00000000deadbeef")); },
       [](Scene&, Made&) { remove_abandoned_previews("test"); }, "corvane-preview-0123456789abcdef",
       false},
  };
}

TEST(RemovalPaths, NoneReachesAFileOutsideTheFolderCorvaneMadeAndHolds) {
  using Change = std::function<void(Scene&, const fs::path& folder)>;
  auto link_in_place = [](Scene& s, const fs::path& folder) {
    fs::rename(folder, folder.parent_path() / "moved-away");
    fs::create_directory_symlink(s.outside, folder);
  };
  struct Shape {
    const char* name;
    Change before;  // done before the removal starts
    Change during;  // done once it has made its checks
    bool replaces;  // puts a link where the folder was
  };
  const Shape shapes[] = {
      {"the folder replaced by a link before the removal", link_in_place, {}, true},
      {"the folder replaced by a link between the check and the removal", {}, link_in_place, true},
      {"links inside",
       [](Scene& s, const fs::path& folder) {
         fs::create_directory_symlink(s.outside, folder / "attachments" / "elsewhere");
         fs::create_symlink(s.outside / "keep.txt", folder / "linked.txt");
       },
       {},
       false},
  };
  for (const auto& path : removal_paths()) {
    for (const auto& shape : shapes) {
      SCOPED_TRACE(std::string(path.name) + ": " + shape.name);
      Scene s;
      cv_testkit::ScopedEnv scoped_tmp("TMPDIR", s.tmp);
      logging::Capture log;
      Made m = path.make(s);
      if (shape.before) shape.before(s, m.path);
      cv_core::testing::BeforeRemoval hook([&](const fs::path&) {
        if (shape.during) shape.during(s, m.path);
      });
      path.remove(s, m);
      EXPECT_EQ(read_file(s.outside / "keep.txt"), "the user's");
      EXPECT_TRUE(fs::is_directory(s.outside));
      // The link stays; the folder went, or was emptied where it was moved.
      EXPECT_EQ(fs::exists(fs::symlink_status(m.path)), shape.replaces);
      EXPECT_EQ(fs::is_symlink(m.path), shape.replaces);
    }
  }
}

// A finished export whose publishing was cut short keeps a stale mark; one
// renamed into a naming of Corvane's folders (by the user tidying up, by
// another account in a shared folder) is not removed by any clean-up, and a
// clean-up of an export folder takes stale marks out of its finished exports.
TEST(RemovalPaths, AFinishedFolderWithAStaleMarkKeepsWhatItHolds) {
  for (const auto& path : removal_paths()) {
    if (path.owner) continue;
    SCOPED_TRACE(path.name);
    Scene s;
    cv_testkit::ScopedEnv scoped_tmp("TMPDIR", s.tmp);
    logging::Capture log;
    const fs::path parent = s.*path.parent;
    Made renamed = path.make(s);
    fs::rename(renamed.path, parent / "Ann - Mar 7, 2025");
    fs::rename(parent / "Ann - Mar 7, 2025", parent / path.another_name);
    Made finished = path.make(s);
    fs::rename(finished.path, parent / "Bob - Mar 7, 2025");
    path.remove(s, renamed);
    for (const auto& name : {path.another_name, std::string("Bob - Mar 7, 2025")}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(read_file(parent / name / "messages.csv"), "every message");
      EXPECT_EQ(read_file(parent / name / "attachments" / "a.jpg"), "jpeg");
    }
    EXPECT_FALSE(fs::exists(parent / path.another_name / cv_core::OWNED_FOLDER_MARK));
    EXPECT_EQ(fs::exists(parent / "Bob - Mar 7, 2025" / cv_core::OWNED_FOLDER_MARK),
              !path.export_folder);
  }
}

// Another file system mounted inside a folder of Corvane's keeps its files
// whichever way the folder goes, and is named once in the log.
TEST(RemovalPaths, NoneLeavesTheFolderFileSystem) {
  for (const auto& path : removal_paths()) {
    SCOPED_TRACE(path.name);
    Scene s;
    int code = cv_testkit::in_mount_namespace([&] {
      cv_testkit::ScopedEnv scoped_tmp("TMPDIR", s.tmp);
      logging::Capture log;
      Made m = path.make(s);
      const fs::path point = m.path / "attachments" / "mounted";
      fs::create_directories(point);
      if (::mount("none", point.c_str(), "tmpfs", 0, "size=1m") != 0)
        return cv_testkit::kNoMountNamespace;
      std::ofstream(point / "keep.txt") << "the user's";
      path.remove(s, m);
      if (read_file(point / "keep.txt") != "the user's") return 10;
      if (fs::exists(m.path / "messages.csv")) return 11;
      size_t said = 0;
      for (const auto& line : log.lines())
        if (line.level == "WARN" && line.message.find(point.string()) != std::string::npos) ++said;
      if (said != 1) return 12;
      ::umount(point.c_str());
      return 0;
    });
    if (code == cv_testkit::kNoMountNamespace)
      GTEST_SKIP() << "no mount namespace can be made here (unshare or mount refused)";
    EXPECT_EQ(code, 0);
  }
}

}  // namespace
}  // namespace corvane_app::export_
