/*
 * Reads the catalogue of a database and reports its tables, a layout fingerprint, the unit of its
 * dates and a set of feature flags. `detect` drives the rest: it lists the table names, reads the
 * columns of each, hashes the result, has the dates counted, and then sets the flags from the
 * collected map. SQL failures travel up as error results; the one exception is a table whose
 * columns fail to read, which is kept with none. Nothing is cached between calls.
 */
#include "cv_schema/detect.hpp"

#include <algorithm>
#include <cmath>

#include "cv_core/ascii.hpp"
#include "cv_core/sha256.hpp"

namespace cv_schema {

using cv_core::fail;
using cv_core::ascii::iequal;
using cv_core::sqlite::ColumnType;
using cv_model::TimeUnit;

namespace {

// A null list means the table is missing and counts as not having the column, so the result of
// `map_table` can be passed in unchecked.
bool contains(const std::vector<std::string>* columns, std::string_view name) {
  return columns && std::any_of(columns->begin(), columns->end(),
                                [&](const std::string& c) { return iequal(c, name); });
}

cv_core::Error sql(const cv_core::sqlite::SqlError& e) { return e.to_error(); }

// In LIKE a bare underscore matches any character, so it is escaped: "sqlite_sequence" is left
// out, but a table named "sqlitex" is listed.
cv_core::Result<std::vector<std::string>> table_names(Connection& conn) {
  auto st = conn.prepare(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
      "ESCAPE '\\' ORDER BY name");
  if (!st.ok()) return fail(sql(st.error()));
  std::vector<std::string> names;
  for (;;) {
    auto row = st->step();
    if (!row.ok()) return fail(sql(row.error()));
    if (!*row) break;
    // Checked before the text is read, because SQLite would otherwise convert a value of another
    // type to text and hide the odd row.
    if (st->column_type(0) != ColumnType::Text)
      return fail(cv_core::Error("a table name in sqlite_master is not text"));
    names.emplace_back(st->column_text(0));
  }
  return names;
}

TimeUnit unit_of_counts(uint64_t seconds_sized, uint64_t nanoseconds_sized) {
  if (seconds_sized == 0 && nanoseconds_sized == 0) return TimeUnit::Unknown;
  // A tie has no telling majority; nanoseconds are what every current Mac
  // writes.
  return seconds_sized > nanoseconds_sized ? TimeUnit::Seconds : TimeUnit::Nanoseconds;
}

}  // namespace

cv_core::Result<std::vector<std::string>> table_columns(Connection& conn, std::string_view table) {
  auto st = conn.prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
  if (!st.ok()) return fail(sql(st.error()));
  if (auto b = st->bind_text(1, table); !b.ok()) return fail(sql(b.error()));
  std::vector<std::string> columns;
  for (;;) {
    auto row = st->step();
    if (!row.ok()) return fail(sql(row.error()));
    if (!*row) break;
    if (st->column_type(0) != ColumnType::Text)
      return fail(cv_core::Error("a column name of " + std::string(table) + " is not text"));
    columns.emplace_back(st->column_text(0));
  }
  return columns;
}

cv_core::Result<bool> has_column(Connection& conn, std::string_view table,
                                 std::string_view column) {
  CV_TRY(auto columns, table_columns(conn, table));
  return contains(&columns, column);
}

TimeUnit unit_of_value(double value) {
  if (!std::isfinite(value) || value <= 0) return TimeUnit::Unknown;
  // Dates counted in nanoseconds since 2001 passed 1e12 within the first
  // quarter hour; dates in seconds will not reach it for 30,000 years.
  return value >= kNanosecondsFrom ? TimeUnit::Nanoseconds : TimeUnit::Seconds;
}

// Unknown has to be ruled out first. `unit_of_value` gives Unknown for 0 or an infinity, so a bare
// comparison would say that such values fit an Unknown unit.
bool fits_unit(double value, TimeUnit unit) {
  return unit != TimeUnit::Unknown && unit_of_value(value) == unit;
}

// Each comparison in the query yields 1 or 0, so the two totals are counts of rows on either side
// of the limit. The type test is needed because SQLite orders texts and blobs above all numbers,
// and they would pass `date > 0`. The limit 1e12 is written out in the SQL and must stay equal to
// `kNanosecondsFrom`.
cv_core::Result<TimeUnit> detect_date_unit(Connection& conn) {
  CV_TRY(bool has_date, has_column(conn, "message", "date"));
  // Preparing the query would fail without the table or the column, so such a layout is answered
  // here as Unknown instead of as an error.
  if (!has_date) return TimeUnit::Unknown;
  // Counted by size rather than judged by the largest value: one crafted or
  // damaged row (an infinity, a nanosecond count among seconds) must not
  // decide how every other date of the database reads. "9e999" is SQLite's
  // infinity, which is left out with the other values that are not finite.
  auto st = conn.prepare(
      "SELECT TOTAL(date < 1e12), TOTAL(date >= 1e12) FROM message "
      "WHERE typeof(date) IN ('integer', 'real') AND date > 0 AND date < 9e999");
  if (!st.ok()) return fail(sql(st.error()));
  auto row = st->step();
  if (!row.ok()) return fail(sql(row.error()));
  if (!*row) return TimeUnit::Unknown;
  // TOTAL yields a floating-point number, 0.0 when no row qualifies, so an empty table ends as two
  // zero counts and thus Unknown.
  auto count = [&](int column) {
    double v = st->column_double(column);
    return v > 0 ? static_cast<uint64_t>(v) : uint64_t{0};
  };
  return unit_of_counts(count(0), count(1));
}

// Scans instead of using `find`, as the map's own order is case-sensitive. If both "MESSAGE" and
// "message" exist, the upper-case one comes first and wins. The pointer refers into `tables` and
// lives no longer than that entry.
const std::vector<std::string>* map_table(const Tables& tables, std::string_view name) {
  for (const auto& [table, columns] : tables)
    if (iequal(table, name)) return &columns;
  return nullptr;
}

// Names go in as stored, so a change of letter case changes the result. A table without columns
// adds no line and leaves no trace. {"t", {"b", "a"}} is hashed as "t.a", a line feed and "t.b".
std::string fingerprint(const Tables& tables) {
  std::vector<std::string> lines;
  for (const auto& [table, columns] : tables)
    for (const auto& column : columns) lines.push_back(table + "." + column);
  std::stable_sort(lines.begin(), lines.end());
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) joined += '\n';
    joined += lines[i];
  }
  return cv_core::sha256_hex(std::string_view(joined));
}

cv_core::Result<cv_model::SchemaInfo> detect(Connection& conn) {
  cv_model::SchemaInfo info;
  CV_TRY(auto names, table_names(conn));
  for (const auto& name : names) {
    // A table whose columns cannot be read (a virtual table whose module is
    // not available here, say) is kept, without columns.
    auto columns = table_columns(conn, name);
    // An error for one table stops here, unlike a failure to list the tables or to count the
    // dates, which ends the whole detection.
    info.tables[name] = columns.ok() ? std::move(columns).value() : std::vector<std::string>{};
  }
  info.fingerprint = fingerprint(info.tables);
  CV_TRY(info.date_unit, detect_date_unit(conn));

  // Points into `info.tables`, which must not change while the flags are being set. It is null
  // when there is no such table, and all the flags taken from it are then false.
  const auto* message = map_table(info.tables, "message");
  info.has_attributed_body = contains(message, "attributedBody");
  info.has_thread_originator_guid = contains(message, "thread_originator_guid");
  info.has_thread_originator_part = contains(message, "thread_originator_part");
  info.has_date_edited = contains(message, "date_edited");
  info.has_date_retracted = contains(message, "date_retracted");
  info.has_message_summary_info = contains(message, "message_summary_info");
  info.has_associated_message_emoji = contains(message, "associated_message_emoji");
  info.has_part_count = contains(message, "part_count");
  info.has_item_type = contains(message, "item_type");
  info.has_group_action_type = contains(message, "group_action_type");
  info.has_balloon_bundle_id = contains(message, "balloon_bundle_id");
  info.has_destination_caller_id = contains(message, "destination_caller_id");
  // This flag asks for the table alone, so it is set even if the table's columns could not be
  // read.
  info.has_recoverable_join = map_table(info.tables, "chat_recoverable_message_join") != nullptr;
  const auto* attachment = map_table(info.tables, "attachment");
  info.has_hide_attachment = contains(attachment, "hide_attachment");
  info.has_is_sticker = contains(attachment, "is_sticker");
  return info;
}

}  // namespace cv_schema
