// The record of the folders in which exports made working folders: what it
// keeps, what a damaged one becomes, which folders a clean-up takes off it,
// and that a lock held elsewhere leaves no export unrecorded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "corvane_app/export.hpp"
#include "corvane_app/logging.hpp"
#include "cv_testkit/temp_dir.hpp"
#include "fs_util.hpp"
#include "hung_folder.hpp"

namespace corvane_app::export_ {
namespace {

namespace fs = std::filesystem;

class PendingExports : public ::testing::Test {
 protected:
  void put_record(const std::string& bytes) {
    fs::create_directories(data);
    std::ofstream(data / "pending-exports", std::ios::binary) << bytes;
  }
  // The recorded folders, in no particular order.
  std::set<fs::path> record() {
    auto roots = read_pending_exports(data, "test");
    std::set<fs::path> out(roots.begin(), roots.end());
    EXPECT_EQ(out.size(), roots.size()) << "a folder listed twice";
    return out;
  }
  // An export killed after it made its record: the record stays, unheld.
  void add(const fs::path& root) {
    bool created = false;
    record_pending_export(data, root, [&] { created = true; });
    EXPECT_TRUE(created);
  }
  // The shared list an earlier version wrote.
  std::string list() { return cv_testkit::read_file(data / "pending-exports"); }
  // A killed export's folder in `root`: made, then its lock given up with
  // the folder left.
  fs::path abandon(const fs::path& root) {
    auto made = make_working_folder(root, "Ann \u2014 Mar 7, 2025");
    EXPECT_TRUE(made.ok());
    if (!made.ok()) return {};
    fs::path left = made->path();
    std::ofstream(left / "messages.csv") << "the user's messages";
    return left;
  }
  size_t logged(std::string_view level) const {
    size_t n = 0;
    for (const auto& line : log.lines())
      if (line.level == level) ++n;
    return n;
  }

  cv_testkit::TempDir dir{"corvane-pending-exports"};
  fs::path data = dir / "data";
  logging::Capture log;
};

TEST_F(PendingExports, AListThatIsMissingOrDamagedIsEmptyAndTheNextCleanUpWritesItAnew) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: no record at all
    bool damaged;
  };
  const Case cases[] = {
      {"missing", std::nullopt, false},
      {"empty", std::string(), false},
      {"last path cut short", std::string("/a/Corvane\0/b/Corv", 18), true},
      {"relative path", std::string("/a/Corvane\0b/Corvane\0", 21), true},
      {"empty path", std::string("/a/Corvane\0\0", 12), true},
      {"text of another kind", "{\"roots\": [\"/a\"]}\n", true},
      {"far too large", std::string(2 << 20, '/'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data);
    if (c.bytes) put_record(*c.bytes);
    size_t warned = logged("WARN");
    EXPECT_TRUE(record().empty());
    EXPECT_EQ(logged("WARN") - warned, c.damaged ? 1u : 0u);
    add(dir / "new/Corvane");
    EXPECT_EQ(record(), std::set<fs::path>{dir / "new/Corvane"});
    sweep_pending_exports(data, "test");
    if (c.bytes) {
      EXPECT_EQ(list(), c.damaged ? "" : *c.bytes);
    }
  }
  // A folder where the record should be is no record either.
  fs::remove_all(data);
  fs::create_directories(data / "pending-exports");
  EXPECT_TRUE(record().empty());
  EXPECT_EQ(logged("ERROR"), 0u);
}

TEST_F(PendingExports, EachFolderIsRecordedOnceAndTheListOnlyWithItsNewest) {
  std::vector<fs::path> roots;
  for (int i = 0; i < 300; ++i) roots.push_back(dir / ("out " + std::to_string(i)) / "Corvane");
  // Bytes that are no UTF-8 are a path like any other.
  roots.push_back(dir / "caf\xe9" / "Corvane");
  for (const auto& root : roots) add(root);
  add(roots.back());
  add(roots[299]);
  EXPECT_EQ(record(), std::set<fs::path>(roots.begin(), roots.end()));

  // A hostile list of many short paths is read in one pass and cut to its
  // newest.
  fs::remove_all(data);
  std::vector<std::string> paths;
  std::string many;
  for (int i = 0; i < 150000; ++i) {
    std::string p = "/";
    for (int k = 0, n = i; k < 4; ++k, n /= 26) p += char('a' + n % 26);
    many += p + '\0';
    paths.push_back(p);
  }
  put_record(many);
  auto read = record();
  ASSERT_EQ(read.size(), kMaxPendingExportRoots);
  EXPECT_TRUE(read.count(paths.back()));
  EXPECT_FALSE(read.count(paths.front()));
}

TEST_F(PendingExports, ACleanUpRemovesAbandonedFoldersAndLetsGoOfFoldersWithNoneLeft) {
  auto root = [&](const std::string& name) { return dir / name / "Corvane"; };
  const fs::path killed = abandon(root("killed"));
  // A live export's folder, its lock held here.
  auto live = make_working_folder(root("live"), "Bob \u2014 Mar 7, 2025");
  ASSERT_TRUE(live.ok());
  // Only a folder of the user's with such a name.
  const fs::path users = root("users") / ".Trip photos.partial-0123456789abcdef";
  fs::create_directories(users);
  std::ofstream(users / "notes.txt") << "the user's own";
  // A disk not mounted, and a file where the folder was.
  fs::create_directories(dir / "file");
  std::ofstream(root("file")) << "not a folder";
  // Two in the list an earlier version kept, the others in records of their
  // own.
  put_record(root("unmounted").native() + '\0' + root("killed").native() + '\0');
  for (const auto& r : {root("live"), root("users"), root("file")}) add(r);
  // A live export that recorded its folder and has not made its working
  // folder there yet: nothing there, but its record stays.
  fs::create_directories(root("starting"));
  PendingExport starting = record_pending_export(data, root("starting"), [] {});

  EXPECT_EQ(sweep_pending_exports(data, "test"), 1u);
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(live->path()));
  EXPECT_TRUE(fs::exists(users / "notes.txt"));
  EXPECT_EQ(record(),
            (std::set<fs::path>{root("unmounted"), root("live"), root("file"), root("starting")}));
  EXPECT_EQ(list(), root("unmounted").native() + '\0');
  bool logged_removal = false;
  for (const auto& line : log.lines("test"))
    if (line.level == "INFO" && line.message.find(killed.filename().string()) != std::string::npos)
      logged_removal = true;
  EXPECT_TRUE(logged_removal);

  // The disk is back with what a killed export left on it; the live export
  // ends and its folder goes.
  const fs::path later = abandon(root("unmounted"));
  discard_working_folder(*live);
  // The export that was starting was killed before it made its folder.
  starting = PendingExport();
  EXPECT_EQ(sweep_pending_exports(data, "test"), 1u);
  EXPECT_FALSE(fs::exists(later));
  EXPECT_EQ(record(), std::set<fs::path>{root("file")});
  EXPECT_EQ(list(), "");
  // An export that ends takes its own record away.
  PendingExport finished = record_pending_export(data, root("users"), [] {});
  EXPECT_EQ(record(), (std::set<fs::path>{root("file"), root("users")}));
  finished.done();
  EXPECT_EQ(record(), std::set<fs::path>{root("file")});
  EXPECT_EQ(logged("ERROR"), 0u);
}

using Clock = std::chrono::steady_clock;

TEST_F(PendingExports, AFolderThatDoesNotAnswerHoldsUpNoOtherAndStaysRecorded) {
  auto root = [&](const std::string& name) { return dir / name / "Corvane"; };
  const fs::path hung = root("share");
  fs::create_directories(hung);
  const fs::path before = abandon(root("before"));
  const fs::path after = abandon(root("after"));
  fs::create_directories(root("empty"));
  for (const auto& r : {root("before"), hung, root("empty"), root("after")}) add(r);
  testing::HungFolder share(hung);

  auto start = Clock::now();
  EXPECT_EQ(sweep_pending_exports(data, "test"), 2u);
  // Its budget, and loosely what the other folders take under a sanitizer.
  EXPECT_LT(Clock::now() - start, kPendingFolderBudget + std::chrono::seconds(5));
  EXPECT_FALSE(fs::exists(before));
  EXPECT_FALSE(fs::exists(after));
  EXPECT_EQ(record(), std::set<fs::path>{hung});
  EXPECT_EQ(share.reached(), 1);

  // While its thread is still blocked no other is sent there, and the next
  // clean-up does not wait for it.
  start = Clock::now();
  EXPECT_EQ(sweep_pending_exports(data, "test"), 0u);
  EXPECT_LT(Clock::now() - start, kPendingFolderBudget);
  EXPECT_EQ(share.reached(), 1);
  EXPECT_EQ(record(), std::set<fs::path>{hung});

  // Once it answers again, a later clean-up lets go of it.
  share.release();
  for (auto until = Clock::now() + std::chrono::seconds(30);
       !record().empty() && Clock::now() < until;)
    sweep_pending_exports(data, "test");
  EXPECT_TRUE(record().empty());
  EXPECT_EQ(logged("ERROR"), 0u);
}

// A clean-up looks into the folders without the record's lock; an export may
// record a folder and make its working folder in it meanwhile. The folder
// must then stay recorded, or the working folder of an export killed later
// would be found by no one.
TEST_F(PendingExports, NoFolderIsLetGoOfThatAnExportMayJustHaveMadeAWorkingFolderIn) {
  const fs::path root = dir / "out/Corvane";
  fs::create_directories(root);
  {
    SCOPED_TRACE("a clean-up while the export makes its working folder");
    std::optional<cv_core::Result<WorkingFolder, std::string>> made;
    record_pending_export(data, root, [&] {
      sweep_pending_exports(data, "test");
      EXPECT_EQ(record(), std::set<fs::path>{root});
      made.emplace(make_working_folder(root, "Ann \u2014 Mar 7, 2025"));
    });
    ASSERT_TRUE(made && made->ok());
    EXPECT_EQ(sweep_pending_exports(data, "test"), 0u);
    EXPECT_EQ(record(), std::set<fs::path>{root});
    discard_working_folder(**made);
  }
  {
    SCOPED_TRACE("an export that recorded and made its folder while the clean-up looked");
    const fs::path other = dir / "other/Corvane";
    const fs::path trigger = dir / "trigger/Corvane";
    fs::create_directories(trigger);
    add(trigger);
    // Shared with the clean-up's thread, which might outlive a slow test.
    auto made = std::make_shared<std::optional<cv_core::Result<WorkingFolder, std::string>>>();
    // The clean-up has read the record, in which `root` and `trigger` are
    // empty.
    set_pending_sweep_hook([made, data = data, other, trigger](const fs::path& folder) {
      if (folder != trigger) return;
      record_pending_export(data, other,
                            [&] { made->emplace(make_working_folder(other, "Bob")); });
    });
    sweep_pending_exports(data, "test");
    set_pending_sweep_hook({});
    ASSERT_TRUE(*made && (*made)->ok());
    // It lets go of the folders of the records it read and held, which hold
    // nothing now; the new export's own record, which it never read, keeps
    // `other`, as does its working folder at the next clean-up.
    EXPECT_EQ(record(), std::set<fs::path>{other});
    sweep_pending_exports(data, "test");
    EXPECT_EQ(record(), std::set<fs::path>{other});
  }
  {
    SCOPED_TRACE("a clean-up that looked before an export made its folder and decides after");
    const fs::path third = dir / "third/Corvane";
    const fs::path share = dir / "share/Corvane";
    // Both in the list an earlier version kept.
    for (const auto& r : {third, share}) fs::create_directories(r);
    put_record(third.native() + '\0' + share.native() + '\0');
    struct Seen {
      std::mutex m;
      std::condition_variable cv;
      int looks = 0;  // into `third`
      bool share_reached = false, share_open = false;
    };
    auto seen = std::make_shared<Seen>();
    set_pending_sweep_hook([seen, third, share](const fs::path& folder) {
      std::unique_lock lock(seen->m);
      if (folder == third) ++seen->looks;
      if (folder == share) {
        seen->share_reached = true;
        seen->cv.notify_all();
        seen->cv.wait(lock, [&] { return seen->share_open; });
      }
    });
    // As if an export of an earlier version were making its folder: no
    // clean-up but the one under test may take anything off the list until it
    // looked into `third`.
    const fs::path making_file = data / std::string(kPendingExportsMakingName);
    int making = ::open(making_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(making, 0);
    ASSERT_EQ(::flock(making, LOCK_SH), 0);
    std::thread looking([&] { sweep_pending_exports(data, "test"); });
    {
      // Its threads are under way once the last folder's is held.
      std::unique_lock lock(seen->m);
      seen->cv.wait(lock, [&] { return seen->share_reached; });
    }
    // Its look into `third` is over once another clean-up may look there.
    const auto until = Clock::now() + std::chrono::seconds(30);
    auto looks = [&] {
      std::lock_guard lock(seen->m);
      return seen->looks;
    };
    while (looks() < 2 && Clock::now() < until) sweep_pending_exports(data, "test");
    EXPECT_GE(looks(), 2);
    ::close(making);

    std::optional<cv_core::Result<WorkingFolder, std::string>> made;
    record_pending_export(data, third, [&] { made.emplace(make_working_folder(third, "Cy")); });
    {
      std::lock_guard lock(seen->m);
      seen->share_open = true;
      seen->cv.notify_all();
    }
    looking.join();
    set_pending_sweep_hook({});
    ASSERT_TRUE(made && made->ok());
    EXPECT_EQ(record().count(third), 1u);
    // The list lost both, which held nothing when looked at; the export's own
    // record keeps `third`.
    EXPECT_EQ(list(), "");
  }
  EXPECT_EQ(logged("ERROR"), 0u);
}

TEST_F(PendingExports, ALockHeldElsewhereLeavesNoExportUnrecordedAndHoldsUpNone) {
  const fs::path listed = dir / "listed/Corvane";
  fs::create_directories(listed);
  fs::create_directories(data);
  put_record(listed.native() + '\0');
  // Another process that holds the list's lock and does not let go.
  const fs::path lock_file = data / std::string(kPendingExportsLockName);
  int other = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);

  // An export records its folder without waiting for the lock, and is
  // killed after it made its working folder.
  const fs::path root = dir / "out/Corvane";
  auto start = Clock::now();
  fs::path left;
  record_pending_export(data, root, [&] { left = abandon(root); });
  EXPECT_LT(Clock::now() - start, kPendingLockWait);
  EXPECT_EQ(record(), (std::set<fs::path>{listed, root}));
  EXPECT_EQ(logged("ERROR"), 0u);

  // A clean-up removes what it left and its record, the lock still held;
  // only the list waits for the lock, a moment, and keeps its folder.
  start = Clock::now();
  EXPECT_EQ(sweep_pending_exports(data, "test"), 1u);
  // Loose enough for a sanitizer on a busy machine; without a bound it is
  // never.
  EXPECT_LT(Clock::now() - start, 4 * kPendingLockWait + std::chrono::seconds(5));
  EXPECT_FALSE(fs::exists(left));
  EXPECT_EQ(record(), std::set<fs::path>{listed});
  bool said = false;
  for (const auto& line : log.lines("test"))
    if (line.level == "WARN" && line.message.find("could not lock") != std::string::npos)
      said = true;
  EXPECT_TRUE(said);

  ::close(other);
  sweep_pending_exports(data, "test");
  EXPECT_TRUE(record().empty());
  EXPECT_EQ(logged("ERROR"), 0u);
}

}  // namespace
}  // namespace corvane_app::export_
