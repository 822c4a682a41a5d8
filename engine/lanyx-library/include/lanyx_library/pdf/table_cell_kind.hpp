// The tagged-PDF role of a table cell: a header cell (with its level and the
// track it labels), a footer cell or a data cell. Kept on table cells as an
// internal field that is auto until the cell grid resolver or the pdf
// module decides it. Plain values; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "lanyx_utils/hash.hpp"

namespace lanyx_library::pdf {

enum class TableHeaderScope : uint8_t { Both, Column, Row };

struct TableCellKind {
  enum class Kind : uint8_t { Header, Footer, Data };
  Kind kind = Kind::Data;
  uint32_t level = 1;  // headers only, positive
  TableHeaderScope scope = TableHeaderScope::Column;

  static TableCellKind header(uint32_t level, TableHeaderScope scope) {
    return {Kind::Header, level, scope};
  }
  static TableCellKind footer() { return {Kind::Footer, 1, TableHeaderScope::Column}; }
  static TableCellKind data() { return {Kind::Data, 1, TableHeaderScope::Column}; }

  friend bool operator==(const TableCellKind& a, const TableCellKind& b) {
    if (a.kind != b.kind) return false;
    return a.kind != Kind::Header || (a.level == b.level && a.scope == b.scope);
  }
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(uint64_t(kind));
    if (kind == Kind::Header) {
      h.write_u32(level);
      h.write_discriminant(uint64_t(scope));
    }
  }
};

// "Header(1, Column)", "Footer" or "Data".
inline std::string debug_text(const TableCellKind& k) {
  switch (k.kind) {
    case TableCellKind::Kind::Header: {
      const char* scopes[] = {"Both", "Column", "Row"};
      return "Header(" + std::to_string(k.level) + ", " + scopes[size_t(k.scope)] + ")";
    }
    case TableCellKind::Kind::Footer:
      return "Footer";
    default:
      return "Data";
  }
}

}  // namespace lanyx_library::pdf
