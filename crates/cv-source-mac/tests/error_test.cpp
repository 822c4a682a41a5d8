/*
 * Sorts errno values and SQLite results into the Error kinds and compares the sentences built from
 * them word for word. The classification tests run over tables, and kind_name turns each kind into
 * text so that a failing row names the kind it got. The open that classify_sqlite may ask for is
 * replaced by a lambda, so those rows depend on no real file. The last tests cover the fallback
 * text for an empty SQLite message and the display of paths that are not valid UTF-8.
 */
#include "cv_source_mac/error.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>

using namespace cv_source_mac;
using cv_core::sqlite::SqlError;

namespace {

// A value outside the four kinds gives "?", which no table row expects, so it fails the
// comparison.
const char* kind_name(Error::Kind k) {
  switch (k) {
    case Error::Kind::NotFound:
      return "NotFound";
    case Error::Kind::AccessDenied:
      return "AccessDenied";
    case Error::Kind::Sqlite:
      return "Sqlite";
    case Error::Kind::Io:
      return "Io";
  }
  return "?";
}

}  // namespace

TEST(ClassifyIo, SortsByErrorNumber) {
  struct Case {
    int code;
    const char* kind;
  } cases[] = {
      {ENOENT, "NotFound"}, {EACCES, "AccessDenied"}, {EPERM, "AccessDenied"}, {EISDIR, "Io"},
      {EIO, "Io"},          {ENOTDIR, "Io"}};
  for (const auto& c : cases) {
    Error e = classify_io("/x/chat.db", IoError::from_errno(c.code));
    EXPECT_STREQ(kind_name(e.kind()), c.kind) << c.code;
  }
  Error denied = classify_io("/x/chat.db", IoError::from_errno(EPERM));
  EXPECT_EQ(denied.display(),
            "access denied reading /x/chat.db: Operation not permitted (os error 1). Full Disk "
            "Access is probably not granted to this app.");
  EXPECT_EQ(classify_io("/x/chat.db", IoError::from_errno(ENOENT)).display(),
            "database not found at /x/chat.db");
  EXPECT_EQ(classify_io("/x", IoError::from_errno(EIO)).display(),
            "io error: Input/output error (os error 5)");
}

// A code such as SQLITE_PERM or SQLITE_AUTH decides by itself, then the message text in upper or
// lower case, and for SQLITE_CANTOPEN the errno of a trial open. NOTADB with EACCES stays
// "Sqlite", because that code never leads to the trial open.
TEST(ClassifySqlite, RulesInOrder) {
  struct Case {
    int code;
    const char* message;
    int open_result;  // what the system says when the file is opened
    const char* kind;
  } cases[] = {
      {SQLITE_PERM, "access permission denied", 0, "AccessDenied"},
      {SQLITE_AUTH, "authorization denied", 0, "AccessDenied"},
      {SQLITE_ERROR, "AUTHORIZATION DENIED by policy", 0, "AccessDenied"},
      {SQLITE_IOERR, "disk I/O error: Permission Denied", 0, "AccessDenied"},
      {SQLITE_ERROR, "Operation Not Permitted", 0, "AccessDenied"},
      {SQLITE_CANTOPEN, "unable to open database file", EACCES, "AccessDenied"},
      {SQLITE_CANTOPEN, "unable to open database file", EPERM, "AccessDenied"},
      {SQLITE_CANTOPEN, "unable to open database file", 0, "Sqlite"},
      {SQLITE_CANTOPEN, "unable to open database file", ENOENT, "Sqlite"},
      {SQLITE_NOTADB, "file is not a database", EACCES, "Sqlite"},
      {SQLITE_BUSY, "database is locked", 0, "Sqlite"},
  };
  for (const auto& c : cases) {
    int opens = 0;
    // Answers with the row's errno, 0 meaning that the open succeeded, and counts the calls.
    auto check = [&](const std::filesystem::path&) {
      ++opens;
      return c.open_result;
    };
    Error e = classify_sqlite("/x/chat.db", SqlError{c.code, c.code, c.message}, check);
    EXPECT_STREQ(kind_name(e.kind()), c.kind) << c.message << " " << c.open_result;
    // Only CANTOPEN asks the system.
    EXPECT_EQ(opens > 0, c.code == SQLITE_CANTOPEN) << c.message;
    // The detail keeps SQLite's own spelling, capitals included, although the match ignores case.
    if (auto* a = e.get_if<AccessDenied>()) {
      EXPECT_EQ(a->detail, c.message);
    }
  }
}

TEST(ErrorDisplay, SqliteTextFallsBackToTheResultCode) {
  EXPECT_EQ(
      Error::sqlite(SqlError{SQLITE_NOTADB, SQLITE_NOTADB, "file is not a database"}).display(),
      "sqlite error: file is not a database");
  // With an empty message the text comes from the code: SQLITE_BUSY reads "database is locked".
  EXPECT_EQ(Error::sqlite(SqlError{SQLITE_BUSY, SQLITE_BUSY, ""}).display(),
            "sqlite error: database is locked");
}

// Valid sequences pass through unchanged. Otherwise each bad byte gets its own U+FFFD (EF BF BD):
// two for the cut-off E2 82, three for the surrogate ED A0 80.
TEST(DisplayPath, ReplacesInvalidUtf8) {
  EXPECT_EQ(display_path("/Users/z\xC3\xA9/chat.db"), "/Users/z\xC3\xA9/chat.db");
  // The literal is split because "\xFFb" would be read as one longer hex escape.
  EXPECT_EQ(display_path("/a\xFF"
                         "b"),
            "/a\xEF\xBF\xBD"
            "b");
  // A truncated sequence, an overlong form and an encoded surrogate.
  EXPECT_EQ(display_path("x\xE2\x82"), "x\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(display_path("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(display_path("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}
