#include "cv_messages/cells.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cmath>
#include <limits>

#include "cv_core/ascii.hpp"
#include "cv_core/sqlite.hpp"
#include "cv_core/utf8.hpp"
#include "cv_model/text.hpp"

namespace cv_messages::cells {

const Cell NULL_CELL{};

void Cell::set_text(std::string_view bytes) {
  std::string* s = std::get_if<3>(&value_);
  if (!s) s = &value_.emplace<3>();
  if (cv_core::utf8::is_valid(bytes))
    s->assign(bytes);
  else
    *s = cv_core::utf8::lossy(bytes);
}

void Cell::set_blob(std::span<const uint8_t> bytes) {
  std::vector<uint8_t>* b = std::get_if<4>(&value_);
  if (!b) b = &value_.emplace<4>();
  b->assign(bytes.begin(), bytes.end());
}

bool Row::holds(std::string_view name) const {
  for (const auto& [n, c] : cells_)
    if (cv_core::ascii::iequal(n, name)) return true;
  return false;
}

const Cell& Row::get(std::string_view name) const {
  for (const auto& [n, c] : cells_)
    if (cv_core::ascii::iequal(n, name)) return c;
  return NULL_CELL;
}

namespace {

std::optional<int64_t> parse_decimal(std::string_view s) {
  s = cv_model::text::trim(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Accumulate as a negative number so that the smallest 64-bit value fits.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t acc = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    int digit = ch - '0';
    if (acc < (kMin + digit) / 10) return std::nullopt;
    acc = acc * 10 - digit;
  }
  if (negative) return acc;
  if (acc == kMin) return std::nullopt;
  return -acc;
}

}  // namespace

std::optional<int64_t> cell_int(const Cell& cell) {
  switch (cell.kind()) {
    case Cell::Kind::Integer:
      return *cell.as_integer();
    case Cell::Kind::Real: {
      double v = *cell.as_real();
      if (!std::isfinite(v)) return std::nullopt;
      v = std::trunc(v);
      // 2^63 is exactly representable; everything at or above it clamps.
      if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
      if (v < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
      return static_cast<int64_t>(v);
    }
    case Cell::Kind::Text:
      return parse_decimal(*cell.as_text());
    case Cell::Kind::Null:
    case Cell::Kind::Blob:
      break;
  }
  return std::nullopt;
}

std::optional<int64_t> Row::integer(std::string_view name) const { return cell_int(get(name)); }

std::optional<std::string_view> Row::text(std::string_view name) const {
  if (const std::string* t = get(name).as_text()) return std::string_view(*t);
  return std::nullopt;
}

std::optional<std::span<const uint8_t>> Row::blob(std::string_view name) const {
  if (const auto* b = get(name).as_blob()) return std::span<const uint8_t>(*b);
  return std::nullopt;
}

std::string quote(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out.push_back('"');
  for (char ch : name) {
    if (ch == '"') out.push_back('"');
    out.push_back(ch);
  }
  out.push_back('"');
  return out;
}

namespace {

cv_core::Error sql_error(const cv_core::sqlite::SqlError& e) { return e.to_error(); }

void read_cell(const cv_core::sqlite::Statement& st, int index, Cell& cell) {
  using cv_core::sqlite::ColumnType;
  switch (st.column_type(index)) {
    case ColumnType::Integer:
      cell.set_integer(st.column_int64(index));
      return;
    case ColumnType::Float:
      cell.set_real(st.column_double(index));
      return;
    case ColumnType::Text:
      cell.set_text(st.column_text(index));
      return;
    case ColumnType::Blob:
      cell.set_blob(st.column_blob(index));
      return;
    case ColumnType::Null:
      break;
  }
  cell.set_null();
}

}  // namespace

struct RowStream::Impl {
  std::vector<std::string_view> columns;
  cv_core::sqlite::Statement st;
};

RowStream::RowStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RowStream::RowStream(RowStream&&) noexcept = default;
RowStream& RowStream::operator=(RowStream&&) noexcept = default;
RowStream::~RowStream() = default;

cv_core::Result<RowStream> RowStream::open(cv_core::sqlite::Connection& db,
                                           std::string_view table,
                                           const std::vector<std::string_view>& columns) {
  auto impl = std::make_unique<Impl>();
  impl->columns = columns;
  if (columns.empty()) return RowStream(std::move(impl));

  std::string sql = "SELECT ";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) sql += ", ";
    sql += quote(columns[i]);
  }
  sql += " FROM ";
  sql += quote(table);

  auto prepared = db.prepare(sql);
  if (!prepared.ok()) return cv_core::fail(sql_error(prepared.error()));
  impl->st = std::move(prepared).value();

  // Result columns are read by position. Their names cannot be trusted:
  // SQLite names a selected "ROWID" after the table's INTEGER PRIMARY KEY
  // column, and a quoted name that matches no column becomes a string literal.
  if (impl->st.column_count() != static_cast<int>(columns.size()))
    return cv_core::fail(fmt::format("the row query gives {} result columns for {} requested",
                                     impl->st.column_count(), columns.size()));
  if (sqlite3_bind_parameter_count(impl->st.handle()) != 0)
    return cv_core::fail("the row query unexpectedly takes parameters");
  return RowStream(std::move(impl));
}

cv_core::Result<bool> RowStream::next(Row& row) {
  if (impl_->columns.empty()) return false;
  auto more = impl_->st.step();
  if (!more.ok()) return cv_core::fail(sql_error(more.error()));
  if (!*more) return false;
  const auto& names = impl_->columns;
  auto& cells = row.cells_;
  if (cells.size() != names.size()) cells.resize(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    cells[i].first = names[i];
    read_cell(impl_->st, static_cast<int>(i), cells[i].second);
  }
  return true;
}

cv_core::Result<std::vector<Row>> select_rows(cv_core::sqlite::Connection& db,
                                              std::string_view table,
                                              const std::vector<std::string_view>& columns) {
  std::vector<Row> rows;
  CV_TRY(auto stream, RowStream::open(db, table, columns));
  for (;;) {
    Row row;
    CV_TRY(bool more, stream.next(row));
    if (!more) break;
    rows.push_back(std::move(row));
  }
  return rows;
}

cv_core::Result<uint64_t> count_rows(cv_core::sqlite::Connection& db, std::string_view table) {
  std::string sql = "SELECT COUNT(*) AS n FROM " + quote(table);
  auto prepared = db.prepare(sql);
  if (!prepared.ok()) return cv_core::fail(sql_error(prepared.error()));
  cv_core::sqlite::Statement st = std::move(prepared).value();
  if (sqlite3_bind_parameter_count(st.handle()) != 0)
    return cv_core::fail("the count query unexpectedly takes parameters");
  auto more = st.step();
  if (!more.ok()) return cv_core::fail(sql_error(more.error()));
  if (!*more) return cv_core::fail("the count query returned no row");
  if (st.column_type(0) != cv_core::sqlite::ColumnType::Integer)
    return cv_core::fail("the count query returned a value that is not an integer");
  int64_t n = st.column_int64(0);
  return n < 0 ? uint64_t{0} : static_cast<uint64_t>(n);
}

}  // namespace cv_messages::cells
