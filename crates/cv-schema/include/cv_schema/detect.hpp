// Layout detection: what a Messages database snapshot holds, looked at once
// before it is read.
//
// `detect` lists every table with its columns (from the catalogue, SQLite's
// own tables, indexes, views and triggers left out), fingerprints the layout,
// sets a flag for each optional table and column the reader knows, and judges
// the unit of the stored dates. It only reads, refuses no layout, and treats a
// table whose columns cannot be read as a table without columns. Table and
// column names are compared ASCII case-insensitively, as SQLite does.
//
// Runs on the caller's thread and connection; the result is a plain value.
// Errors are SQLite's, carried without context of their own.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cv_core/result.hpp"
#include "cv_core/sqlite.hpp"
#include "cv_model/archive.hpp"

namespace cv_schema {

using Tables = std::map<std::string, std::vector<std::string>>;
using cv_core::sqlite::Connection;

cv_core::Result<cv_model::SchemaInfo> detect(Connection& conn);

// The table's column names in declaration order; empty when there is no such
// table.
cv_core::Result<std::vector<std::string>> table_columns(Connection& conn, std::string_view table);
cv_core::Result<bool> has_column(Connection& conn, std::string_view table, std::string_view column);

// The unit of the stored dates: the one that most finite positive
// `message.date` values are sized for (a tie reads as nanoseconds), so that a
// single outlier cannot change how the whole database reads; `Unknown` when
// there is no such value to judge by.
cv_core::Result<cv_model::TimeUnit> detect_date_unit(Connection& conn);

// Stored dates from this value on count nanoseconds, below it seconds.
inline constexpr double kNanosecondsFrom = 1e12;
// The unit a single stored date is sized for; `Unknown` unless it is finite
// and positive.
cv_model::TimeUnit unit_of_value(double value);
// Whether a positive stored date is sized for the database's unit; one that
// is not (a nanosecond count in a seconds database, an infinity) is no date
// of that database.
bool fits_unit(double value, cv_model::TimeUnit unit);

// The columns of the first table (in map order) whose name equals `name`
// ASCII case-insensitively, or null.
const std::vector<std::string>* map_table(const Tables& tables, std::string_view name);

// SHA-256 (64 lowercase hex digits) of the sorted "table.column" lines joined
// by line feeds; independent of column order.
std::string fingerprint(const Tables& tables);

}  // namespace cv_schema
