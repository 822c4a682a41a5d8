/*
 * Checks how an SQLite failure is judged to be a refusal of access, from its code, its message and
 * the errno of a plain open, and checks the helper that obtains such an errno.
 */
#include "cv_core/access.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>

namespace {

using cv_core::access::sqlite_refused;

TEST(SqliteRefused, FollowsCodeTextAndThePlainOpen) {
  struct Case {
    int code;
    const char* text;
    int open_errno;
    bool refused;
  };
  // The mixed-case messages pin a match that ignores case. The last two rows carry EACCES with
  // other codes, so that errno must not count there.
  const Case cases[] = {
      {SQLITE_PERM, "access permission denied", 0, true},
      {SQLITE_AUTH, "", 0, true},
      {SQLITE_IOERR, "disk I/O error: Permission Denied", 0, true},
      {SQLITE_ERROR, "AUTHORIZATION DENIED", 0, true},
      {SQLITE_ERROR, "Operation Not Permitted", 0, true},
      {SQLITE_CANTOPEN, "unable to open database file", EACCES, true},
      {SQLITE_CANTOPEN, "unable to open database file", EPERM, true},
      {SQLITE_CANTOPEN, "unable to open database file", 0, false},
      {SQLITE_CANTOPEN, "unable to open database file", ENOENT, false},
      {SQLITE_NOTADB, "file is not a database", EACCES, false},
      {SQLITE_BUSY, "database is locked", EACCES, false},
  };
  for (const auto& c : cases) {
    int opens = 0;
    // The callback stands in for the plain open and counts its calls.
    bool refused = sqlite_refused(c.code, c.text, [&] {
      ++opens;
      return c.open_errno;
    });
    EXPECT_EQ(refused, c.refused) << c.code << " " << c.text << " " << c.open_errno;
    // Only CANTOPEN, and only when nothing else decided, asks the system.
    EXPECT_EQ(opens > 0, c.code == SQLITE_CANTOPEN) << c.code << " " << c.text;
  }
}

TEST(OpenErrno, ReportsTheSystemsAnswer) {
  EXPECT_EQ(cv_core::access::open_errno("/nonexistent-dir-for-cv-core/x"), ENOENT);
  // A process can read its own status, so this open succeeds on Linux.
  EXPECT_EQ(cv_core::access::open_errno("/proc/self/status"), 0);
}

}  // namespace
