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

bool contains(const std::vector<std::string>* columns, std::string_view name) {
  return columns && std::any_of(columns->begin(), columns->end(),
                                [&](const std::string& c) { return iequal(c, name); });
}

cv_core::Error sql(const cv_core::sqlite::SqlError& e) { return e.to_error(); }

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
    if (st->column_type(0) != ColumnType::Text)
      return fail(cv_core::Error("a table name in sqlite_master is not text"));
    names.emplace_back(st->column_text(0));
  }
  return names;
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

cv_core::Result<TimeUnit> detect_date_unit(Connection& conn) {
  CV_TRY(bool has_date, has_column(conn, "message", "date"));
  if (!has_date) return TimeUnit::Unknown;
  auto st = conn.prepare(
      "SELECT MAX(date) FROM message WHERE typeof(date) IN ('integer', 'real') AND date > 0");
  if (!st.ok()) return fail(sql(st.error()));
  auto row = st->step();
  if (!row.ok()) return fail(sql(row.error()));
  if (!*row) return TimeUnit::Unknown;
  double value = 0;
  switch (st->column_type(0)) {
    case ColumnType::Integer:
      value = static_cast<double>(st->column_int64(0));
      break;
    case ColumnType::Float:
      value = st->column_double(0);
      break;
    default:
      return TimeUnit::Unknown;
  }
  if (!std::isfinite(value) || value <= 0) return TimeUnit::Unknown;
  // Dates counted in nanoseconds since 2001 passed 1e12 within the first
  // quarter hour; dates in seconds will not reach it for 30,000 years.
  return value >= 1e12 ? TimeUnit::Nanoseconds : TimeUnit::Seconds;
}

const std::vector<std::string>* map_table(const Tables& tables, std::string_view name) {
  for (const auto& [table, columns] : tables)
    if (iequal(table, name)) return &columns;
  return nullptr;
}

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
    info.tables[name] = columns.ok() ? std::move(columns).value() : std::vector<std::string>{};
  }
  info.fingerprint = fingerprint(info.tables);
  CV_TRY(info.date_unit, detect_date_unit(conn));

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
  info.has_recoverable_join = map_table(info.tables, "chat_recoverable_message_join") != nullptr;
  const auto* attachment = map_table(info.tables, "attachment");
  info.has_hide_attachment = contains(attachment, "hide_attachment");
  info.has_is_sticker = contains(attachment, "is_sticker");
  return info;
}

}  // namespace cv_schema
