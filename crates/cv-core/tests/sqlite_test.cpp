/*
 * Exercises the SQLite wrapper against real databases, in memory and on disk: statements, errors,
 * URI building and backup. Results are asserted ok before they are dereferenced in most places,
 * and step() yields true for a row and false once the statement is done.
 */
#include "cv_core/sqlite.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

using namespace cv_core::sqlite;

TEST(Sqlite, PrepareBindStepAndReadColumns) {
  auto db = Connection::open_memory();
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(db->exec("CREATE TABLE t(a INTEGER, b TEXT, c BLOB, d REAL)").ok());
  auto ins = db->prepare("INSERT INTO t VALUES (?, ?, ?, ?)");
  ASSERT_TRUE(ins.ok());
  const uint8_t blob[] = {0, 1, 2};
  // Parameters are numbered from 1, whereas the column reads below count from 0.
  ASSERT_TRUE(ins->bind_int64(1, -5).ok());
  ASSERT_TRUE(ins->bind_text(2, "h\xc3\xa9").ok());
  ASSERT_TRUE(ins->bind_blob(3, blob).ok());
  ASSERT_TRUE(ins->bind_double(4, 1.5).ok());
  // An INSERT returns no rows, so a successful first step already reports false.
  ASSERT_FALSE(*ins->step());

  auto sel = db->prepare("SELECT a, b, c, d, NULL FROM t");
  ASSERT_TRUE(sel.ok());
  ASSERT_TRUE(*sel->step());
  EXPECT_EQ(sel->column_count(), 5);
  EXPECT_EQ(sel->column_type(0), ColumnType::Integer);
  EXPECT_EQ(sel->column_int64(0), -5);
  EXPECT_EQ(sel->column_text(1), "h\xc3\xa9");
  EXPECT_EQ(sel->column_blob(2).size(), 3u);
  EXPECT_EQ(sel->column_double(3), 1.5);
  EXPECT_EQ(sel->column_type(4), ColumnType::Null);
  EXPECT_FALSE(*sel->step());
}

TEST(Sqlite, ErrorsCarryExtendedCodeAndMessage) {
  auto db = Connection::open_memory();
  ASSERT_TRUE(db.ok());
  auto bad = db->prepare("SELECT * FROM missing");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().code, SQLITE_ERROR);
  EXPECT_NE(bad.error().message.find("no such table"), std::string::npos);

  // Without SQLITE_OPEN_CREATE, and with no such directory, the open itself has to fail.
  auto none = Connection::open("/nonexistent-dir/x.db", SQLITE_OPEN_READONLY);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().code, SQLITE_CANTOPEN);
}

TEST(Sqlite, FileUriEscapesSpecialCharacters) {
  EXPECT_EQ(file_uri("/a/b c.db", "mode=ro"), "file:/a/b c.db?mode=ro");
  // "?" would start the query, "#" the fragment and "%" an escape, so each becomes its hex form;
  // the space above stays as it is.
  EXPECT_EQ(file_uri("/a?#%.db"), "file:/a%3F%23%25.db");
}

TEST(Sqlite, BackupCopiesDatabaseAndReadOnlyUriOpens) {
  auto dir = std::filesystem::temp_directory_path() / ("cv_core_sqlite_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto src = Connection::open_memory();
  ASSERT_TRUE(src->exec("CREATE TABLE t(x); INSERT INTO t VALUES (1),(2),(3);").ok());
  // The "?" makes the later URI open depend on escaping: unescaped, the file name would end at
  // "copy".
  std::string path = (dir / "copy?.db").string();
  {
    // No SQLITE_OPEN_URI here, and the plain path is passed unescaped.
    auto dest = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(dest.ok());
    auto b = Backup::init(*dest, "main", *src, "main");
    ASSERT_TRUE(b.ok());
    // A negative page count copies all remaining pages in one call, hence SQLITE_DONE at once.
    EXPECT_EQ(b->step(-1), SQLITE_DONE);
    EXPECT_EQ(b->finish(), SQLITE_OK);
  }
  auto ro = Connection::open(file_uri(path, "mode=ro"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
  ASSERT_TRUE(ro.ok()) << ro.error().display();
  auto q = ro->prepare("SELECT count(*) FROM t");
  ASSERT_TRUE(*q->step());
  EXPECT_EQ(q->column_int64(0), 3);
  EXPECT_FALSE(ro->exec("INSERT INTO t VALUES (4)").ok());
  std::filesystem::remove_all(dir);
}
