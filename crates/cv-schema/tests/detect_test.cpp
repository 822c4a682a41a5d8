/*
 * Runs layout detection against real SQLite files created in temporary directories, and checks the
 * fingerprint, table lookup and unit rules directly. A shared table links each flag to the column
 * or table it depends on, and the layout tests loop over it. Most tests describe a layout, let the
 * helper build the database and detect it, and compare the returned value. Tests that must alter
 * the catalogue by hand open the database themselves.
 */
#include "cv_schema/detect.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>

#include "cv_core/sha256.hpp"
#include "cv_testkit/chat_db.hpp"
#include "cv_testkit/temp_dir.hpp"

using namespace cv_schema;
using cv_model::SchemaInfo;
using cv_model::TimeUnit;
using cv_testkit::ChatDb;
using cv_testkit::ChatDbLayout;
using cv_testkit::TempDir;

namespace {

// The fifteen flags in their documented order, with the piece each stands for.
struct Flag {
  // Null when the flag stands for a whole table; the tests then drop that table instead of a
  // column.
  const char* table;
  const char* name;  // column, or the table itself when `table` is null
  // A pointer to member, so that one loop can read any flag of any result as `info.*f.field`.
  bool SchemaInfo::*field;
};
// The tests only see flags listed here, so a new flag in SchemaInfo needs a row of its own to be
// covered.
const Flag kFlags[] = {
    {"message", "attributedBody", &SchemaInfo::has_attributed_body},
    {"message", "thread_originator_guid", &SchemaInfo::has_thread_originator_guid},
    {"message", "thread_originator_part", &SchemaInfo::has_thread_originator_part},
    {"message", "date_edited", &SchemaInfo::has_date_edited},
    {"message", "date_retracted", &SchemaInfo::has_date_retracted},
    {"message", "message_summary_info", &SchemaInfo::has_message_summary_info},
    {"message", "associated_message_emoji", &SchemaInfo::has_associated_message_emoji},
    {"message", "part_count", &SchemaInfo::has_part_count},
    {"message", "item_type", &SchemaInfo::has_item_type},
    {"message", "group_action_type", &SchemaInfo::has_group_action_type},
    {"message", "balloon_bundle_id", &SchemaInfo::has_balloon_bundle_id},
    {"message", "destination_caller_id", &SchemaInfo::has_destination_caller_id},
    {nullptr, "chat_recoverable_message_join", &SchemaInfo::has_recoverable_join},
    {"attachment", "hide_attachment", &SchemaInfo::has_hide_attachment},
    {"attachment", "is_sticker", &SchemaInfo::has_is_sticker},
};

// Builds a database with the given layout, lets `fill` add rows if one is passed, and detects it.
// The result is a plain value and stays usable after the database and its directory are gone.
SchemaInfo detect_layout(const ChatDbLayout& layout,
                         const std::function<void(ChatDb&)>& fill = nullptr) {
  // Declared before the database so that it is destroyed after it.
  TempDir dir;
  auto db = ChatDb::create(dir / "chat.db", layout);
  if (fill) fill(db);
  auto info = detect(db.connection());
  // An EXPECT, since a fatal assertion cannot be used in a function that returns a value. After a
  // failure the caller gets a default SchemaInfo.
  EXPECT_TRUE(info.ok()) << (info.ok() ? "" : info.error().display());
  return info.ok() ? *info : SchemaInfo{};
}

}  // namespace

TEST(Detect, ModernLayoutListsTablesAndSetsEveryFlag) {
  SchemaInfo info = detect_layout(ChatDbLayout::modern());
  for (const auto& f : kFlags) EXPECT_TRUE(info.*f.field) << f.name;
  // The catalogue's own tables and the indexes are left out.
  EXPECT_EQ(info.tables.count("sqlite_sequence"), 0u);
  // An index has its own row in the catalogue, but not of type 'table'.
  EXPECT_EQ(info.tables.count("message_idx_handle"), 0u);
  ASSERT_EQ(info.tables.count("handle"), 1u);
  EXPECT_EQ(info.tables.at("handle"),
            (std::vector<std::string>{"ROWID", "id", "country", "service", "uncanonicalized_id",
                                      "person_centric_id"}));
  // The map sorts by byte value, and an underscore comes before the lower-case letters.
  EXPECT_EQ(info.tables.begin()->first, "_SqliteDatabaseProperties");
  EXPECT_EQ(info.fingerprint, fingerprint(info.tables));
  EXPECT_EQ(info.date_unit, TimeUnit::Unknown);  // no rows to judge by
}

// Removes one piece at a time and expects exactly its flag to go out while the other fourteen stay
// set. This catches a flag wired to the wrong column, which the all-present and all-absent layouts
// cannot show.
TEST(Detect, EachFlagFollowsItsOwnColumnOrTable) {
  for (const auto& missing : kFlags) {
    auto layout = ChatDbLayout::modern();
    if (missing.table)
      layout.drop_column(missing.table, missing.name);
    else
      layout.drop_table(missing.name);
    SchemaInfo info = detect_layout(layout);
    // Compares addresses, not contents: both references point into `kFlags`, so they are equal
    // just for the row that was removed. Looping by value would break this.
    for (const auto& f : kFlags)
      EXPECT_EQ(info.*f.field, &f != &missing) << "without " << missing.name << ": " << f.name;
  }
  SchemaInfo old = detect_layout(ChatDbLayout::old());
  // The old layout has none of the optional pieces, which makes it a clean base for tests that add
  // one.
  for (const auto& f : kFlags) EXPECT_FALSE(old.*f.field) << f.name;
}

TEST(Detect, NamesMatchInAnyLetterCase) {
  SchemaInfo upper = detect_layout(ChatDbLayout::modern().upper_case());
  for (const auto& f : kFlags) EXPECT_TRUE(upper.*f.field) << f.name;
  EXPECT_EQ(upper.tables.count("MESSAGE"), 1u);
  // Only comparisons ignore letter case; the reported names keep the case they are stored in.
  EXPECT_EQ(upper.tables.at("MESSAGE")[8], "ATTRIBUTEDBODY");  // names as stored

  SchemaInfo capital = detect_layout(
      ChatDbLayout::old().capitalise_tables().add_column("Message", {"ATTRIBUTEDBODY", "BLOB"}));
  // Table and column differ from the looked-up names in different ways here, "Message" and
  // "ATTRIBUTEDBODY", and still match. The second check shows that the added column sets no flag
  // but its own.
  EXPECT_TRUE(capital.has_attributed_body);
  EXPECT_FALSE(capital.has_item_type);
}

TEST(Detect, OnlyTheCatalogueItselfGivesAnEmptyLayout) {
  TempDir dir;
  auto db = ChatDb::create(dir / "chat.db", ChatDbLayout::empty());
  // Leaves sqlite_sequence behind.
  db.exec(
      "CREATE TABLE t (ROWID INTEGER PRIMARY KEY AUTOINCREMENT); INSERT INTO t DEFAULT VALUES;"
      " DROP TABLE t");
  auto info = detect(db.connection());
  ASSERT_TRUE(info.ok());
  // Only `sqlite_sequence` remains in the catalogue, and it is filtered out by name.
  EXPECT_TRUE(info->tables.empty());
  EXPECT_EQ(info->fingerprint, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  for (const auto& f : kFlags) EXPECT_FALSE((*info).*f.field) << f.name;
  EXPECT_EQ(info->date_unit, TimeUnit::Unknown);
}

TEST(Detect, UnreadableTableIsKeptWithoutColumns) {
  TempDir dir;
  auto layout = ChatDbLayout::modern().drop_table("chat_recoverable_message_join");
  auto db = ChatDb::create(dir / "chat.db", layout);
  // A virtual table whose module this SQLite does not have: listed in the
  // catalogue, but its columns cannot be read.
  db.exec("PRAGMA writable_schema = ON");
  db.exec(
      "INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES ('table', "
      "'chat_recoverable_message_join', 'chat_recoverable_message_join', 0, "
      "'CREATE VIRTUAL TABLE chat_recoverable_message_join USING nosuchmodule(message_id)')");
  // The row was written straight into the catalogue, so the file is reopened to have SQLite read
  // its schema afresh.
  db.close();
  auto again = ChatDb::open(dir / "chat.db");
  auto info = detect(again.connection());
  ASSERT_TRUE(info.ok()) << info.error().display();
  ASSERT_EQ(info->tables.count("chat_recoverable_message_join"), 1u);
  EXPECT_TRUE(info->tables.at("chat_recoverable_message_join").empty());
  // The flag depends on the table being listed, not on its columns.
  EXPECT_TRUE(info->has_recoverable_join);
  // `layout` lacks the table altogether. The hashes agree because a table without columns
  // contributes no line.
  EXPECT_EQ(info->fingerprint, detect_layout(layout).fingerprint);
}

TEST(Fingerprint, SortsLinesSoColumnOrderDoesNotMatter) {
  EXPECT_EQ(fingerprint({{"chat", {"guid"}}}), cv_core::sha256_hex(std::string_view("chat.guid")));
  // "." sorts before "_", so chat's lines come before chat_handle_join's.
  EXPECT_EQ(fingerprint({{"chat_handle_join", {"x"}}, {"chat", {"b", "a"}}, {"empty", {}}}),
            cv_core::sha256_hex(std::string_view("chat.a\nchat.b\nchat_handle_join.x")));
  EXPECT_EQ(fingerprint({{"t", {"a", "b"}}}), fingerprint({{"t", {"b", "a"}}}));
  EXPECT_NE(fingerprint({{"t", {"a", "b"}}}), fingerprint({{"t", {"a", "b", "c"}}}));

  auto a = detect_layout(ChatDbLayout::old());
  auto b = detect_layout(ChatDbLayout::old()
                             .drop_column("handle", "country")
                             .add_column("handle", {"country", "TEXT"}));
  // Dropping `country` and adding it back leaves the same set of columns, so the hash must not
  // move.
  EXPECT_EQ(a.fingerprint, b.fingerprint);
  // A column counts even when it is declared without a type.
  EXPECT_NE(a.fingerprint,
            detect_layout(ChatDbLayout::old().add_column("chat", {"x", ""})).fingerprint);
}

// Both "MESSAGE" and "message" match the name; the upper-case key sorts first, so its column "A"
// is expected. "messag" shows that a mere prefix is no match.
TEST(MapTable, FirstCaseInsensitiveMatchInMapOrder) {
  Tables t{{"MESSAGE", {"A"}}, {"message", {"b"}}, {"messages", {"c"}}};
  ASSERT_NE(map_table(t, "Message"), nullptr);
  EXPECT_EQ(*map_table(t, "Message"), std::vector<std::string>{"A"});
  EXPECT_EQ(map_table(t, "messag"), nullptr);
}

// Each case stores its dates as messages and reads the unit back. In the first outlier case three
// dates are sized for seconds and one for nanoseconds, so seconds win 3 to 1. Infinities, zero,
// negative numbers, nulls, texts and blobs are not counted at all, and a case made only of these
// is Unknown.
TEST(DetectDateUnit, TakesTheUnitMostFiniteDatesAreSizedFor) {
  using Dates = std::vector<cv_testkit::Value>;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    Dates dates;
    TimeUnit unit;
  } cases[] = {
      {"just below", {int64_t{5}, int64_t{999999999999}}, TimeUnit::Seconds},
      {"threshold", {int64_t{1000000000000}}, TimeUnit::Nanoseconds},
      // One outlier among many does not flip the unit, either way.
      {"nanosecond outlier among seconds",
       {int64_t{700000000}, 1.5e12, int64_t{3}, int64_t{800000000}},
       TimeUnit::Seconds},
      {"second outlier among nanoseconds",
       {int64_t{700000000000000000}, int64_t{5}, int64_t{710000000000000000}},
       TimeUnit::Nanoseconds},
      {"infinity among seconds", {inf, int64_t{700000000}}, TimeUnit::Seconds},
      {"only infinities", {inf, -inf}, TimeUnit::Unknown},
      {"a tie reads as nanoseconds",
       {int64_t{700000000}, int64_t{2000000000000}},
       TimeUnit::Nanoseconds},
      {"small real", {0.5}, TimeUnit::Seconds},
      {"nothing positive", {int64_t{0}, int64_t{-5000000000000}, nullptr}, TimeUnit::Unknown},
      {"text and blobs", {"2000000000000", cv_testkit::blob("x")}, TimeUnit::Unknown},
      {"no rows", {}, TimeUnit::Unknown},
  };
  for (const auto& c : cases) {
    // The columns must carry no type. In an integer column SQLite would turn the text
    // "2000000000000" into a number, and the text case would come out as nanoseconds.
    SchemaInfo info = detect_layout(ChatDbLayout::old().untyped("message"), [&](ChatDb& db) {
      for (const auto& d : c.dates) db.add_message({{"date", d}});
    });
    EXPECT_EQ(info.date_unit, c.unit) << c.what;
  }
  // A missing column, and below it a missing table, must give Unknown and not an error; the helper
  // would report an error as a failure.
  EXPECT_EQ(detect_layout(ChatDbLayout::old().drop_column("message", "date")).date_unit,
            TimeUnit::Unknown);
  EXPECT_EQ(detect_layout(ChatDbLayout::old().drop_table("message")).date_unit, TimeUnit::Unknown);
}

TEST(DetectDateUnit, AValueFitsOnlyTheUnitItIsSizedFor) {
  const double inf = std::numeric_limits<double>::infinity();
  // These two lines pin the boundary: 999999999999 is still a count of seconds, while 1e12 itself
  // already belongs to nanoseconds.
  EXPECT_TRUE(fits_unit(999999999999.0, TimeUnit::Seconds));
  EXPECT_FALSE(fits_unit(1e12, TimeUnit::Seconds));
  EXPECT_TRUE(fits_unit(1e12, TimeUnit::Nanoseconds));
  EXPECT_FALSE(fits_unit(7e8, TimeUnit::Nanoseconds));
  // Unknown is in the list on purpose: an infinity and zero are themselves sized as Unknown, and
  // must not be taken to fit it.
  for (TimeUnit unit : {TimeUnit::Seconds, TimeUnit::Nanoseconds, TimeUnit::Unknown}) {
    EXPECT_FALSE(fits_unit(inf, unit));
    EXPECT_FALSE(fits_unit(0, unit));
  }
  // A plausible date does not fit either while the unit of the database is unknown.
  EXPECT_FALSE(fits_unit(7e8, TimeUnit::Unknown));
}
