// The table element family: `table` with `table.cell`, `table.hline`,
// `table.vline`, `table.header` and `table.footer`.
//
// A table has the grid's fields (track sizings and per-cell properties) with
// defaults of its own (a 5pt inset, a stroke on every side of every cell)
// and its own child types; its children resolve into a `CellGrid` through
// the grid's resolver when the table is synthesized, and the table keeps the
// result, shared by every clone. Set and show rules on a table never touch a
// grid, and each family's child casts refuse the other family's elements.
//
// Elements are immutable once built; any thread may read them. Defaults are
// built once, on first use.
#pragma once

#include <optional>
#include <vector>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/grid.hpp"
#include "lanyx_library/pdf/table_cell_kind.hpp"

namespace lanyx_library::model {

using foundations::Content;
using foundations::Smart;
using foundations::Str;

// A cell or a line: what a header or footer holds, and a table outside them.
struct TableItem {
  enum class Kind : uint8_t { HLine, VLine, Cell };
  Kind kind = Kind::Cell;
  Content elem;
  friend bool operator==(const TableItem&, const TableItem&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(uint64_t(kind));
    elem.hash_into(h);
  }
};

// A header, a footer or an item.
struct TableChild {
  enum class Kind : uint8_t { Header, Footer, Item };
  Kind kind = Kind::Item;
  Content elem;
  friend bool operator==(const TableChild&, const TableChild&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(uint64_t(kind));
    elem.hash_into(h);
  }
};

foundations::Value into_value(const std::vector<TableItem>& items);
foundations::Value into_value(const std::vector<TableChild>& children);
inline foundations::Value into_value(const TableItem& i) {
  return foundations::Value::content(i.elem);
}
inline foundations::Value into_value(const TableChild& c) {
  return foundations::Value::content(c.elem);
}
std::string debug_text(const TableItem& i);
std::string debug_text(const TableChild& c);

struct TableCell {
  LANYX_ELEMENT_PAYLOAD(TableCell, LANYX_GRID_CELL_FIELDS)
  // The cell's tagged-PDF role: auto until the resolver or the pdf module
  // decides it. Internal: no field-table entry.
  foundations::Settable<Smart<pdf::TableCellKind>> kind;
  // Whether this copy is laid out as a repetition of a header or footer.
  foundations::Settable<bool> is_repeated;
  static Content default_cell();
  // The kind's style property index, just past the field table.
  static constexpr uint8_t kKindId = uint8_t(Field::kCount);
  Smart<pdf::TableCellKind> get_kind(const foundations::StyleChain& styles) const;
};

struct TableHLine {
  LANYX_ELEMENT_PAYLOAD(TableHLine, LANYX_GRID_HLINE_FIELDS)
};
struct TableVLine {
  LANYX_ELEMENT_PAYLOAD(TableVLine, LANYX_GRID_VLINE_FIELDS)
};

#define LANYX_TABLE_HEADER_FIELDS(F, E)                                                         \
  F(E, SETTABLE, repeat, "repeat", bool, true, "Whether this header is repeated across pages.") \
  F(E, SETTABLE, level, "level", ::lanyx_library::layout::Level,                                \
    (::lanyx_library::layout::Level{1}),                                                        \
    "The level of the header; headers of ascending levels repeat together.")                    \
  F(E, VARIADIC, children, "children", std::vector<::lanyx_library::model::TableItem>, _,       \
    "The cells and lines within the header.")
#define LANYX_TABLE_FOOTER_FIELDS(F, E)                                                         \
  F(E, SETTABLE, repeat, "repeat", bool, true, "Whether this footer is repeated across pages.") \
  F(E, VARIADIC, children, "children", std::vector<::lanyx_library::model::TableItem>, _,       \
    "The cells and lines within the footer.")

struct TableHeader {
  LANYX_ELEMENT_PAYLOAD(TableHeader, LANYX_TABLE_HEADER_FIELDS)
};
struct TableFooter {
  LANYX_ELEMENT_PAYLOAD(TableFooter, LANYX_TABLE_FOOTER_FIELDS)
};

layout::CelledInset default_table_inset();
layout::CelledStroke default_table_stroke();

#define LANYX_TABLE_FIELDS(F, E)                                                           \
  F(E, SETTABLE, columns, "columns", ::lanyx_library::layout::TrackSizings,                \
    ::lanyx_library::layout::TrackSizings(),                                               \
    "The column sizes; an integer n gives n automatic columns.")                           \
  F(E, SETTABLE, rows, "rows", ::lanyx_library::layout::TrackSizings,                      \
    ::lanyx_library::layout::TrackSizings(),                                               \
    "The row sizes; the last one repeats for further rows.")                               \
  F(E, EXTERNAL, gutter, "gutter", ::lanyx_library::layout::TrackSizings,                  \
    ::lanyx_library::layout::TrackSizings(), "Sets both the column and the row gutter.")   \
  F(E, SETTABLE, column_gutter, "column-gutter", ::lanyx_library::layout::TrackSizings,    \
    ::lanyx_library::layout::TrackSizings(),                                               \
    "The gaps between columns; takes precedence over `gutter`.")                           \
  F(E, SETTABLE, row_gutter, "row-gutter", ::lanyx_library::layout::TrackSizings,          \
    ::lanyx_library::layout::TrackSizings(),                                               \
    "The gaps between rows; takes precedence over `gutter`.")                              \
  F(E, SETTABLE_FOLDED, inset, "inset", ::lanyx_library::layout::CelledInset,              \
    ::lanyx_library::model::default_table_inset(),                                         \
    "The space between each cell's edges and its content.")                                \
  F(E, SETTABLE, align, "align", ::lanyx_library::layout::CelledAlign,                     \
    ::lanyx_library::layout::CelledAlign(),                                                \
    "How to align each cell's content; `auto` keeps the outer alignment.")                 \
  F(E, SETTABLE, fill, "fill", ::lanyx_library::layout::CelledFill,                        \
    ::lanyx_library::layout::CelledFill(), "How to fill each cell.")                       \
  F(E, SETTABLE_FOLDED, stroke, "stroke", ::lanyx_library::layout::CelledStroke,           \
    ::lanyx_library::model::default_table_stroke(),                                        \
    "How to stroke each cell's sides; `none` removes it.")                                 \
  F(E, VARIADIC, children, "children", std::vector<::lanyx_library::model::TableChild>, _, \
    "The cells, lines, headers and footer, in row-major order.")

struct TableElem {
  LANYX_ELEMENT_PAYLOAD(TableElem, LANYX_TABLE_FIELDS)
  // Set only by `pdf.table-summary`; read by tagged-PDF export.
  foundations::Settable<Str> summary;
  // Empty until synthesis stores the resolved grid.
  layout::SharedCellGrid grid;
};

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {
// Named by the element tables' generated debug text.
std::string debug_text(const std::vector<model::TableItem>& items);
std::string debug_text(const std::vector<model::TableChild>& children);

LANYX_DECLARE_CAST(model::TableItem);
LANYX_DECLARE_CAST(model::TableChild);
LANYX_DECLARE_CAST(model::TableElem);
LANYX_DECLARE_CAST(model::TableCell);
}  // namespace lanyx_library::foundations
