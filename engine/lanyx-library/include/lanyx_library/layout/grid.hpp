// The grid element family: `grid` with its track sizings and per-cell
// properties, and its children `grid.cell`, `grid.hline`, `grid.vline`,
// `grid.header` and `grid.footer`.
//
// The elements only hold and cast their fields. At realization a grid is
// synthesized: the resolver (grid_cells.hpp) turns its children into a
// positioned `CellGrid`, which the element keeps in an internal slot shared
// by every clone. The table of the document model (model/table.hpp) has the
// same fields and shares the resolver; each family's child casts refuse the
// other family's elements with a hint.
//
// Everything here is immutable once built and may be read from any thread;
// field defaults are built once, on first use.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/align.hpp"
#include "lanyx_library/layout/grid_cells.hpp"
#include "lanyx_library/layout/page.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/visualize/paint.hpp"

namespace lanyx_library::layout {

using foundations::Content;
using foundations::Func;
using foundations::Smart;
using foundations::StyleChain;
using visualize::Paint;
using visualize::Stroke;

// ---- Per-cell properties.

// One value for every cell, a function of the cell's column and row, or an
// array whose entries are taken by column (modulo its length).
template <class T>
struct Celled {
  std::variant<T, Func, std::vector<T>> v;

  Celled() = default;
  explicit Celled(T value) : v(std::move(value)) {}
  static Celled func(Func f) {
    Celled c;
    c.v = std::move(f);
    return c;
  }
  static Celled array(std::vector<T> items) {
    Celled c;
    c.v = std::move(items);
    return c;
  }
  bool is_value() const { return v.index() == 0; }
  const T* value() const { return std::get_if<0>(&v); }
  const Func* function() const { return std::get_if<1>(&v); }
  const std::vector<T>* entries() const { return std::get_if<2>(&v); }

  friend bool operator==(const Celled& a, const Celled& b) {
    if (a.v.index() != b.v.index()) return false;
    if (const Func* f = a.function())
      return foundations::Value::func(*f) == foundations::Value::func(*b.function());
    if (const T* x = a.value()) return *x == *b.value();
    return *a.entries() == *b.entries();
  }
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(v.index());
    if (const Func* f = function()) {
      foundations::Value::func(*f).hash_into(h);
    } else if (const T* x = value()) {
      lanyx_utils::hash::feed(h, *x);
    } else {
      lanyx_utils::hash::feed(h, *entries());
    }
  }
};

using CelledFill = Celled<std::optional<Paint>>;
using CelledAlign = Celled<Smart<Alignment>>;
using InsetSides = Sides<std::optional<Rel<Length>>>;
using CelledInset = Celled<InsetSides>;
using CelledStroke = Celled<SideStrokes>;

// Per-side strokes with their font-relative lengths resolved (resolved with
// `visualize::resolve` and folded with `visualize::fold`).
using visualize::ResolvedStrokeSides;

// The stroke property with its values and array entries resolved against
// the styles up front; a function is resolved per cell.
struct ResolvedCelledStroke {
  std::variant<ResolvedStrokeSides, Func, std::vector<ResolvedStrokeSides>> v;
};

// Folding across style levels: two plain values fold side by side; a
// function or an array on either side leaves the inner property whole.
CelledInset fold(CelledInset inner, const CelledInset& outer);
CelledStroke fold(CelledStroke inner, const CelledStroke& outer);

// The value at column x and row y (counted without gutter tracks). A
// function is called with x and y under a context holding `styles`; its
// failure is returned unchanged, a result of the wrong type fails at the
// function's span.
template <class T>
diag::SourceResult<T> resolve_celled(const Celled<T>& c, Engine& engine, const StyleChain& styles,
                                     size_t x, size_t y);
ResolvedCelledStroke resolve_stroke_property(const CelledStroke& c, const StyleChain& styles);
diag::SourceResult<ResolvedStrokeSides> resolve_celled(const ResolvedCelledStroke& c, Engine& engine,
                                                       const StyleChain& styles, size_t x, size_t y);

template <class T>
foundations::Value into_value(const Celled<T>& c);
template <class T>
std::string debug_text(const Celled<T>& c);

// ---- The grid's children.

// A cell or a line: what a header or footer holds, and a grid outside them.
struct GridItem {
  enum class Kind : uint8_t { HLine, VLine, Cell };
  Kind kind = Kind::Cell;
  Content elem;
  friend bool operator==(const GridItem&, const GridItem&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(uint64_t(kind));
    elem.hash_into(h);
  }
};

// A header, a footer or an item.
struct GridChild {
  enum class Kind : uint8_t { Header, Footer, Item };
  Kind kind = Kind::Item;
  Content elem;
  friend bool operator==(const GridChild&, const GridChild&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(uint64_t(kind));
    elem.hash_into(h);
  }
};

inline foundations::Value into_value(const GridItem& i) {
  return foundations::Value::content(i.elem);
}
inline foundations::Value into_value(const GridChild& c) {
  return foundations::Value::content(c.elem);
}
foundations::Value into_value(const std::vector<GridItem>& items);
foundations::Value into_value(const std::vector<GridChild>& children);
std::string debug_text(const GridItem& i);
std::string debug_text(const GridChild& c);

// ---- The elements.

// Line positions as script values and debug texts.
foundations::Value into_value(OuterVAlignment v);
foundations::Value into_value(OuterHAlignment h);
std::string debug_text(OuterVAlignment v);
std::string debug_text(OuterHAlignment h);

// A column or row index as scripts give it: a non-negative integer.
struct Index {
  uint64_t v = 0;
  friend bool operator==(Index, Index) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_u64(v);
  }
};
inline foundations::Value into_value(Index i) { return foundations::Value::integer(int64_t(i.v)); }
inline std::string debug_text(Index i) { return std::to_string(i.v); }

using Position = Smart<Index>;
using Span64 = foundations::NonZero<uint64_t>;

#define LANYX_GRID_CELL_FIELDS(F, E)                                                               \
  F(E, REQUIRED, body, "body", ::lanyx_library::foundations::Content, _, "The cell's body.")       \
  F(E, SETTABLE, x, "x", ::lanyx_library::layout::Position, ::lanyx_library::layout::Position(),   \
    "The cell's column, counted from zero; `auto` lets the grid choose it.")                       \
  F(E, SETTABLE, y, "y", ::lanyx_library::layout::Position, ::lanyx_library::layout::Position(),   \
    "The cell's row, counted from zero; `auto` lets the grid choose it.")                          \
  F(E, SETTABLE, colspan, "colspan", ::lanyx_library::layout::Span64,                              \
    (::lanyx_library::layout::Span64{1}), "The amount of columns spanned by the cell.")            \
  F(E, SETTABLE, rowspan, "rowspan", ::lanyx_library::layout::Span64,                              \
    (::lanyx_library::layout::Span64{1}), "The amount of rows spanned by the cell.")               \
  F(E, SETTABLE, inset, "inset",                                                                   \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::InsetSides>,                      \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::InsetSides>(),                    \
    "The cell's override of the grid's inset; `auto` keeps the grid's.")                           \
  F(E, SETTABLE, align, "align",                                                                   \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Alignment>,                       \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Alignment>(),                     \
    "The cell's override of the grid's alignment; `auto` keeps the grid's.")                       \
  F(E, SETTABLE, fill, "fill",                                                                     \
    ::lanyx_library::foundations::Smart<std::optional<::lanyx_library::visualize::Paint>>,         \
    ::lanyx_library::layout::default_cell_fill(),                                                  \
    "The cell's override of the grid's fill; `none` removes it, `auto` keeps the grid's.")         \
  F(E, SETTABLE_FOLDED, stroke, "stroke", ::lanyx_library::layout::SideStrokes,                    \
    ::lanyx_library::layout::default_cell_stroke(),                                                \
    "The cell's override of the grid's stroke, side by side; an unset side keeps the grid's.")     \
  F(E, SETTABLE, breakable, "breakable", ::lanyx_library::foundations::Smart<bool>,                \
    ::lanyx_library::foundations::Smart<bool>(),                                                   \
    "Whether the rows the cell spans may be placed on different pages; `auto` breaks a cell that " \
    "spans an "                                                                                    \
    "automatically sized row.")

Smart<std::optional<Paint>> default_cell_fill();
SideStrokes default_cell_stroke();

struct GridCell {
  LANYX_ELEMENT_PAYLOAD(GridCell, LANYX_GRID_CELL_FIELDS)
  // Whether this copy is laid out as a repetition of a header or footer;
  // written by the grid layout, never by scripts.
  foundations::Settable<bool> is_repeated;
  // An empty body spanning exactly one column and one row, whatever the
  // styles say: the cell that fills a slot no child covers.
  static Content default_cell();
};

using LineStroke = std::optional<Stroke<Length>>;
LineStroke default_line_stroke();

#define LANYX_GRID_LINE_FIELDS(F, E, POS, POS_T, POS_DEF, POS_DOC)                                 \
  F(E, SETTABLE, POS, #POS, ::lanyx_library::layout::Position,                                     \
    ::lanyx_library::layout::Position(), POS_DOC)                                                  \
  F(E, SETTABLE, start, "start", ::lanyx_library::layout::Index, ::lanyx_library::layout::Index{}, \
    "The first track the line crosses (inclusive).")                                               \
  F(E, SETTABLE, end, "end", std::optional<::lanyx_library::layout::Span64>, std::nullopt,         \
    "The track before which the line stops (exclusive); `none` runs to the end.")                  \
  F(E, SETTABLE_FOLDED, stroke, "stroke", ::lanyx_library::layout::LineStroke,                     \
    ::lanyx_library::layout::default_line_stroke(),                                                \
    "The line's stroke; `none` removes the lines placed before across its range.")                 \
  F(E, SETTABLE, position, "position", POS_T, POS_DEF,                                             \
    "Which side of the track boundary the line is drawn on.")

#define LANYX_GRID_HLINE_FIELDS(F, E)                    \
  LANYX_GRID_LINE_FIELDS(                                \
      F, E, y, ::lanyx_library::layout::OuterVAlignment, \
      ::lanyx_library::layout::OuterVAlignment::Top,     \
      "The row above which the line lies; `auto` follows the last automatic cell.")
#define LANYX_GRID_VLINE_FIELDS(F, E)                    \
  LANYX_GRID_LINE_FIELDS(                                \
      F, E, x, ::lanyx_library::layout::OuterHAlignment, \
      ::lanyx_library::layout::OuterHAlignment::Start,   \
      "The column before which the line lies; `auto` follows the last automatic cell.")

struct GridHLine {
  LANYX_ELEMENT_PAYLOAD(GridHLine, LANYX_GRID_HLINE_FIELDS)
};
struct GridVLine {
  LANYX_ELEMENT_PAYLOAD(GridVLine, LANYX_GRID_VLINE_FIELDS)
};

using Level = foundations::NonZero<uint32_t>;

#define LANYX_GRID_HEADER_FIELDS(F, E)                                                          \
  F(E, SETTABLE, repeat, "repeat", bool, true, "Whether this header is repeated across pages.") \
  F(E, SETTABLE, level, "level", ::lanyx_library::layout::Level,                                \
    (::lanyx_library::layout::Level{1}),                                                        \
    "The level of the header; headers of ascending levels repeat together.")                    \
  F(E, VARIADIC, children, "children", std::vector<::lanyx_library::layout::GridItem>, _,       \
    "The cells and lines within the header.")
#define LANYX_GRID_FOOTER_FIELDS(F, E)                                                          \
  F(E, SETTABLE, repeat, "repeat", bool, true, "Whether this footer is repeated across pages.") \
  F(E, VARIADIC, children, "children", std::vector<::lanyx_library::layout::GridItem>, _,       \
    "The cells and lines within the footer.")

struct GridHeader {
  LANYX_ELEMENT_PAYLOAD(GridHeader, LANYX_GRID_HEADER_FIELDS)
};
struct GridFooter {
  LANYX_ELEMENT_PAYLOAD(GridFooter, LANYX_GRID_FOOTER_FIELDS)
};

CelledInset default_grid_inset();
CelledStroke default_grid_stroke();

#define LANYX_GRID_FIELDS(F, E)                                                                  \
  F(E, SETTABLE, columns, "columns", ::lanyx_library::layout::TrackSizings,                      \
    ::lanyx_library::layout::TrackSizings(),                                                     \
    "The column sizes; an integer n gives n automatic columns.")                                 \
  F(E, SETTABLE, rows, "rows", ::lanyx_library::layout::TrackSizings,                            \
    ::lanyx_library::layout::TrackSizings(),                                                     \
    "The row sizes; the last one repeats for further rows.")                                     \
  F(E, EXTERNAL, gutter, "gutter", ::lanyx_library::layout::TrackSizings,                        \
    ::lanyx_library::layout::TrackSizings(), "Sets both the column and the row gutter.")         \
  F(E, SETTABLE, column_gutter, "column-gutter", ::lanyx_library::layout::TrackSizings,          \
    ::lanyx_library::layout::TrackSizings(),                                                     \
    "The gaps between columns; takes precedence over `gutter`.")                                 \
  F(E, SETTABLE, row_gutter, "row-gutter", ::lanyx_library::layout::TrackSizings,                \
    ::lanyx_library::layout::TrackSizings(),                                                     \
    "The gaps between rows; takes precedence over `gutter`.")                                    \
  F(E, SETTABLE_FOLDED, inset, "inset", ::lanyx_library::layout::CelledInset,                    \
    ::lanyx_library::layout::default_grid_inset(), "How much to pad each cell's content.")       \
  F(E, SETTABLE, align, "align", ::lanyx_library::layout::CelledAlign,                           \
    ::lanyx_library::layout::CelledAlign(),                                                      \
    "How to align each cell's content; `auto` uses the outer alignment.")                        \
  F(E, SETTABLE, fill, "fill", ::lanyx_library::layout::CelledFill,                              \
    ::lanyx_library::layout::CelledFill(), "How to fill each cell.")                             \
  F(E, SETTABLE_FOLDED, stroke, "stroke", ::lanyx_library::layout::CelledStroke,                 \
    ::lanyx_library::layout::default_grid_stroke(), "How to stroke the cells; none by default.") \
  F(E, VARIADIC, children, "children", std::vector<::lanyx_library::layout::GridChild>, _,       \
    "The cells, lines, headers and footer, filled in row-major order.")

struct GridElem {
  LANYX_ELEMENT_PAYLOAD(GridElem, LANYX_GRID_FIELDS)
  // Empty until synthesis stores the resolved grid.
  SharedCellGrid grid;
};

}  // namespace lanyx_library::layout

namespace lanyx_library::foundations {
template <>
struct Cast<layout::Index> {
  static CastInfo input() { return Cast<uint64_t>::input(); }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) { return Cast<uint64_t>::castable(v); }
  static HintedResult<layout::Index> from_value(Value v) {
    auto n = Cast<uint64_t>::from_value(std::move(v));
    if (!n) return std::move(n).error();
    return layout::Index{*n};
  }
};

// A header level as a field value (page.hpp has the same for counts).
template <class H>
void hash_into(H& h, NonZero<uint32_t> n) {
  h.write_u32(n.v);
}
inline Value into_value(NonZero<uint32_t> n) { return Value::integer(int64_t(n.v)); }
inline std::string debug_text(NonZero<uint32_t> n) { return std::to_string(n.v); }

// Named by the element tables' generated debug text.
std::string debug_text(const std::vector<layout::GridItem>& items);
std::string debug_text(const std::vector<layout::GridChild>& children);

LANYX_DECLARE_CAST(layout::GridItem);
LANYX_DECLARE_CAST(layout::GridChild);

template <class T>
struct Cast<layout::Celled<T>> {
  static CastInfo input();
  static CastInfo output() { return input(); }
  static bool castable(const Value& v);
  static HintedResult<layout::Celled<T>> from_value(Value v);
};
}  // namespace lanyx_library::foundations
