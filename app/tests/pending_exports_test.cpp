// The record of the folders in which exports made working folders: what it
// keeps, what a damaged one becomes, and which folders a clean-up takes off it.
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
  std::vector<fs::path> record() { return read_pending_exports(data, "test"); }
  void add(const fs::path& root) {
    bool created = false;
    record_pending_export(data, root, [&] { created = true; });
    EXPECT_TRUE(created);
  }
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

TEST_F(PendingExports, ARecordThatIsMissingOrDamagedIsEmptyAndTheNextExportWritesItAnew) {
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
    EXPECT_EQ(record(), std::vector<fs::path>{dir / "new/Corvane"});
  }
  // A folder where the record should be is no record either.
  fs::remove_all(data);
  fs::create_directories(data / "pending-exports");
  EXPECT_TRUE(record().empty());
  EXPECT_EQ(logged("ERROR"), 0u);
}

TEST_F(PendingExports, TheRecordKeepsEachFolderOnceAndOnlyTheNewest) {
  std::vector<fs::path> roots;
  for (int i = 0; i < 300; ++i) roots.push_back(dir / ("out " + std::to_string(i)) / "Corvane");
  // Bytes that are no UTF-8 are a path like any other.
  roots.push_back(dir / "caf\xe9" / "Corvane");
  for (const auto& root : roots) add(root);
  add(roots.back());
  add(roots[299]);
  std::vector<fs::path> newest(roots.end() - kMaxPendingExportRoots, roots.end());
  EXPECT_EQ(record(), newest);

  // A hostile record of many short paths is read in one pass and cut.
  std::string many;
  for (int i = 0; i < 300000; ++i) many += std::string("/") + char('a' + i % 26) + '\0';
  put_record(many);
  auto read = record();
  ASSERT_EQ(read.size(), kMaxPendingExportRoots);
  EXPECT_EQ(read.back(), fs::path("/") / std::string(1, char('a' + 299999 % 26)));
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
  const std::vector<fs::path> all = {root("unmounted"), root("killed"), root("live"),
                                     root("users"), root("file")};
  for (const auto& r : all) add(r);

  EXPECT_EQ(sweep_pending_exports(data, "test"), 1u);
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(live->path()));
  EXPECT_TRUE(fs::exists(users / "notes.txt"));
  EXPECT_EQ(record(), (std::vector<fs::path>{root("unmounted"), root("live"), root("file")}));
  bool logged_removal = false;
  for (const auto& line : log.lines("test"))
    if (line.level == "INFO" && line.message.find(killed.filename().string()) != std::string::npos)
      logged_removal = true;
  EXPECT_TRUE(logged_removal);

  // The disk is back with what a killed export left on it; the live export
  // ends and its folder goes.
  const fs::path later = abandon(root("unmounted"));
  discard_working_folder(*live);
  EXPECT_EQ(sweep_pending_exports(data, "test"), 1u);
  EXPECT_FALSE(fs::exists(later));
  EXPECT_EQ(record(), std::vector<fs::path>{root("file")});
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
  EXPECT_EQ(record(), std::vector<fs::path>{hung});
  EXPECT_EQ(share.reached(), 1);

  // While its thread is still blocked no other is sent there, and the next
  // clean-up does not wait for it.
  start = Clock::now();
  EXPECT_EQ(sweep_pending_exports(data, "test"), 0u);
  EXPECT_LT(Clock::now() - start, kPendingFolderBudget);
  EXPECT_EQ(share.reached(), 1);
  EXPECT_EQ(record(), std::vector<fs::path>{hung});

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
      EXPECT_EQ(record(), std::vector<fs::path>{root});
      made.emplace(make_working_folder(root, "Ann \u2014 Mar 7, 2025"));
    });
    ASSERT_TRUE(made && made->ok());
    EXPECT_EQ(sweep_pending_exports(data, "test"), 0u);
    EXPECT_EQ(record(), std::vector<fs::path>{root});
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
    // What it read is no longer the record: this time it lets go of nothing.
    EXPECT_EQ(record(), (std::vector<fs::path>{root, trigger, other}));
    sweep_pending_exports(data, "test");
    EXPECT_EQ(record(), std::vector<fs::path>{other});
  }
  {
    SCOPED_TRACE("a clean-up that looked before an export made its folder and decides after");
    const fs::path third = dir / "third/Corvane";
    const fs::path share = dir / "share/Corvane";
    for (const auto& r : {third, share}) {
      fs::create_directories(r);
      add(r);
    }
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
    // As if another export were making its folder: no clean-up but the one
    // under test may decide anything until it looked into `third`.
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
    auto now = record();
    EXPECT_NE(std::find(now.begin(), now.end(), third), now.end());
  }
  EXPECT_EQ(logged("ERROR"), 0u);
}

TEST_F(PendingExports, ALockHeldElsewhereHoldsUpAnExportOrACleanUpOnlyAMoment) {
  const fs::path root = dir / "out/Corvane";
  fs::create_directories(root);
  fs::create_directories(data);
  add(root);
  // Another process that holds the record's lock and does not let go.
  const fs::path lock_file = data / std::string(kPendingExportsLockName);
  int other = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  // Loose enough for a sanitizer on a busy machine; without a bound it is
  // never.
  const auto bound = 4 * kPendingLockWait + std::chrono::seconds(5);

  auto start = Clock::now();
  std::optional<Clock::duration> created;
  const fs::path next = dir / "next/Corvane";
  record_pending_export(data, next, [&] { created = Clock::now() - start; });
  ASSERT_TRUE(created);
  EXPECT_GE(*created, kPendingLockWait);
  EXPECT_LT(*created, bound);
  EXPECT_LT(Clock::now() - start, bound);
  // Not recorded, and said so.
  EXPECT_EQ(record(), std::vector<fs::path>{root});
  EXPECT_GE(logged("ERROR"), 1u);

  size_t errors = logged("ERROR");
  start = Clock::now();
  sweep_pending_exports(data, "test");
  EXPECT_LT(Clock::now() - start, bound);
  EXPECT_EQ(record(), std::vector<fs::path>{root});
  EXPECT_EQ(logged("ERROR"), errors + 1);
  bool said = false;
  for (const auto& line : log.lines("test"))
    if (line.level == "ERROR" && line.message.find("could not lock") != std::string::npos)
      said = true;
  EXPECT_TRUE(said);

  ::close(other);
  sweep_pending_exports(data, "test");
  EXPECT_TRUE(record().empty());
}

}  // namespace
}  // namespace corvane_app::export_
