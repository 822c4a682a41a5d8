// The snapshot while Messages writes: a writer that opens the database after
// the copy began, changes two far-apart rows to one value in each
// transaction and checkpoints, on each layout the source can have. Every
// copy must hold the two rows with one value (a torn copy mixes pages from
// before and after a transaction), and the Messages folder must end as the
// writer left it: the test watches the folder and fails on any file that
// Corvane creates, writes, opens for writing or deletes there.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cv_source_mac/snapshot.hpp"
#include "cv_testkit/chat_db.hpp"
#include "cv_testkit/folder_state.hpp"
#include "cv_testkit/mac_home.hpp"
#include "cv_testkit/temp_dir.hpp"

using namespace cv_source_mac;
namespace fs = std::filesystem;
using cv_core::sqlite::Connection;
using cv_testkit::ChatDb;
using cv_testkit::ChatDbLayout;
using cv_testkit::JournalMode;
using cv_testkit::MacHome;
using cv_testkit::TempDir;

namespace {

// Rows of 900 bytes: the database spans about 80 pages (several blocks of
// a private copy, several backup steps of 8 pages).
constexpr int kRows = 300;
constexpr int kRounds = 20;

// Time that moves only when the copy pauses, so retries cost nothing.
class InstantClock final : public SnapshotClock {
 public:
  std::chrono::steady_clock::time_point monotonic_now() override { return now_; }
  cv_core::UtcInstant utc_now() override { return *cv_core::UtcInstant::from_unix(1700000000); }
  void sleep(std::chrono::milliseconds d) override { now_ += d; }

 private:
  std::chrono::steady_clock::time_point now_{};
};

// Every change made to the files of a folder, as "{event} {name}" lines.
class FolderWatch {
 public:
  explicit FolderWatch(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), kChanges) < 0)
      throw std::runtime_error("cannot watch " + folder.string());
  }
  ~FolderWatch() { ::close(fd_); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // The changes since the last call. The kernel queues an event before the
  // call that caused it returns, so the list is complete up to now.
  std::vector<std::string> drain() {
    std::vector<std::string> out;
    alignas(inotify_event) char buf[8192];
    for (;;) {
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        std::string name = e->len ? e->name : "";
        for (auto [bit, word] : kNames)
          if (e->mask & bit) out.push_back(std::string(word) + " " + name);
        p += sizeof(inotify_event) + e->len;
      }
    }
    return out;
  }

 private:
  static constexpr uint32_t kChanges =
      IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO;
  static constexpr std::pair<uint32_t, const char*> kNames[] = {
      {IN_CREATE, "create"},        {IN_DELETE, "delete"},        {IN_MODIFY, "write"},     {IN_ATTRIB, "attrib"},
      {IN_CLOSE_WRITE, "close-rw"}, {IN_MOVED_FROM, "move-away"}, {IN_MOVED_TO, "move-in"},
  };
  int fd_;
};

// Points TMPDIR, where the private copies go, at a folder of the test's.
class ScopedTmpdir : public cv_testkit::ScopedEnv {
 public:
  explicit ScopedTmpdir(const fs::path& dir) : ScopedEnv("TMPDIR", dir) {}
};

// As root (as the tests run in CI), SQLite gives each log file it opens the
// database's owner again, which stamps the log's change time even when the
// owner is already that one; a user's process, as Corvane runs on a Mac,
// never does. Anything else seen while Corvane alone was at work is its doing.
std::vector<std::string> ours_only(std::vector<std::string> events) {
  if (::geteuid() == 0) std::erase(events, std::string("attrib chat.db-wal"));
  return events;
}

Connection open_writer(const fs::path& db) {
  auto conn = Connection::open(db.string(), SQLITE_OPEN_READWRITE);
  if (!conn.ok()) throw std::runtime_error(conn.error().display());
  conn->busy_timeout(5000);
  return std::move(conn).value();
}

void must(const cv_core::sqlite::SqlResult<std::monostate>& r) {
  if (!r.ok()) throw std::runtime_error(r.error().display());
}

// One transaction that gives the first and the last row the same date.
void write_pair(Connection& conn, int64_t value) {
  must(conn.exec("UPDATE message SET date = " + std::to_string(value) + " WHERE ROWID IN (1, " + std::to_string(kRows) +
                 ")"));
}

// The two rows' dates in a copy.
std::vector<int64_t> pair_in(const fs::path& copy) {
  auto conn = open_snapshot(copy);
  EXPECT_TRUE(conn.ok()) << conn.error().display();
  auto st = conn->prepare("SELECT date FROM message WHERE ROWID IN (1, " + std::to_string(kRows) + ") ORDER BY ROWID");
  std::vector<int64_t> out;
  while (st.ok() && *st->step()) out.push_back(st->column_int64(0));
  return out;
}

// How the Messages folder looks when the copy starts.
enum class Layout {
  NoLog,       // write-ahead-log mode, no "-wal": Messages is closed
  LogNoShm,    // "-wal" without "-shm": Messages was killed, its index gone
  LiveWriter,  // "-wal" and "-shm": Messages has the database open
};

std::string name_of(Layout l) {
  switch (l) {
    case Layout::NoLog:
      return "no -wal";
    case Layout::LogNoShm:
      return "-wal without -shm";
    case Layout::LiveWriter:
      return "live writer";
  }
  return "";
}

struct Source {
  MacHome home;
  TempDir out{"cv-snapw"};
  TempDir tmp{"cv-snapw-tmp"};
  ScopedTmpdir scoped_tmp{tmp.path()};
  Layout layout;
  // The writer that holds the database all along (LiveWriter only).
  std::optional<Connection> live;

  explicit Source(Layout l) : layout(l) {
    ChatDb db = home.create_chat_db(ChatDbLayout::modern(), JournalMode::Wal);
    db.exec("BEGIN");
    for (int i = 1; i <= kRows; ++i) db.add_message({{"ROWID", i}, {"text", std::string(900, 'm')}, {"date", 0}});
    db.exec("COMMIT");
    db.close();  // the last connection checkpoints and removes "-wal" and "-shm"
    std::ofstream(home.attachments_dir() / "photo.jpg") << "jpeg bytes";
    if (l == Layout::LiveWriter) {
      live = open_writer(db_path());
      must(live->exec("PRAGMA wal_autocheckpoint = 0"));
    }
  }

  fs::path db_path() const { return home.chat_db_path(); }
  fs::path dest() const { return out / "current.db"; }

  // Puts the folder in its layout before a copy, with `value` in the rows.
  void prepare(int64_t value) {
    if (layout == Layout::LiveWriter) {
      write_pair(*live, value);  // the log holds it, unchecked-pointed
      return;
    }
    if (layout == Layout::NoLog) {
      Connection w = open_writer(db_path());
      write_pair(w, value);
      return;  // closing checkpoints and removes the log
    }
    // A writer killed with its last transaction still in the log.
    Connection w = open_writer(db_path());
    must(w.exec("PRAGMA wal_autocheckpoint = 0"));
    write_pair(w, value);
    must(w.disable_checkpoint_on_close());
    (void)w.close();
    fs::remove(db_path().string() + "-shm");
  }

  // Messages at work: it opens the database (unless it holds it), writes the
  // two rows in one transaction, checkpoints, and closes again.
  void write(int64_t value) {
    if (layout == Layout::LiveWriter) {
      write_pair(*live, value);
      must(live->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
      return;
    }
    Connection w = open_writer(db_path());
    write_pair(w, value);
    must(w.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  }

  // The folder's files and their hashes. A database held by a writer is
  // read by SQLite's shared-index protocol, under which every reader writes
  // its read mark into "-shm": that file is only required to stay there.
  cv_testkit::FolderState state() const {
    auto st = cv_testkit::folder_state(home.messages_dir());
    if (layout == Layout::LiveWriter && st.count("chat.db-shm")) st["chat.db-shm"] = "present";
    return st;
  }

  SourceLayout expected_layout() const {
    return layout == Layout::NoLog      ? SourceLayout::Unheld
           : layout == Layout::LogNoShm ? SourceLayout::Orphaned
                                        : SourceLayout::Shared;
  }
};

SnapshotOptions options_for(const Source& s, InstantClock& clock) {
  SnapshotOptions o;
  o.home = s.home.home();
  o.clock = &clock;
  o.limits.pages_per_step = 8;
  return o;
}

class SnapshotUnderAWriter : public ::testing::TestWithParam<Layout> {};

}  // namespace

// Without a writer the folder is byte for byte as it was, and nothing in it
// was even opened for writing.
TEST_P(SnapshotUnderAWriter, WithoutAWriterTheFolderIsUntouched) {
  Source s(GetParam());
  s.prepare(7);
  ASSERT_EQ(source_layout(s.db_path()), s.expected_layout());
  const auto before = s.state();
  FolderWatch watch(s.home.messages_dir());
  InstantClock clock;
  auto options = options_for(s, clock);
  int reads = 0;
  options.on_source_read = [&] { ++reads; };

  auto info = snapshot(s.db_path(), s.dest(), options);
  ASSERT_TRUE(info.ok()) << info.error().display();
  EXPECT_GE(reads, 3);  // the source was read in several parts
  EXPECT_EQ(pair_in(s.dest()), (std::vector<int64_t>{7, 7}));
  EXPECT_EQ(ours_only(watch.drain()), std::vector<std::string>{});
  EXPECT_EQ(s.state(), before);
  EXPECT_TRUE(fs::is_empty(s.tmp.path()));  // the private copies are gone
}

// The writer comes in at a different point of the copy in each round.
TEST_P(SnapshotUnderAWriter, EveryCopyIsAStateSomeTransactionProduced) {
  Source s(GetParam());
  FolderWatch watch(s.home.messages_dir());
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", " + name_of(GetParam()));
    const int64_t old_value = round * 10, new_value = round * 10 + 1;
    s.prepare(old_value);
    ASSERT_EQ(source_layout(s.db_path()), s.expected_layout());
    (void)watch.drain();  // the writer's own doing

    InstantClock clock;
    auto options = options_for(s, clock);
    int reads = 0;
    bool wrote = false;
    std::vector<std::string> ours;
    std::optional<cv_testkit::FolderState> as_the_writer_left_it;
    options.on_source_read = [&] {
      ++reads;
      for (auto& e : watch.drain()) ours.push_back(e);
      if (wrote || reads != 1 + round % 3) return;
      s.write(new_value);
      wrote = true;
      (void)watch.drain();
      as_the_writer_left_it = s.state();
    };

    auto info = snapshot(s.db_path(), s.dest(), options);
    ASSERT_TRUE(info.ok()) << info.error().display();
    for (auto& e : watch.drain()) ours.push_back(e);
    ASSERT_TRUE(wrote) << "the copy ended before the writer came in";

    auto pair = pair_in(s.dest());
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0], pair[1]) << "a torn copy";
    EXPECT_TRUE(pair[0] == old_value || pair[0] == new_value) << pair[0];
    EXPECT_EQ(ours_only(ours), std::vector<std::string>{});
    EXPECT_EQ(s.state(), *as_the_writer_left_it);
    EXPECT_TRUE(fs::is_empty(s.tmp.path()));
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SnapshotUnderAWriter,
                         ::testing::Values(Layout::NoLog, Layout::LogNoShm, Layout::LiveWriter), [](const auto& info) {
                           switch (info.param) {
                             case Layout::NoLog:
                               return std::string("NoLog");
                             case Layout::LogNoShm:
                               return std::string("LogWithoutShm");
                             case Layout::LiveWriter:
                               return std::string("LiveWriter");
                           }
                           return std::string();
                         });

// A writer that opens, writes and closes again during every copy: after a
// few tries the copy gives up as busy, and leaves neither a partial copy nor
// a private one behind, nor anything in the Messages folder.
TEST(SnapshotUnderAWriterTimeout, ASourceThatKeepsChangingGivesUpAsBusy) {
  for (Layout layout : {Layout::NoLog, Layout::LogNoShm}) {
    SCOPED_TRACE(name_of(layout));
    Source s(layout);
    s.prepare(1);
    std::ofstream(s.dest()) << "earlier copy";
    FolderWatch watch(s.home.messages_dir());
    InstantClock clock;
    auto options = options_for(s, clock);
    int writes = 0;
    std::vector<std::string> ours;
    std::optional<cv_testkit::FolderState> as_the_writer_left_it;
    options.on_source_read = [&] {
      for (auto& e : watch.drain()) ours.push_back(e);
      s.write(100 + ++writes);
      (void)watch.drain();
      as_the_writer_left_it = s.state();
    };

    auto info = snapshot(s.db_path(), s.dest(), options);
    ASSERT_FALSE(info.ok());
    EXPECT_EQ(info.error().kind(), Error::Kind::Sqlite);
    EXPECT_EQ(info.error().display(), "sqlite error: the source database stayed busy; try again in a moment");
    EXPECT_GE(writes, options.limits.copy_attempts);
    for (auto& e : watch.drain()) ours.push_back(e);
    EXPECT_EQ(ours_only(ours), std::vector<std::string>{});
    ASSERT_TRUE(as_the_writer_left_it);
    EXPECT_EQ(s.state(), *as_the_writer_left_it);
    for (auto suffix : {"", "-journal", "-wal", "-shm"})
      EXPECT_FALSE(fs::exists(s.dest().string() + ".partial" + suffix)) << suffix;
    std::string old;
    std::getline(std::ifstream(s.dest()), old);
    EXPECT_EQ(old, "earlier copy");
    EXPECT_TRUE(fs::is_empty(s.tmp.path()));
  }
}

// Messages closing between the look at the folder and the open takes its
// "-wal" and "-shm" away; the open must then fail rather than make them
// again, and the copy go on from a fresh look.
TEST(SnapshotUnderAWriterTimeout, AWriterLeavingBeforeTheOpenLeavesNoLogBehind) {
  Source s(Layout::NoLog);
  s.prepare(5);
  {
    // The writer is there when the folder is looked at ...
    Connection w = open_writer(s.db_path());
    write_pair(w, 6);
    ASSERT_EQ(source_layout(s.db_path()), SourceLayout::Shared);
  }  // ... and gone, with its log, before the open.
  ASSERT_FALSE(fs::exists(s.db_path().string() + "-wal"));
  const auto before = s.state();
  FolderWatch watch(s.home.messages_dir());

  auto in_place = open_source_in_place(s.db_path());
  ASSERT_FALSE(in_place.ok());
  EXPECT_EQ(ours_only(watch.drain()), std::vector<std::string>{});
  EXPECT_EQ(s.state(), before);

  // A log left without its "-shm": the open maps no index it would create.
  s.layout = Layout::LogNoShm;
  s.prepare(8);
  const auto orphaned = s.state();
  (void)watch.drain();
  EXPECT_FALSE(open_source_in_place(s.db_path()).ok());
  EXPECT_EQ(ours_only(watch.drain()), std::vector<std::string>{});
  EXPECT_EQ(s.state(), orphaned);
}

// Whether the copy was made from the database with its "-wal" is what was
// read, not what the folder held when the copy began: a writer that arrives
// and stays has the database read where it lies, with its log; one that
// checkpoints and leaves takes the log with it, and the copy made again
// reads the database alone.
TEST(SnapshotUnderAWriterTimeout, WalPresentSaysWhetherTheCopyReadALog) {
  struct Case {
    const char* name;
    Layout layout;
    bool writer_stays;
    bool wal_present;
  };
  const Case cases[] = {
      {"a writer arrives and stays", Layout::NoLog, true, true},
      {"a writer recovers the log, checkpoints and leaves", Layout::LogNoShm, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Source s(c.layout);
    s.prepare(1);
    InstantClock clock;
    auto options = options_for(s, clock);
    bool came = false;
    std::optional<Connection> writer;  // the one that stays
    options.on_source_read = [&] {
      if (came) return;
      came = true;
      if (c.writer_stays) {
        writer.emplace(open_writer(s.db_path()));
        write_pair(*writer, 2);
      } else {
        s.write(2);  // opens, writes, checkpoints and closes
      }
    };
    auto info = snapshot(s.db_path(), s.dest(), options);
    ASSERT_TRUE(info.ok()) << info.error().display();
    ASSERT_TRUE(came) << "the copy ended before the writer came in";
    EXPECT_EQ(pair_in(s.dest()), (std::vector<int64_t>{2, 2}));
    EXPECT_EQ(info->wal_present, c.wal_present);
    EXPECT_EQ(fs::exists(s.db_path().string() + "-wal"), c.writer_stays);
  }
}
