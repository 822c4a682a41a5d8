/*
 * Builds small chat databases in temporary directories and checks that each requested schema
 * variant or odd row really ends up in the file. A layout value is chosen first, a database is
 * created from it, rows are added through the helpers, and the result is read back with plain SQL.
 * The last test adds a background writer, whose rows must be visible to a connection opened after
 * it has stopped.
 */
#include "cv_testkit/chat_db.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "cv_testkit/mac_home.hpp"
#include "cv_testkit/temp_dir.hpp"

using namespace cv_testkit;
namespace fs = std::filesystem;

namespace {

// Returns the first column of the first row as text, so numeric results are compared with strings
// such as "2". It uses EXPECT because ASSERT macros need a function returning void; the early
// return keeps a failed prepare from being dereferenced.
std::string scalar(ChatDb& db, const std::string& sql) {
  auto st = db.connection().prepare(sql);
  EXPECT_TRUE(st.ok()) << sql;
  if (!st.ok()) return {};
  EXPECT_TRUE(*st->step()) << sql;
  return std::string(st->column_text(0));
}

}  // namespace

TEST(ChatDbLayout, OldLayoutLacksEveryOptionalPiece) {
  auto old = ChatDbLayout::old();
  auto modern = ChatDbLayout::modern();
  for (const auto& c : ChatDbLayout::optional_message_columns()) {
    EXPECT_TRUE(modern.has_column("message", c)) << c;
    EXPECT_FALSE(old.has_column("message", c)) << c;
  }
  for (const auto& c : ChatDbLayout::optional_attachment_columns()) {
    EXPECT_TRUE(modern.has_column("attachment", c)) << c;
    EXPECT_FALSE(old.has_column("attachment", c)) << c;
  }
  EXPECT_NE(modern.table("chat_recoverable_message_join"), nullptr);
  EXPECT_EQ(old.table("chat_recoverable_message_join"), nullptr);
}

TEST(ChatDb, RowsKeepTheirStorageClassInUntypedColumns) {
  TempDir dir;
  auto layout = ChatDbLayout::modern().untyped("message");
  auto db = ChatDb::create(dir / "chat.db", layout);
  // In a typed INTEGER column SQLite would turn "42" into an integer.
  int64_t id = db.add_message({{"text", "hi"},
                               {"date", "42"},
                               {"handle_id", 1.5},
                               {"attributedBody", blob("\x04\x0bstreamtyped")}});
  EXPECT_EQ(scalar(db, "SELECT typeof(date) FROM message WHERE ROWID = " + std::to_string(id)),
            "text");
  EXPECT_EQ(scalar(db, "SELECT typeof(handle_id) FROM message"), "real");
  EXPECT_EQ(scalar(db, "SELECT typeof(attributedBody) FROM message"), "blob");
  // The row gave no guid, so this one was filled in by add_message.
  EXPECT_EQ(scalar(db, "SELECT guid FROM message"), "MSG-1");
}

TEST(ChatDb, CapitalisedLayoutAndLooseRowid) {
  TempDir dir;
  auto layout = ChatDbLayout::old().upper_case().loose_rowid("HANDLE");
  auto db = ChatDb::create(dir / "chat.db", layout);
  EXPECT_EQ(db.columns("MESSAGE").front(), "ROWID");
  EXPECT_EQ(db.columns("HANDLE")[1], "ID");
  // A true INTEGER PRIMARY KEY would reject "seven" with a datatype mismatch. The lower-case names
  // still match the capitalised table because SQLite compares identifiers without regard to ASCII
  // case.
  db.insert("handle", {{"ROWID", "seven"}, {"id", "+15551234567"}});
  EXPECT_EQ(scalar(db, "SELECT typeof(ROWID) FROM handle"), "text");
  // insert_present drops what the old layout lacks.
  db.insert_present("message", {{"text", "x"}, {"thread_originator_guid", "G"}});
  EXPECT_EQ(scalar(db, "SELECT text FROM message"), "x");
}

TEST(ChatDb, DuplicateGuidsAndMissingTables) {
  TempDir dir;
  auto db = ChatDb::create(dir / "chat.db", ChatDbLayout::modern().drop_table("handle"));
  db.add_message({{"guid", "SAME"}});
  db.add_message({{"guid", "SAME"}});
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM message WHERE guid = 'SAME'"), "2");
  // Asking for the columns of a missing table gives an empty list, while inserting into it throws.
  EXPECT_TRUE(db.columns("handle").empty());
  EXPECT_THROW(db.add_handle("a@b.c"), std::runtime_error);
}

TEST(LiveWriter, KeepsItsWritesInTheWriteAheadLog) {
  MacHome home;
  auto db = home.create_chat_db(ChatDbLayout::modern(), JournalMode::Wal);
  db.close();
  {
    LiveWriter writer(home.chat_db_path());
    writer.write_once();
    writer.start();
    while (writer.writes() < 5) std::this_thread::yield();
    writer.stop();
    // Checked while the writer is still in scope, since SQLite normally deletes the -wal file when
    // the last connection closes.
    EXPECT_TRUE(fs::exists(home.chat_db_path().string() + "-wal"));
    EXPECT_GT(fs::file_size(home.chat_db_path().string() + "-wal"), 0u);
  }
  auto again = ChatDb::open(home.chat_db_path());
  // The thread may write more rows before stop takes effect, so the query tests for at least five
  // and yields 1.
  EXPECT_EQ(scalar(again, "SELECT COUNT(*) >= 5 FROM message"), "1");
}
