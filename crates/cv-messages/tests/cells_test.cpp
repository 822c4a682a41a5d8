/*
 * Checks how table rows become typed cells and how the reader knows which columns exist.
 * Hand-built rows pin the conversion and name lookup rules, while in-memory SQLite databases
 * exercise quoting, selecting and counting. The Columns tests then cover the catalogue of tables
 * and columns, both filled by hand and loaded from a detected schema with the database as
 * fallback. Every test builds its own rows or connection, so no state passes between them.
 */
#include "cv_messages/cells.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cv_core/sqlite.hpp"
#include "cv_messages/columns.hpp"
#include "cv_model/archive.hpp"

using cv_core::sqlite::Connection;
using namespace cv_messages::cells;
using cv_messages::columns::Columns;

namespace {

// Failures are recorded with EXPECT because gtest's ASSERT macros can't be used in a function that
// returns a value. A bad statement therefore marks the test failed, but the connection is still
// returned.
Connection memory_db(const std::string& sql) {
  auto db = Connection::open_memory();
  EXPECT_TRUE(db.ok());
  auto done = db->exec(sql);
  // The error is read only when exec failed; a successful result has none to display.
  EXPECT_TRUE(done.ok()) << (done.ok() ? "" : done.error().display());
  return std::move(db).value();
}

Row one(std::string_view name, Cell cell) {
  Row r;
  r.push(name, std::move(cell));
  return r;
}

}  // namespace

// Text must be one whole decimal integer after trimming, which includes the no-break space U+00A0,
// and must fit in 64 bits: 9223372036854775807 reads, one more gives nothing. Reals are cut toward
// zero, so -3.9 gives -3, and finite ones beyond the range clamp to its ends, while NaN and the
// infinities give nothing. Null and blob cells give nothing either, even a blob holding the digit
// 1.
TEST(RowInt, ReadsEachCellKindByTheConversionRules) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Cell cell;
    std::optional<int64_t> want;
  } cases[] = {
      {Cell::integer(-9), -9},
      {Cell::text(" 42 "), 42},
      {Cell::text("\u00a042\n"), 42},
      {Cell::text("+7"), 7},
      {Cell::text("-0"), 0},
      {Cell::text("007"), 7},
      {Cell::text("9223372036854775807"), kMax},
      {Cell::text("-9223372036854775808"), kMin},
      {Cell::text("9223372036854775808"), std::nullopt},
      {Cell::text("1e3"), std::nullopt},
      {Cell::text("4.5"), std::nullopt},
      {Cell::text("12 34"), std::nullopt},
      {Cell::text("+-1"), std::nullopt},
      {Cell::text("-"), std::nullopt},
      {Cell::text(""), std::nullopt},
      {Cell::real(3.9), 3},
      {Cell::real(-3.9), -3},
      {Cell::real(1e300), kMax},
      {Cell::real(9223372036854775808.0), kMax},
      {Cell::real(-1e300), kMin},
      {Cell::real(nan), std::nullopt},
      {Cell::real(inf), std::nullopt},
      {Cell::real(-inf), std::nullopt},
      {Cell{}, std::nullopt},
      {Cell::blob({'1'}), std::nullopt},
  };
  for (const auto& c : cases) {
    Row r = one("v", c.cell);
    EXPECT_EQ(r.integer("v"), c.want) << testing::PrintToString(c.want);
  }
}

// Two pairs whose names differ just in case are both stored, and lookup stops at the first, so
// "rowid" reads 1 and not 2.
TEST(Row, MatchesNamesCaseInsensitivelyAndFirstPairWins) {
  Row r;
  r.push("ROWID", Cell::integer(1));
  r.push("rowid", Cell::integer(2));
  r.push("text", Cell::text(""));
  r.push("n", Cell::integer(5));
  EXPECT_EQ(r.integer("rowid"), 1);
  EXPECT_EQ(r.integer("RowId"), 1);
  // Empty text is a value and not an absence, so callers can tell it from a missing column.
  EXPECT_EQ(r.text("TEXT"), std::string_view(""));
  EXPECT_EQ(r.text("n"), std::nullopt);  // numbers never turn into text
  // Comparing addresses shows that a miss returns a reference to the one shared NULL_CELL, not to
  // a temporary.
  EXPECT_EQ(&r.get("missing"), &NULL_CELL);
  EXPECT_EQ(r.integer("missing"), std::nullopt);
  EXPECT_EQ(r.text("missing"), std::nullopt);
  // Names match whole: "tex" is a prefix of "text" and still isn't found.
  EXPECT_FALSE(r.holds("tex"));
  EXPECT_TRUE(r.holds("Text"));
}

// The outer quotes are added even to an empty name, and an inner one is doubled, so a\"b becomes
// \"a\"\"b\" and can't end the identifier early.
TEST(Quote, DoublesInnerQuotesOnly) {
  EXPECT_EQ(quote("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(quote("Chat Id"), "\"Chat Id\"");
  EXPECT_EQ(quote(""), "\"\"");
}

TEST(SelectRows, ReadsCellsByPositionWhateverSqliteNamesTheColumns) {
  // "ROWID" of a table with an INTEGER PRIMARY KEY comes back named "id", and
  // a quoted name matching no column would be a string literal.
  Connection db = memory_db(
      "CREATE TABLE \"t\"\"q\"(id INTEGER PRIMARY KEY, \"Name\" TEXT, r REAL, b BLOB, n);"
      "INSERT INTO \"t\"\"q\" VALUES (7, 'caf\xC3\xA9\xFF', 1.5, x'0102', NULL);");
  // The table name is passed unquoted, with its inner quote, and select_rows has to quote it
  // itself. The column is asked for as \"name\" although the table declares \"Name\".
  auto rows = select_rows(db, "t\"q", {"ROWID", "name", "r", "b", "n"});
  ASSERT_TRUE(rows.ok()) << rows.error().display();
  ASSERT_EQ(rows->size(), 1u);
  const Row& row = (*rows)[0];
  EXPECT_EQ(row.integer("rowid"), 7);
  // The lone byte FF isn't valid UTF-8 and comes back as U+FFFD (EF BF BD); the valid two-byte é
  // before it is untouched.
  EXPECT_EQ(row.text("NAME"), std::string_view("caf\xC3\xA9\xEF\xBF\xBD"));
  EXPECT_EQ(row.get("r"), Cell::real(1.5));
  EXPECT_EQ(row.get("b"), Cell::blob({1, 2}));
  EXPECT_TRUE(row.get("n").is_null());
  EXPECT_EQ(row.cells()[1].first, "name");  // the requested name, not SQLite's
}

// The first call names a table that doesn't exist and still succeeds with no rows, which shows
// that the empty column list returns before SQLite sees any statement.
TEST(SelectRows, EmptyColumnListPreparesNothingAndErrorsAreSqlites) {
  Connection db = memory_db("CREATE TABLE t(a)");
  auto none = select_rows(db, "no such table", {});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  auto missing = select_rows(db, "nope", {"a"});
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().display().find("no such table"), std::string::npos);
  // The error carries no added context here, so a caller can attach its own.
  EXPECT_TRUE(missing.error().contexts().empty());
}

TEST(CountRows, CountsAndFailsOnAMissingTable) {
  Connection db = memory_db("CREATE TABLE e(a); CREATE TABLE f(a); INSERT INTO f VALUES (1),(2);");
  EXPECT_EQ(*count_rows(db, "e"), 0u);
  EXPECT_EQ(*count_rows(db, "f"), 2u);
  EXPECT_FALSE(count_rows(db, "g").ok());
}

// Column names ignore case but table names don't: \"Message\" isn't found, while \"DATE\" finds
// Date.
TEST(Columns, TestsColumnsCaseInsensitivelyAndKnowsTheImplicitRowid) {
  Columns c;
  c.insert("message", {"ROWID", "guid", "Date"});
  c.insert("handle", {});
  EXPECT_TRUE(c.has_table("message"));
  EXPECT_FALSE(c.has_table("handle"));  // no columns, no entry
  EXPECT_FALSE(c.has_table("Message"));
  EXPECT_TRUE(c.has("message", "date"));
  EXPECT_TRUE(c.has("message", "DATE"));
  EXPECT_TRUE(c.has("message", "RowId"));
  EXPECT_FALSE(c.has("handle", "ROWID"));
  EXPECT_FALSE(c.has("message", "text"));
  // present returns the requested spellings in the requested order. \"guid\" and \"GUID\" match
  // the same column and both stay; \"text\" drops out because the table lacks it.
  auto p = c.present("message", {"guid", "text", "GUID"});
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0], "guid");
  EXPECT_EQ(p[1], "GUID");
}

// The database has message.text, but the detected list for message names just guid, so text counts
// as absent. For handle the detected list is empty, and the columns ID and SERVICE come from the
// database.
TEST(Columns, LoadTakesDetectedListsAndAsksTheDatabaseForTheRest) {
  Connection db = memory_db(
      "CREATE TABLE message(ROWID INTEGER PRIMARY KEY, text);"
      "CREATE TABLE handle(ID TEXT, SERVICE TEXT);");
  cv_model::SchemaInfo schema;
  // The detected list wins over the database's; an empty list is asked again.
  schema.tables["message"] = {"guid"};
  schema.tables["handle"] = {};
  auto cols = Columns::load(db, schema);
  ASSERT_TRUE(cols.ok()) << cols.error().display();
  EXPECT_TRUE(cols->has("message", "guid"));
  EXPECT_FALSE(cols->has("message", "text"));
  EXPECT_TRUE(cols->has("handle", "id"));
  EXPECT_TRUE(cols->has("handle", "service"));
  // This table is neither in the detected schema nor in the database, so it gets no entry and
  // causes no error.
  EXPECT_FALSE(cols->has_table("chat"));
}
