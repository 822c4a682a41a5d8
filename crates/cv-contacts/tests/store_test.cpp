/*
 * Tests reading one Contacts database, the sorting of failures into error kinds and sentences, the
 * copy loop, and the small helpers. The ReadCards tests write real SQLite files with ContactsDb
 * and compare the rows returned by read_cards. The copy loop is run against a scripted copier and
 * a fake clock, so restarts and time limits are checked without waiting. Tests that need a refused
 * file or a changed HOME do that part in a forked child.
 */
#include "cv_contacts/store.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "child.hpp"
#include "copy_loop.hpp"
#include "cv_testkit/contacts_db.hpp"
#include "cv_testkit/temp_dir.hpp"

namespace store = cv_contacts::store;
using cv_contacts::Error;
using cv_contacts::ErrorKind;
using cv_testkit::ContactCard;
using cv_testkit::ContactsDb;
using cv_testkit::TempDir;
using store::AddressKind;
using store::CardAddress;
using store::SqlError;

namespace {

// The sentences are spelled out again here and not shared with the store, so a change of wording
// there makes these tests fail.
const std::string kLayoutPrefix = "A Contacts database does not have the expected layout (";
const std::string kBusy = "Contacts was busy and could not be read. Try again in a moment.";

// "ZABCDRECORD.Z_PK" gives "... expected layout (ZABCDRECORD.Z_PK is missing), so no names were
// read."
std::string layout_message(const std::string& what) {
  return kLayoutPrefix + what + " is missing), so no names were read.";
}

// Takes the id before the names so that absent names can be left off, then puts the values into
// the member order of CardAddress, where the id comes last.
CardAddress row(AddressKind kind, std::string address, int64_t id,
                std::optional<std::string> first = {}, std::optional<std::string> last = {},
                std::optional<std::string> nick = {}, std::optional<std::string> org = {}) {
  return {
      kind, std::move(address), std::move(first), std::move(last), std::move(nick), std::move(org),
      id};
}

}  // namespace

namespace cv_contacts::store {
// gtest finds this by argument-dependent lookup, so it has to live in the namespace of
// CardAddress. Absent names print as a bare -, which tells them apart from empty ones, printed as
// "".
void PrintTo(const CardAddress& c, std::ostream* os) {
  const auto opt = [](const std::optional<std::string>& t) { return t ? '"' + *t + '"' : "-"; };
  *os << (c.kind == AddressKind::Phone ? "Phone " : "Email ") << '"' << c.address << "\" #"
      << c.record_id << ' ' << opt(c.first_name) << ' ' << opt(c.last_name) << ' '
      << opt(c.nickname) << ' ' << opt(c.organization);
}
}  // namespace cv_contacts::store

// ---- reading a database

TEST(ReadCards, ReturnsPhoneRowsThenEmailRowsWithTheirCardsNames) {
  TempDir dir;
  const auto file = ContactsDb()
                        .card({.id = 1,
                               .first_name = "Ann",
                               .last_name = "Lee",
                               .phones = {"+1 555 123 4567"},
                               .emails = {"ann@example.com"}})
                        .card({.id = 2,
                               .nickname = " Bo ",
                               .organization = "Acme",
                               .phones = {"555-1234", "020 7946 0958"}})
                        .write_top(dir.path());
  auto cards = store::read_cards(file);
  ASSERT_TRUE(cards.ok()) << cards.error().message;
  // Card 2 has two numbers and so appears twice, each time with its full set of names. " Bo "
  // keeps its spaces, since read_cards hands names on as stored; card 1's e-mail row comes after
  // the phone rows of both cards.
  const std::vector<CardAddress> expected = {
      row(AddressKind::Phone, "+1 555 123 4567", 1, "Ann", "Lee"),
      row(AddressKind::Phone, "555-1234", 2, {}, {}, " Bo ", "Acme"),
      row(AddressKind::Phone, "020 7946 0958", 2, {}, {}, " Bo ", "Acme"),
      row(AddressKind::Email, "ann@example.com", 1, "Ann", "Lee"),
  };
  EXPECT_EQ(*cards, expected);
}

TEST(ReadCards, SkipsRowsWithoutAnIntegerCardOrATextAddress) {
  TempDir dir;
  // The test relies on values keeping the type they are inserted with: if 5552222 were turned into
  // text, its row would be returned. NULL, the integer and the blob fail the address check, owner
  // 99 is dropped by the join, and the ids 'seven' and 2.5 do join but are not integers.
  const auto file =
      ContactsDb()
          .untyped()
          .card({.id = 1, .first_name = "Kept", .phones = {"5551111"}})
          .raw("INSERT INTO ZABCDPHONENUMBER (ZOWNER, ZFULLNUMBER) VALUES (1, NULL)")
          .raw("INSERT INTO ZABCDPHONENUMBER (ZOWNER, ZFULLNUMBER) VALUES (1, 5552222)")
          .raw("INSERT INTO ZABCDPHONENUMBER (ZOWNER, ZFULLNUMBER) VALUES (1, X'35')")
          .raw("INSERT INTO ZABCDPHONENUMBER (ZOWNER, ZFULLNUMBER) VALUES (99, '5553333')")
          .raw("INSERT INTO ZABCDRECORD (Z_PK, ZFIRSTNAME) VALUES ('seven', 'Text id')")
          .raw("INSERT INTO ZABCDRECORD (Z_PK, ZFIRSTNAME) VALUES (2.5, 'Real id')")
          .raw("INSERT INTO ZABCDEMAILADDRESS (ZOWNER, ZADDRESS) VALUES ('seven', 't@x.org')")
          .raw("INSERT INTO ZABCDEMAILADDRESS (ZOWNER, ZADDRESS) VALUES (2.5, 'r@x.org')")
          .write_top(dir.path());
  auto cards = store::read_cards(file);
  ASSERT_TRUE(cards.ok()) << cards.error().message;
  EXPECT_EQ(*cards, std::vector<CardAddress>{row(AddressKind::Phone, "5551111", 1, "Kept")});
}

TEST(ReadCards, MissingNameColumnsAndNonTextNamesReadAsAbsent) {
  TempDir dir;
  const auto file = ContactsDb()
                        .untyped()
                        .without_column("ZABCDRECORD", "ZNICKNAME")
                        .without_column("ZABCDRECORD", "ZORGANIZATION")
                        .card({.id = 1, .first_name = "Ann", .phones = {"5551111"}})
                        .card({.id = 2, .first_name = "Bo", .phones = {"5552222"}})
                        .raw("UPDATE ZABCDRECORD SET ZLASTNAME = 42 WHERE Z_PK = 1")
                        .raw("UPDATE ZABCDRECORD SET ZFIRSTNAME = X'426F' WHERE Z_PK = 2")
                        .write_top(dir.path());
  auto cards = store::read_cards(file);
  ASSERT_TRUE(cards.ok()) << cards.error().message;
  // The two missing columns are selected as NULL, while the integer 42 and the blob X'426F' are
  // present but not text; both routes end in an absent name. Card 2 is left without any name and
  // is still returned.
  EXPECT_EQ(*cards, (std::vector<CardAddress>{row(AddressKind::Phone, "5551111", 1, "Ann"),
                                              row(AddressKind::Phone, "5552222", 2)}));
}

TEST(ReadCards, InvalidUtf8IsReplaced) {
  TempDir dir;
  // FF can never occur in UTF-8, and C3 announces a second byte that does not follow. The casts
  // store these bytes as text; as blobs they would be skipped instead of repaired.
  const auto file = ContactsDb()
                        .card({.id = 1, .phones = {"5551111"}})
                        .raw("UPDATE ZABCDRECORD SET ZFIRSTNAME = CAST(X'41FF42' AS TEXT)")
                        .raw("UPDATE ZABCDPHONENUMBER SET ZFULLNUMBER = CAST(X'3535C3' AS TEXT)")
                        .write_top(dir.path());
  auto cards = store::read_cards(file);
  ASSERT_TRUE(cards.ok()) << cards.error().message;
  ASSERT_EQ(cards->size(), 1u);
  // The literal is split because a hex escape takes as many hex digits as follow, and the B would
  // be read as part of it.
  EXPECT_EQ((*cards)[0].first_name,
            "A\xEF\xBF\xBD"
            "B");
  EXPECT_EQ((*cards)[0].address, "55\xEF\xBF\xBD");
}

TEST(ReadCards, PathWithSpacesAndNonAsciiIsOpened) {
  TempDir dir;
  // In a URI, '?' would start the query, '#' the fragment and '%' an escape, so this path opens
  // only if those bytes are encoded.
  const auto folder = dir / "Application Support" / "caf\xC3\xA9 #1?x%";
  const auto file =
      ContactsDb().card({.id = 3, .first_name = "Zoe", .emails = {"z@x.org"}}).write_top(folder);
  auto cards = store::read_cards(file);
  ASSERT_TRUE(cards.ok()) << cards.error().message;
  EXPECT_EQ(cards->size(), 1u);
}

TEST(ReadCards, DoesNotChangeTheDatabaseOrItsLog) {
  TempDir dir;
  const auto file = ContactsDb()
                        .card({.id = 1, .first_name = "A", .phones = {"1"}})
                        .raw("PRAGMA journal_mode=WAL")
                        .write_top(dir.path());
  // A writer that keeps its log open, as Contacts does while it runs.
  auto writer = cv_core::sqlite::Connection::open(file.string(), SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(writer.ok());
  // Keeps the writer's own close from folding the log into the database.
  ASSERT_TRUE(writer->disable_checkpoint_on_close().ok());
  // With automatic checkpoints off, the new card stays in the log, which is where the reader has
  // to find it.
  ASSERT_TRUE(writer
                  ->exec("PRAGMA wal_autocheckpoint=0;"
                         "INSERT INTO ZABCDRECORD (Z_PK, ZFIRSTNAME) VALUES (2, 'B');"
                         "INSERT INTO ZABCDPHONENUMBER (ZOWNER, ZFULLNUMBER) VALUES (2, '2')")
                  .ok());
  const auto wal = std::filesystem::path(file.string() + "-wal");
  // Both sizes are taken after the writer has committed and before the read, so a difference can
  // only come from read_cards.
  const auto wal_size = std::filesystem::file_size(wal);
  const auto db_size = std::filesystem::file_size(file);

  auto cards = store::read_cards(file);
  ASSERT_TRUE(cards.ok()) << cards.error().message;
  EXPECT_EQ(cards->size(), 2u);  // the rows still in the log are read too
  EXPECT_EQ(std::filesystem::file_size(wal), wal_size);
  EXPECT_EQ(std::filesystem::file_size(file), db_size);
}

TEST(ReadCards, FailsWithTheSentenceForEachFault) {
  TempDir dir;
  // A folder that carries the database's own name, to reach the check for a regular file.
  std::filesystem::create_directories(dir / "folder" / store::kDatabaseName);
  std::ofstream(dir / "empty.abcddb").close();
  std::ofstream(dir / "garbage.abcddb") << std::string(4096, 'x');

  struct Case {
    const char* name;
    std::filesystem::path path;
    Error expected;
  };
  // Each case stops at a different point: stat finds nothing, stat finds a folder, stat fails with
  // ENOTDIR, the layout check finds no columns, and SQLite rejects the header. The empty file gets
  // as far as the layout check because SQLite takes a zero-length file for an empty database.
  const std::vector<Case> cases = {
      {"missing", dir / "none" / store::kDatabaseName, Error::no_data()},
      {"folder", dir / "folder" / store::kDatabaseName,
       Error::unreadable("A Contacts database could not be read because it is not a file.")},
      {"below a file", dir / "empty.abcddb" / "x",
       Error::unreadable("The Contacts data could not be read (Not a directory (os error 20)).")},
      {"empty file", dir / "empty.abcddb", Error::unreadable(layout_message("ZABCDRECORD.Z_PK"))},
      {"garbage", dir / "garbage.abcddb",
       Error::unreadable("A Contacts database could not be read (file is not a database).")},
  };
  for (const auto& c : cases) {
    auto r = store::read_cards(c.path);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.expected) << c.name;
  }
}

TEST(ReadCards, RequiredColumnsAreCheckedInOrderAndByExactName) {
  TempDir dir;
  struct Case {
    ContactsDb db;
    const char* missing;
  };
  // The third case lacks both a phone column and the whole record table, and the record table is
  // reported because it is checked first. The last case changes nothing but the capitals of a
  // column name, which SQL would accept and the exact comparison does not.
  const std::vector<Case> cases = {
      {ContactsDb().without_table("ZABCDEMAILADDRESS"), "ZABCDEMAILADDRESS.ZOWNER"},
      {ContactsDb().without_column("ZABCDEMAILADDRESS", "ZADDRESS"), "ZABCDEMAILADDRESS.ZADDRESS"},
      {ContactsDb().without_column("ZABCDPHONENUMBER", "ZFULLNUMBER").without_table("ZABCDRECORD"),
       "ZABCDRECORD.Z_PK"},
      {ContactsDb().without_column("ZABCDPHONENUMBER", "ZOWNER"), "ZABCDPHONENUMBER.ZOWNER"},
      {ContactsDb().raw("ALTER TABLE ZABCDPHONENUMBER RENAME COLUMN ZFULLNUMBER TO ZFullNumber"),
       "ZABCDPHONENUMBER.ZFULLNUMBER"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // Each case gets a numbered folder of its own, so no database overwrites another.
    const auto file = cases[i].db.write_top(dir / std::to_string(i));
    auto r = store::read_cards(file);
    ASSERT_FALSE(r.ok()) << cases[i].missing;
    EXPECT_EQ(r.error(), Error::unreadable(layout_message(cases[i].missing)));
  }
}

TEST(ReadCards, ACopyThatKeepsRestartingIsFinishedInOneStep) {
  TempDir dir;
  ContactsDb db;
  // Twenty names of 3000 bytes make the file too large to be copied in a single step of four
  // pages.
  for (int i = 1; i <= 20; ++i) {
    db.card({.id = i, .first_name = std::string(3000, 'a'), .phones = {std::to_string(i)}});
  }
  const auto file = db.write_top(dir.path());
  auto writer = cv_core::sqlite::Connection::open(file.string(), SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(writer.ok());

  // Contacts writes between every two steps of the copy, growing the file, so
  // each step starts the copy over.
  int writes = 0;
  store::ReadLimits limits;
  limits.pages_per_step = 4;
  // The copy loop calls this hook between steps, which makes it the place to slip in a write while
  // the copy is under way.
  limits.sleep = [&](std::chrono::nanoseconds) {
    if (writes >= 50) return;  // a bound for a broken loop; a sound one stops far earlier
    ++writes;
    // Ids start at 101, clear of the cards 1 to 20 written above.
    const std::string id = std::to_string(100 + writes);
    ASSERT_TRUE(writer
                    ->exec("INSERT INTO ZABCDRECORD (Z_PK, ZFIRSTNAME) VALUES (" + id +
                           ", printf('%.6000c', 'b'));"
                           "INSERT INTO ZABCDPHONENUMBER (ZOWNER, ZFULLNUMBER) VALUES (" +
                           id + ", '" + id + "')")
                    .ok());
  };
  auto cards = store::read_cards(file, limits);
  ASSERT_TRUE(cards.ok()) << cards.error().message;
  // One step, three restarts, then everything at once.
  EXPECT_EQ(writes, 4);
  // The last write came before the final step, so the copy holds all four added cards: 24 rows.
  EXPECT_EQ(cards->size(), 20u + static_cast<size_t>(writes));
}

TEST(ReadCards, LockedDatabaseIsBusy) {
  TempDir dir;
  const auto file =
      ContactsDb().card({.id = 1, .first_name = "A", .phones = {"1"}}).write_top(dir.path());
  auto holder = cv_core::sqlite::Connection::open(file.string(), SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(holder.ok());
  // An exclusive transaction keeps other connections from reading, so the probe in read_cards
  // already meets the lock.
  ASSERT_TRUE(holder->exec("BEGIN EXCLUSIVE").ok());
  store::ReadLimits limits;
  // With no timeout SQLite reports the lock at once instead of waiting for `holder`, which does
  // not let go during this test.
  limits.busy_timeout_ms = 0;
  auto r = store::read_cards(file, limits);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), Error::unreadable(kBusy));
}

TEST(ReadCards, RefusedFileIsDeniedForAnUnprivilegedUser) {
  TempDir dir;
  // The child must be able to pass both folders, here and below, so that the refusal comes from
  // the file's own permissions.
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  const auto file = ContactsDb()
                        .card({.id = 1, .first_name = "A", .phones = {"1"}})
                        .write_top(dir / "AddressBook");
  std::filesystem::permissions(dir / "AddressBook", std::filesystem::perms(0755));
  std::filesystem::permissions(file, std::filesystem::perms::none);
  auto outcome = cv_contacts_test::run_in_child(
      [&] {
        // The plain open in read_cards meets this refusal before SQLite is given the file.
        auto r = store::read_cards(file);
        return r.ok() ? std::string("read") : std::string(cv_contacts::to_string(r.error().kind));
      },
      /*unprivileged=*/true);
  if (!outcome.output) GTEST_SKIP() << "no unprivileged child: " << outcome.why_not;
  EXPECT_EQ(*outcome.output, "Denied");
}

// ---- sorting failures

TEST(ClassifyIo, SortsByErrorNumber) {
  // The system category matches what read_cards and is_file pass in.
  const auto io = [](int e) {
    return store::classify_io(std::error_code(e, std::system_category()));
  };
  EXPECT_EQ(io(ENOENT), Error::no_data());
  EXPECT_EQ(io(EACCES), Error::denied());
  EXPECT_EQ(io(EPERM), Error::denied());
  EXPECT_EQ(io(EIO), Error::unreadable(
                         "The Contacts data could not be read (Input/output error (os error 5))."));
}

TEST(ClassifySqlite, SortsMadeUpErrors) {
  const std::filesystem::path path = "/Users/ann/Library/AddressBook-v22.abcddb";
  struct Case {
    const char* name;
    SqlError error;
    int open_errno;  // what a plain open of the file would meet
    Error expected;
  };
  // The general sentence, for errors that are neither a refusal nor a busy database.
  const auto other = [](std::string text) {
    return Error::unreadable("A Contacts database could not be read (" + text + ").");
  };
  // A refusal is recognised by its code, by words in the message in any mix of capitals, or, for
  // SQLITE_CANTOPEN, by what a plain open meets: EPERM makes it denied, 0 and ENOENT do not. Busy
  // goes by the code alone, so "database is locked" with code 0 stays a general failure. The
  // masking case names the path twice to show that each occurrence is replaced.
  const std::vector<Case> cases = {
      {"perm", {SQLITE_PERM, SQLITE_PERM, "access permission denied"}, 0, Error::denied()},
      {"auth", {SQLITE_AUTH, SQLITE_AUTH, "authorization denied"}, 0, Error::denied()},
      {"words in capitals", {SQLITE_ERROR, SQLITE_ERROR, "PERMISSION DENIED"}, 0, Error::denied()},
      {"words in mixed case",
       {SQLITE_IOERR, SQLITE_IOERR_READ, "disk I/O: Operation Not Permitted"},
       0,
       Error::denied()},
      {"words without a code", {0, 0, "Authorization denied by policy"}, 0, Error::denied()},
      {"cantopen, open refused",
       {SQLITE_CANTOPEN, SQLITE_CANTOPEN, "unable to open database file"},
       EPERM,
       Error::denied()},
      {"cantopen, open fine",
       {SQLITE_CANTOPEN, SQLITE_CANTOPEN, "unable to open database file"},
       0,
       other("unable to open database file")},
      {"cantopen, other errno",
       {SQLITE_CANTOPEN, SQLITE_CANTOPEN, "unable to open database file"},
       ENOENT,
       other("unable to open database file")},
      {"busy", {SQLITE_BUSY, SQLITE_BUSY, ""}, 0, Error::unreadable(kBusy)},
      {"locked, extended",
       {SQLITE_LOCKED, SQLITE_LOCKED_SHAREDCACHE, "database table is locked"},
       0,
       Error::unreadable(kBusy)},
      {"busy text without a code", {0, 0, "database is locked"}, 0, other("database is locked")},
      {"path masked",
       {SQLITE_CORRUPT, SQLITE_CORRUPT, "malformed: " + path.string() + " at " + path.string()},
       0,
       other("malformed: (file) at (file)")},
      {"no message",
       {SQLITE_CORRUPT, SQLITE_CORRUPT, ""},
       0,
       other(cv_core::sqlite::result_text(SQLITE_CORRUPT))},
  };
  for (const auto& c : cases) {
    // Counts the calls, so a probe made for the wrong kind of error fails the test even when the
    // sentence comes out right.
    int probes = 0;
    const auto probe = [&](const std::filesystem::path& p) {
      EXPECT_EQ(p, path);
      ++probes;
      return c.open_errno;
    };
    EXPECT_EQ(store::classify_sqlite(path, c.error, probe), c.expected) << c.name;
    // Only SQLite's "cannot open" makes us look at the file.
    EXPECT_EQ(probes, c.error.code == SQLITE_CANTOPEN ? 1 : 0) << c.name;
  }
}

TEST(ClassifySqlite, MasksAPathThatIsNotUtf8) {
  // E9 followed by a slash is ill-formed UTF-8, and the message holds U+FFFD in its place.
  // Searching for the raw path would find nothing and leave the folder names in the text; the
  // repaired path matches.
  const std::filesystem::path path = "/tmp/caf\xE9/db";
  const SqlError error{SQLITE_IOERR, SQLITE_IOERR, "cannot read /tmp/caf\xEF\xBF\xBD/db"};
  EXPECT_EQ(store::classify_sqlite(path, error, [](const auto&) { return 0; }),
            Error::unreadable("A Contacts database could not be read (cannot read (file))."));
}

// ---- the copy loop

namespace {

// Plays back scripted step results and remaining counts and records the page
// counts asked for.
class ScriptedCopier : public store::detail::PageCopier {
 public:
  // `remaining` is what the copier reports after this step; it can be left out for busy or failing
  // steps.
  struct Step {
    int result;
    int remaining = 0;
  };
  explicit ScriptedCopier(std::vector<Step> steps) : steps_(std::move(steps)) {}
  int step(int pages) override {
    pages_.push_back(pages);
    // Past the end of the script the copy counts as done, so a script need not close with
    // SQLITE_DONE.
    if (at_ >= steps_.size()) return SQLITE_DONE;
    return steps_[at_++].result;
  }
  // Answers for the step just played, so it must not be called before the first step().
  int remaining() override { return steps_[at_ - 1].remaining; }
  SqlError error_for(int code) override { return {code & 0xff, code, "scripted failure"}; }
  const std::vector<int>& pages() const { return pages_; }

 private:
  std::vector<Step> steps_;
  size_t at_ = 0;
  std::vector<int> pages_;
};

// A clock that moves only when the loop sleeps.
struct FakeTime {
  std::chrono::steady_clock::time_point t{};
  int sleeps = 0;
  // The callbacks capture `this`, so the FakeTime must outlive the limits it hands out.
  store::ReadLimits limits() {
    store::ReadLimits l;
    l.now = [this] { return t; };
    // Each pause moves the clock by one second, so the busy limit is reached
    // after a handful of steps without waiting.
    l.sleep = [this](std::chrono::nanoseconds) {
      ++sleeps;
      t += std::chrono::seconds(1);
    };
    return l;
  }
};

}  // namespace

TEST(CopyLoop, CopiesTheRestAtOnceAfterThreeRestarts) {
  // The remaining count grows three times: the source changed and the copy
  // started over each time.
  ScriptedCopier copier({{SQLITE_OK, 10},
                         {SQLITE_OK, 20},
                         {SQLITE_BUSY},
                         {SQLITE_OK, 30},
                         {SQLITE_OK, 5},
                         {SQLITE_OK, 40},
                         {SQLITE_OK, 20}});
  FakeTime time;
  ASSERT_TRUE(store::detail::run_copy(copier, time.limits()).ok());
  // The count grows from 10 to 20, from 20 to 30 and from 5 to 40; the busy step between the first
  // two is no restart. After the third growth, on the sixth step, the loop asks for -1, all pages
  // that are left. The seventh step still leaves 20, and the eighth runs past the script and is
  // done.
  EXPECT_EQ(copier.pages(), (std::vector<int>{256, 256, 256, 256, 256, 256, -1, -1}));
  // Eight steps with a pause between each pair.
  EXPECT_EQ(time.sleeps, 7);
}

TEST(CopyLoop, GivesUpWhenBusyForMoreThanTheLimit) {
  // Twenty steps are more than the limit allows, so the loop has to stop by itself before the
  // script runs out and reports success.
  std::vector<ScriptedCopier::Step> steps(20, {SQLITE_LOCKED});
  ScriptedCopier copier(steps);
  FakeTime time;
  auto r = store::detail::run_copy(copier, time.limits());
  ASSERT_FALSE(r.ok());
  // The steps reported SQLITE_LOCKED; giving up is reported as SQLITE_BUSY, which classify_sqlite
  // turns into the busy sentence.
  EXPECT_EQ(r.error().code, SQLITE_BUSY);
  EXPECT_EQ(store::classify_sqlite("/x", r.error()), Error::unreadable(kBusy));
  // Busy at 0 s .. 10 s is still within the limit; 11 s is past it.
  EXPECT_EQ(copier.pages().size(), 12u);
}

TEST(CopyLoop, ASuccessfulStepRestartsTheBusyTimer) {
  std::vector<ScriptedCopier::Step> steps;
  // Each round is busy for eight steps, about 8 s on the fake clock. The three rounds add up to
  // about 24 s, past the 10 s limit, so the copy succeeds only if the good step between them
  // resets the timer.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 8; ++i) steps.push_back({SQLITE_BUSY});
    steps.push_back({SQLITE_OK, 1});
  }
  ScriptedCopier copier(steps);
  FakeTime time;
  EXPECT_TRUE(store::detail::run_copy(copier, time.limits()).ok());
}

TEST(CopyLoop, OtherResultsFailWithTheirError) {
  // A result that is neither progress nor busy ends the copy at once: the failing second step is
  // the last one asked for, and its extended code survives.
  ScriptedCopier copier({{SQLITE_OK, 3}, {SQLITE_IOERR_READ}});
  FakeTime time;
  auto r = store::detail::run_copy(copier, time.limits());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().extended_code, SQLITE_IOERR_READ);
  EXPECT_EQ(copier.pages().size(), 2u);
}

// ---- helpers

TEST(Columns, ListsDeclaredOrderAndNothingForAMissingTable) {
  auto db = cv_core::sqlite::Connection::open_memory();
  ASSERT_TRUE(db.ok());
  // The names are out of alphabetical order and one holds a space, so sorting or splitting them
  // would show.
  ASSERT_TRUE(db->exec("CREATE TABLE t (b, a, \"Z c\")").ok());
  auto cols = store::columns(*db, "t");
  ASSERT_TRUE(cols.ok());
  EXPECT_EQ(*cols, (std::vector<std::string>{"b", "a", "Z c"}));
  // The missing table must come back as an empty list and not as an error, since read_cards relies
  // on that to name the missing column.
  auto none = store::columns(*db, "missing");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST(Text, ReadsOnlyTextAndRejectsIndexesOutsideTheRow) {
  auto db = cv_core::sqlite::Connection::open_memory();
  ASSERT_TRUE(db.ok());
  // One column for each SQLite type, plus an empty text, which must come back as present and empty
  // and not as absent.
  auto stmt = db->prepare("SELECT 'a b', NULL, 7, 1.5, X'41', ''");
  ASSERT_TRUE(stmt.ok());
  ASSERT_TRUE(*stmt->step());
  const std::vector<std::optional<std::string>> expected = {"a b", {}, {}, {}, {}, ""};
  for (int i = 0; i < 6; ++i) {
    auto t = store::text(*stmt, i);
    ASSERT_TRUE(t.ok()) << i;
    EXPECT_EQ(*t, expected[static_cast<size_t>(i)]) << i;
  }
  // The nearest indexes on either side of the valid range 0 to 5.
  for (int bad : {-1, 6}) {
    auto t = store::text(*stmt, bad);
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error().code, 0);  // not a SQLite failure
  }
}

TEST(ReadOnlyUri, EscapesEveryByteButTheUnreservedOnes) {
  const std::pair<std::string, std::string> cases[] = {
      {"/Users/ann/Library/Application Support/AddressBook/AddressBook-v22.abcddb",
       "file:///Users/ann/Library/Application%20Support/AddressBook/"
       "AddressBook-v22.abcddb?mode=ro"},
      {"/t/caf\xC3\xA9/a-b_c.d~e", "file:///t/caf%C3%A9/a-b_c.d~e?mode=ro"},
      {"rel/x?y#z%", "file:rel/x%3Fy%23z%25?mode=ro"},
  };
  for (const auto& [path, uri] : cases) EXPECT_EQ(store::read_only_uri(path), uri);
}

TEST(IsFile, FollowsLinksAndSortsFailures) {
  TempDir dir;
  std::ofstream(dir / "f").close();
  std::filesystem::create_directory(dir / "d");
  // One link leads to a file and one to nothing: the first counts as a file, the second is false
  // like any missing path.
  std::filesystem::create_symlink(dir / "f", dir / "link");
  std::filesystem::create_symlink(dir / "gone", dir / "dangling");
  EXPECT_TRUE(*store::is_file(dir / "f"));
  EXPECT_TRUE(*store::is_file(dir / "link"));
  EXPECT_FALSE(*store::is_file(dir / "d"));
  EXPECT_FALSE(*store::is_file(dir / "missing"));
  EXPECT_FALSE(*store::is_file(dir / "dangling"));
  // A path below a regular file fails with ENOTDIR, which must surface as an error and not as "not
  // there".
  auto below_file = store::is_file(dir / "f" / "x");
  ASSERT_FALSE(below_file.ok());
  EXPECT_EQ(below_file.error().kind, ErrorKind::Unreadable);
}

TEST(DefaultDir, TakesHomeFromTheEnvironmentThenTheUserDatabase) {
  auto with_home = cv_contacts_test::run_in_child([] {
    ::setenv("HOME", "/Users/ann b", 1);
    return store::default_dir().string();
  });
  ASSERT_TRUE(with_home.output) << with_home.why_not;
  EXPECT_EQ(*with_home.output, "/Users/ann b/Library/Application Support/AddressBook");

  // An empty HOME has to be treated as unset; used as it stands, it would give a path relative to
  // the working directory.
  auto without = cv_contacts_test::run_in_child([] {
    ::setenv("HOME", "", 1);
    return store::default_dir().string();
  });
  ASSERT_TRUE(without.output) << without.why_not;
  // The child keeps the parent's user here, so the parent can look up the expected folder itself,
  // with the same fallback to "/".
  const passwd* pw = ::getpwuid(::getuid());
  const std::string home = pw && pw->pw_dir && *pw->pw_dir ? pw->pw_dir : "/";
  EXPECT_EQ(*without.output,
            (std::filesystem::path(home) / "Library/Application Support/AddressBook").string());
}
