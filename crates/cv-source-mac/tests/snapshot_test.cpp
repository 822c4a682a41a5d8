/*
 * Runs snapshot() on databases in a made-up home and checks the finished copy, the source folder
 * and what is left beside the destination. FakeClock stands in for time where the course of the
 * copy matters: its hook runs inside the pause between two steps, so locks and writes fall at
 * exact points without threads or real waiting. Small pages_per_step values force several such
 * pauses. Other tests cover write-ahead-log sources in their different states, refused
 * destinations, and the file digest.
 */
#include "cv_source_mac/snapshot.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "cv_core/sha256.hpp"
#include "cv_testkit/chat_db.hpp"
#include "cv_testkit/folder_state.hpp"
#include "cv_testkit/mac_home.hpp"
#include "cv_testkit/temp_dir.hpp"

using namespace cv_source_mac;
namespace fs = std::filesystem;
using cv_testkit::ChatDb;
using cv_testkit::ChatDbLayout;
using cv_testkit::JournalMode;
using cv_testkit::MacHome;
using cv_testkit::TempDir;

namespace {

// Time that moves only when the copy pauses; each pause can run a hook.
class FakeClock final : public SnapshotClock {
 public:
  std::chrono::steady_clock::time_point monotonic_now() override { return now_; }
  // Fixed, so the time recorded in the result can be compared exactly.
  cv_core::UtcInstant utc_now() override { return *cv_core::UtcInstant::from_unix(1700000000); }
  // The count and the time move before the hook runs, so the first call gets 1 and sees the time
  // after the pause. A nonzero `advance` replaces the requested length; zero keeps it.
  void sleep(std::chrono::milliseconds d) override {
    ++sleeps;
    now_ += advance.count() ? advance : d;
    if (on_sleep) on_sleep(sleeps);
  }
  std::chrono::milliseconds advance{0};
  std::function<void(int)> on_sleep;
  int sleeps = 0;
  std::chrono::steady_clock::time_point now_{};
};

// Goes through open_snapshot, so the count also shows that the finished copy opens as a plain
// file.
int64_t count_messages(const fs::path& db) {
  auto conn = open_snapshot(db);
  EXPECT_TRUE(conn.ok()) << conn.error().display();
  auto st = conn->prepare("SELECT COUNT(*) FROM message");
  EXPECT_TRUE(st.ok() && *st->step());
  return st->column_int64(0);
}

std::string journal_mode(const fs::path& db) {
  auto conn = open_snapshot(db);
  auto st = conn->prepare("PRAGMA journal_mode");
  EXPECT_TRUE(st.ok() && *st->step());
  return std::string(st->column_text(0));
}

// A source of many pages, so small steps take many passes.
void fill(ChatDb& db, int rows) {
  db.exec("BEGIN");
  // The widening to 64 bits comes before the multiplication: from row 3 on, the product exceeds a
  // 32-bit int.
  for (int i = 0; i < rows; ++i)
    db.add_message({{"text", std::string(900, 'm')}, {"date", int64_t{i} * 1000000000}});
  db.exec("COMMIT");
}

// True if the file or any of its three sidecars exists, so one call can show that a working copy
// left nothing behind.
bool exists_any(const fs::path& base) {
  for (auto s : {"", "-journal", "-wal", "-shm"})
    if (fs::exists(base.string() + s)) return true;
  return false;
}

// Source and destination lie in separate temporary folders. `options` passes the made-up home, so
// the rule against writing into the Messages folder applies to that home and not to the real one.
struct Fixture {
  MacHome home;
  TempDir out{"cv-snap"};
  fs::path dest() const { return out / "current.db"; }
  SnapshotOptions options(FakeClock* clock = nullptr) const {
    SnapshotOptions o;
    o.home = home.home();
    o.clock = clock;
    return o;
  }
};

}  // namespace

TEST(Snapshot, CopiesFingerprintsAndKeepsTheCopyPrivate) {
  Fixture f;
  auto db = f.home.create_chat_db();
  fill(db, 30);
  db.close();
  FakeClock clock;
  auto options = f.options(&clock);
  // Thirty rows of 900 characters fill far more than four pages, so one step cannot finish the
  // copy.
  options.limits.pages_per_step = 4;

  auto info = snapshot(f.home.chat_db_path(), f.dest(), options);
  ASSERT_TRUE(info.ok()) << info.error().display();
  EXPECT_EQ(info->kind, cv_model::SourceKind::MacMessages);
  EXPECT_EQ(info->source_path, f.home.chat_db_path());
  EXPECT_EQ(info->snapshot_path, f.dest());
  EXPECT_EQ(info->snapshot_taken_at, clock.utc_now());
  EXPECT_FALSE(info->wal_present);
  // The digest must be that of the file as it finally stands; any write to the copy after hashing
  // would break this.
  EXPECT_EQ(info->snapshot_sha256, cv_core::sha256_file_hex(f.dest()).value());
  EXPECT_GT(clock.sleeps, 3);  // it went in steps, pausing after each

  EXPECT_EQ(count_messages(f.dest()), 30);
  EXPECT_EQ(journal_mode(f.dest()), "delete");
  EXPECT_FALSE(exists_any(f.dest().string() + ".partial"));
  struct stat st;
  ASSERT_EQ(::stat(f.dest().c_str(), &st), 0);
  // The mask drops the file type bits, leaving read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Snapshot, WalSourceWithALiveWriterGivesOneSelfContainedFile) {
  Fixture f;
  f.home.create_chat_db(ChatDbLayout::modern(), JournalMode::Wal).close();
  cv_testkit::LiveWriter writer(f.home.chat_db_path());
  // These rows are in place before the copy begins. The background writer adds an unknown number
  // more, hence "at least 20" below.
  for (int i = 0; i < 20; ++i) writer.write_once();
  writer.start();  // keeps writing while the copy runs

  auto info = snapshot(f.home.chat_db_path(), f.dest(), f.options());
  // Stopped before the first ASSERT, which would leave the test early with the writer still
  // running.
  writer.stop();
  ASSERT_TRUE(info.ok()) << info.error().display();
  EXPECT_TRUE(info->wal_present);
  // The journal mode is stored in the database file, so a page-by-page copy of this source would
  // say "wal". "delete" shows that the copy was switched over and can stand without a log.
  EXPECT_EQ(journal_mode(f.dest()), "delete");
  EXPECT_FALSE(fs::exists(f.dest().string() + "-wal"));
  EXPECT_FALSE(fs::exists(f.dest().string() + "-shm"));
  EXPECT_GE(count_messages(f.dest()), 20);
  // The source's log is left as it was: never checkpointed away.
  EXPECT_TRUE(fs::exists(f.home.chat_db_path().string() + "-wal"));
}

TEST(Snapshot, WalSourceWithoutItsLogIsCopiedWithoutCreatingOne) {
  Fixture f;
  {
    ChatDb db = f.home.create_chat_db(ChatDbLayout::modern(), JournalMode::Wal);
    db.add_message({{"ROWID", 1}, {"date", 700000000}});
  }  // the last connection closes and takes "-wal" and "-shm" with it
  ASSERT_FALSE(fs::exists(f.home.chat_db_path().string() + "-wal"));
  // Taken before the probe as well as the copy, so neither may add a file. An ordinary read-only
  // open of a write-ahead-log database can create "-wal" and "-shm" beside it.
  const auto before = cv_testkit::folder_state(f.home.messages_dir());

  EXPECT_TRUE(probe(f.home.chat_db_path()).readable);
  auto info = snapshot(f.home.chat_db_path(), f.dest(), f.options());
  ASSERT_TRUE(info.ok()) << info.error().display();
  EXPECT_FALSE(info->wal_present);
  EXPECT_EQ(count_messages(f.dest()), 1);
  EXPECT_EQ(cv_testkit::folder_state(f.home.messages_dir()), before);
}

// A log left without its "-shm" (the writer is gone): what it holds is read,
// from private copies that are removed afterwards, and the Messages folder
// gains no "-shm". The probe before it copies nothing.
TEST(Snapshot, WalSourceWithItsLogButNoShmIsReadFromAPrivateCopy) {
  Fixture f;
  f.home.create_chat_db(ChatDbLayout::modern(), JournalMode::Wal).close();
  {
    cv_testkit::LiveWriter writer(f.home.chat_db_path());
    writer.write_once();
    writer.write_once();
  }
  const std::string db = f.home.chat_db_path().string();
  ASSERT_GT(fs::file_size(db + "-wal"), 0u);
  fs::remove(db + "-shm");
  const auto before = cv_testkit::folder_state(f.home.messages_dir());

  TempDir tmp{"cv-private"};
  // An empty folder as TMPDIR makes any private copy visible as an entry in it.
  cv_testkit::ScopedEnv scoped_tmpdir("TMPDIR", tmp.path());
  EXPECT_TRUE(probe(f.home.chat_db_path()).readable);
  {
    auto conn = open_source_read_only(f.home.chat_db_path());
    ASSERT_TRUE(conn.ok()) << conn.error().display();
    EXPECT_TRUE(fs::is_empty(tmp.path()));
  }
  EXPECT_EQ(cv_testkit::folder_state(f.home.messages_dir()), before);
  auto options = f.options();
  bool copied_privately = false;
  // Once true, the flag stays true, so a later call that finds the folder empty again does not
  // undo it.
  options.on_source_read = [&] { copied_privately = copied_privately || !fs::is_empty(tmp.path()); };
  auto info = snapshot(f.home.chat_db_path(), f.dest(), options);
  EXPECT_TRUE(copied_privately);
  ASSERT_TRUE(info.ok()) << info.error().display();
  EXPECT_TRUE(info->wal_present);
  EXPECT_EQ(count_messages(f.dest()), 2);  // both rows live only in the log
  EXPECT_EQ(cv_testkit::folder_state(f.home.messages_dir()), before);
  EXPECT_FALSE(fs::exists(db + "-shm"));
  // The private copy holds messages as well, so it must be gone when snapshot() returns.
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(Snapshot, ASourceWrittenBetweenEveryStepStillFinishes) {
  Fixture f;
  f.home.create_chat_db(ChatDbLayout::modern(), JournalMode::Wal).close();
  cv_testkit::LiveWriter writer(f.home.chat_db_path());
  for (int i = 0; i < 40; ++i) writer.write_once();
  FakeClock clock;
  // Every pause gives the writer a turn, so every step finds the source
  // changed and the backup starts over.
  clock.on_sleep = [&](int) { writer.write_once(); };
  auto options = f.options(&clock);
  options.limits.pages_per_step = 2;

  auto info = snapshot(f.home.chat_db_path(), f.dest(), options);
  ASSERT_TRUE(info.ok()) << info.error().display();
  // One step, three restarts, then everything left in one step.
  EXPECT_EQ(clock.sleeps, 4);
  // Each of the four pauses adds one row, the last of them before the final step, so the copy
  // holds 44.
  EXPECT_EQ(count_messages(f.dest()), 40 + 4);
}

TEST(Snapshot, ASourceThatStaysLockedTimesOutAndLeavesNothing) {
  Fixture f;
  auto db = f.home.create_chat_db();
  fill(db, 30);
  db.close();
  // Stands where the result would go. Its text shows at the end that a failed attempt leaves the
  // previous copy untouched.
  std::ofstream(f.dest()) << "earlier copy";
  std::optional<cv_testkit::ExclusiveLock> lock;
  FakeClock clock;
  clock.advance = std::chrono::seconds(1);
  std::chrono::steady_clock::time_point locked_at;
  // The lock comes in the first pause, when one page has been copied, so the failure strikes a
  // backup already under way.
  clock.on_sleep = [&](int n) {
    if (n == 1) {
      lock.emplace(f.home.chat_db_path());
      locked_at = clock.now_;
    }
  };
  auto options = f.options(&clock);
  options.limits.pages_per_step = 1;
  // SQLite would otherwise wait in real time, which the fake clock does not see. With 0 it reports
  // busy at once, and the fake pauses alone make up the wait.
  options.limits.busy_timeout_ms = 0;

  auto info = snapshot(f.home.chat_db_path(), f.dest(), options);
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error().kind(), Error::Kind::Sqlite);
  EXPECT_EQ(info.error().display(),
            "sqlite error: the source database stayed busy; try again in a moment");
  // Given up only once strictly more than the limit had passed.
  EXPECT_EQ(clock.now_ - locked_at, std::chrono::seconds(31));
  EXPECT_FALSE(exists_any(f.dest().string() + ".partial"));
  std::string old;
  std::getline(std::ifstream(f.dest()), old);
  EXPECT_EQ(old, "earlier copy");
}

TEST(Snapshot, BusyClockRestartsAfterEverySuccessfulStep) {
  Fixture f;
  auto db = f.home.create_chat_db();
  fill(db, 30);
  db.close();
  std::optional<cv_testkit::ExclusiveLock> lock;
  FakeClock clock;
  clock.advance = std::chrono::seconds(20);
  // Locked for two pauses, free for one, locked for two more: 40 s of
  // "busy" in all, but never more than 30 s in a row.
  clock.on_sleep = [&](int n) {
    if (n == 1 || n == 4) lock.emplace(f.home.chat_db_path());
    if (n == 3 || n == 6) lock.reset();
  };
  auto options = f.options(&clock);
  options.limits.pages_per_step = 1;
  options.limits.busy_timeout_ms = 0;
  auto info = snapshot(f.home.chat_db_path(), f.dest(), options);
  ASSERT_TRUE(info.ok()) << info.error().display();
  EXPECT_EQ(count_messages(f.dest()), 30);
}

TEST(Snapshot, LeftoversAndTheOldCopyWithItsSidecarsAreReplaced) {
  Fixture f;
  f.home.create_chat_db().close();
  fs::path partial = f.dest().string() + ".partial";
  for (auto s : {"", "-journal", "-wal"}) std::ofstream(partial.string() + s) << "junk";
  // An earlier copy with a stale log beside it, which would be replayed into
  // the new copy if it stayed.
  ChatDb::create(f.dest(), ChatDbLayout::old()).close();
  std::ofstream(f.dest().string() + "-wal") << "stale";
  auto info = snapshot(f.home.chat_db_path(), f.dest(), f.options());
  ASSERT_TRUE(info.ok()) << info.error().display();
  EXPECT_FALSE(exists_any(partial));
  EXPECT_FALSE(fs::exists(f.dest().string() + "-wal"));
  // The earlier copy had no messages either, so this count cannot tell the two apart; the query
  // for attributedBody below does.
  EXPECT_EQ(count_messages(f.dest()), 0);
  EXPECT_TRUE(open_snapshot(f.dest())->prepare("SELECT attributedBody FROM message").ok());
}

TEST(Snapshot, RefusesDestinationsThatTouchTheSourceOrTheMessagesFolder) {
  Fixture f;
  f.home.create_chat_db().close();
  fs::path source = f.home.chat_db_path();
  // A second source outside the Messages folder, for the overlap cases that
  // the Messages-folder rule would otherwise catch.
  fs::path outside = f.out / "src" / "copy.db.partial";
  fs::create_directories(outside.parent_path());
  ChatDb::create(outside, ChatDbLayout::old()).close();
  // A link from outside into the Messages folder: the refusal has to go by the resolved path,
  // which the expected texts therefore show.
  fs::create_directory_symlink(f.home.messages_dir(), f.out / "msgs");
  fs::path messages = fs::canonical(f.home.messages_dir());

  const std::string overlap = ": it would overwrite the source database or its sidecar files";
  const std::string inside = ": snapshots are never written inside ~/Library/Messages";
  struct Case {
    fs::path source, dest;
    std::string text;
  } cases[] = {
      {source, source,
       "refusing to write the snapshot to " + (messages / "chat.db").string() + overlap},
      {source, f.out / "msgs" / "chat.db-wal",
       "refusing to write the snapshot to " + (messages / "chat.db-wal").string() + overlap},
      {outside, f.out / "src" / "copy.db",
       "refusing to write the snapshot to " + fs::canonical(f.out / "src").string() + "/copy.db" +
           overlap},
      {outside, f.out / "src" / "copy.db.partial-shm",
       "refusing to write the snapshot to " + fs::canonical(f.out / "src").string() +
           "/copy.db.partial-shm" + overlap},
      {source, f.home.messages_dir() / "snap.db",
       "refusing to write the snapshot to " + (messages / "snap.db").string() + inside},
      {source, f.out / "msgs" / "Attachments" / "snap.db",
       "refusing to write the snapshot to " + (messages / "Attachments" / "snap.db").string() +
           inside},
      {source, f.home.messages_dir(),
       "refusing to write the snapshot to " + messages.string() + inside},
  };
  for (const auto& c : cases) {
    auto info = snapshot(c.source, c.dest, f.options());
    ASSERT_FALSE(info.ok()) << c.dest;
    EXPECT_EQ(info.error().kind(), Error::Kind::Io);
    EXPECT_EQ(info.error().display(), "io error: " + c.text);
    // For the source "copy.db.partial" and the destination "copy.db" the working name is the
    // source itself, which must exist, so that row is left out.
    if (c.dest.string() + ".partial" != c.source.string()) {
      EXPECT_FALSE(fs::exists(c.dest.string() + ".partial")) << c.dest;
    }
  }
}

TEST(Snapshot, DestinationInAMissingFolderWritesNothing) {
  Fixture f;
  f.home.create_chat_db().close();
  fs::path dest = f.out / "nope" / "current.db";
  auto info = snapshot(f.home.chat_db_path(), dest, f.options());
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error().display(), "io error: snapshot folder " + (f.out / "nope").string() +
                                        " is not usable: No such file or directory (os error 2)");
  // The missing folder was not created either.
  EXPECT_TRUE(fs::is_empty(f.out.path()));
}

TEST(Snapshot, UnreadableSourceKeepsItsVariant) {
  Fixture f;
  // No database was created in this home. The missing source must stay NotFound and not be folded
  // into the general Io kind.
  auto info = snapshot(f.home.chat_db_path(), f.dest(), f.options());
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error().kind(), Error::Kind::NotFound);
}

TEST(Sha256File, MatchesTheDigestOfTheBytes) {
  TempDir dir;
  std::ofstream(dir / "empty").close();
  EXPECT_EQ(sha256_file(dir / "empty").value(),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // 200000 bytes are three blocks of 65536 and a remainder of 3392, so both full and partial reads
  // go into the digest.
  std::string big(200000, 'q');  // more than one 64 KiB block
  std::ofstream(dir / "big", std::ios::binary) << big;
  EXPECT_EQ(sha256_file(dir / "big").value(), cv_core::sha256_hex(big));
  auto missing = sha256_file(dir / "none");
  ASSERT_FALSE(missing.ok());
  // Here a missing file is a plain Io error, unlike the missing source of a snapshot, which is
  // NotFound.
  EXPECT_EQ(missing.error().kind(), Error::Kind::Io);
}
