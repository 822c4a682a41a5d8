// Owned SQLite values and self-describing rows, and the one generic table
// query the archive reader uses.
//
// The Messages database gains and loses columns between macOS releases, so
// the reader never writes a fixed SELECT: it asks only for the columns a table
// really has (see columns.hpp) and reads each result row into a `Row` of named
// cells. A name the row does not hold reads exactly like SQL NULL, so one code
// path serves every layout.
//
// Rows own their cell values and keep the caller's column names by reference:
// the names passed to `select_rows` or `RowStream` must outlive the rows (the
// reader passes string literals). A `RowStream` refills one row as SQLite
// steps, reusing its storage, so a table of millions of rows is read without
// holding it. Nothing here fails on odd data: invalid UTF-8 arrives with
// U+FFFD in place of each bad sequence, and a cell of the wrong kind reads as
// absent. Only the queries return errors (SQLite's, without context text).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cv_core/result.hpp"

namespace cv_core::sqlite {
class Connection;
}

namespace cv_messages::cells {

// One owned SQLite value. The alternatives are in the order Null, Integer,
// Real, Text, Blob; `kind()` names them.
class Cell {
 public:
  enum class Kind { Null, Integer, Real, Text, Blob };

  Cell() = default;
  static Cell integer(int64_t v) { return Cell(Value(std::in_place_index<1>, v)); }
  static Cell real(double v) { return Cell(Value(std::in_place_index<2>, v)); }
  static Cell text(std::string v) { return Cell(Value(std::in_place_index<3>, std::move(v))); }
  static Cell blob(std::vector<uint8_t> v) {
    return Cell(Value(std::in_place_index<4>, std::move(v)));
  }

  // In-place updates that keep the storage of a text or blob cell, so a
  // reused row does not allocate again for every value.
  void set_null() { value_.emplace<0>(); }
  void set_integer(int64_t v) { value_.emplace<1>(v); }
  void set_real(double v) { value_.emplace<2>(v); }
  // Invalid UTF-8 is stored with U+FFFD in place of each bad sequence.
  void set_text(std::string_view bytes);
  void set_blob(std::span<const uint8_t> bytes);

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  // The value of the alternative, or null when the cell holds another one.
  const int64_t* as_integer() const { return std::get_if<1>(&value_); }
  const double* as_real() const { return std::get_if<2>(&value_); }
  const std::string* as_text() const { return std::get_if<3>(&value_); }
  const std::vector<uint8_t>* as_blob() const { return std::get_if<4>(&value_); }

  friend bool operator==(const Cell&, const Cell&) = default;

 private:
  using Value = std::variant<std::monostate, int64_t, double, std::string, std::vector<uint8_t>>;
  explicit Cell(Value v) : value_(std::move(v)) {}
  Value value_;
};

// The one shared Null cell that every lookup of an unknown name yields.
extern const Cell NULL_CELL;

// One result row: (requested column name, cell) pairs in the order of the
// requested column list. Names match ASCII case-insensitively; the first
// matching pair wins.
class RowStream;

class Row {
 public:
  Row() = default;
  void reserve(size_t n) { cells_.reserve(n); }
  void push(std::string_view name, Cell cell) { cells_.emplace_back(name, std::move(cell)); }

  const std::vector<std::pair<std::string_view, Cell>>& cells() const { return cells_; }
  // Whether the row holds a pair of this name (the column was selected).
  bool holds(std::string_view name) const;

  // The matching cell, or NULL_CELL.
  const Cell& get(std::string_view name) const;
  // The cell read as an integer: integers as they are; finite reals truncated
  // toward zero and clamped to 64 bits; text holding an optionally signed
  // decimal integer, white space around it allowed. Anything else is none.
  std::optional<int64_t> integer(std::string_view name) const;
  // The text of a Text cell (possibly empty); none for every other kind.
  std::optional<std::string_view> text(std::string_view name) const;
  // The bytes of a Blob cell; none for every other kind.
  std::optional<std::span<const uint8_t>> blob(std::string_view name) const;

 private:
  friend class RowStream;
  std::vector<std::pair<std::string_view, Cell>> cells_;
};

// The integer reading of one cell, as `Row::integer` applies it.
std::optional<int64_t> cell_int(const Cell& cell);

// The identifier in SQL quoting: wrapped in double quotes, inner double quotes
// doubled, nothing else changed.
std::string quote(std::string_view name);

// Every row of `table` with the requested columns, in the order SQLite returns
// them. An empty column list gives no rows without preparing anything. The
// columns must exist (callers narrow the list with `Columns::present`).
cv_core::Result<std::vector<Row>> select_rows(cv_core::sqlite::Connection& db,
                                              std::string_view table,
                                              const std::vector<std::string_view>& columns);

// Every row of `table` with the requested columns, one at a time, in the
// order SQLite returns them. The statement lives as long as the stream, on
// the connection it was opened on.
class RowStream {
 public:
  // Prepares the query; an empty column list gives a stream without rows and
  // prepares nothing. The columns must exist, as for `select_rows`.
  static cv_core::Result<RowStream> open(cv_core::sqlite::Connection& db, std::string_view table,
                                         const std::vector<std::string_view>& columns);

  RowStream(RowStream&&) noexcept;
  RowStream& operator=(RowStream&&) noexcept;
  ~RowStream();

  // Reads the next row into `row`, replacing what it held; false at the end.
  cv_core::Result<bool> next(Row& row);

 private:
  struct Impl;
  explicit RowStream(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The number of rows of `table` (a negative count reads as 0).
cv_core::Result<uint64_t> count_rows(cv_core::sqlite::Connection& db, std::string_view table);

}  // namespace cv_messages::cells
