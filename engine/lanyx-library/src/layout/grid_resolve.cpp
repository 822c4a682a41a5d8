// The cell grid resolver: the children of a grid or a table walked in order,
// each cell placed (explicitly or by the automatic search around what is
// already placed) and resolved against the per-cell properties, headers and
// footers built from the rows their items take, lines attached to row and
// column boundaries, empty slots filled with default cells; then the lines
// checked, the headers and footer finalized and the cell grid assembled.
//
// One algorithm serves both families: `Family` names the element types and
// the trace name, and a table passes each cell's tagged-PDF kind on.
//
// Every count a script chooses (track counts, spans, positions) is held to
// `kMaxGridCells` slots before anything is allocated for it.
#include <algorithm>
#include <atomic>
#include <set>

#include "lanyx_library/foundations/last_value.hpp"
#include "lanyx_library/layout/grid_cells.hpp"
#include "lanyx_library/model/table.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/settings.hpp"

namespace lanyx_library::layout::grid {

namespace {

using diag::HintedResult;
using diag::HintedString;
using diag::SourceDiagnostic;
using diag::SourceResult;
using lanyx_syntax::Span;
using pdf::TableCellKind;
using CellKind = Smart<TableCellKind>;

// The aliases and constants that the templates below reach through F. TableFamily must offer the
// same names; code that applies to tables alone is guarded by kTable.
struct GridFamily {
  using Elem = GridElem;
  using CellE = GridCell;
  using HLineE = GridHLine;
  using VLineE = GridVLine;
  using HeaderE = GridHeader;
  using FooterE = GridFooter;
  using Child = GridChild;
  using Item = GridItem;
  static constexpr const char* kName = "grid";
  static constexpr bool kTable = false;
};

struct TableFamily {
  using Elem = model::TableElem;
  using CellE = model::TableCell;
  using HLineE = model::TableHLine;
  using VLineE = model::TableVLine;
  using HeaderE = model::TableHeader;
  using FooterE = model::TableFooter;
  using Child = model::TableChild;
  using Item = model::TableItem;
  static constexpr const char* kName = "table";
  static constexpr bool kTable = true;
};

// Unwraps the index and keeps auto as auto, so that the search works on plain numbers.
Smart<uint64_t> plain(Position p) {
  return p.is_auto() ? Smart<uint64_t>() : Smart<uint64_t>::custom(p.custom_value().v);
}

Abs font_size(const StyleChain& styles) { return text::resolved_size(styles); }

// Copies the hints along with the message; building the diagnostic from the message alone would
// lose them.
SourceDiagnostic error_at(Span span, const HintedString& s) {
  SourceDiagnostic d = SourceDiagnostic::error(span, s.message());
  d.hints = s.hints();
  return d;
}
diag::Diagnostics fail_at(Span span, const HintedString& s) { return {error_at(span, s)}; }

// Returns true on overflow. `out` then holds the wrapped result, so callers must look at the
// return value before they use it.
bool mul_overflows(size_t a, size_t b, size_t& out) { return __builtin_mul_overflow(a, b, &out); }
bool add_overflows(size_t a, size_t b, size_t& out) { return __builtin_add_overflow(a, b, &out); }

// With c = 3, 7 becomes 9 and 6 stays 6. `overflow` is written only when n is not a multiple, so
// the caller must set it to false first, and c must not be zero.
size_t round_up(size_t n, size_t c, bool& overflow) {
  size_t r = n % c;
  if (r == 0) return n;
  size_t out;
  overflow = add_overflows(n, c - r, out);
  return out;
}

// For positions that can be computed but lie past the limit. Where the arithmetic itself
// overflows, the message goes out without this hint.
HintedString position_too_large() {
  HintedString s("cell position too large");
  s.with_hint(cell_limit_message());
  return s;
}

// ---- The read-only context of per-cell resolution and line collection.

struct Resolver {
  // resolve_family fills this struct by position, so the order of the members matters. The engine
  // and the styles are references and must outlive it.
  TrackSizings columns, rows, column_gutter, row_gutter;
  CelledFill fill;
  CelledAlign align;
  CelledInset inset;
  ResolvedCelledStroke stroke;
  Engine& engine;
  const StyleChain& styles;
  Span span;
};

// A line item prepared for placement.
struct LineItem {
  bool horizontal = true;
  Smart<uint64_t> pos;
  size_t start = 0;
  // Left empty when the user gave no end, which place_line then has nothing to compare with.
  std::optional<size_t> end;
  std::optional<ResolvedStroke> stroke;
  Span span;
  LinePosition position = LinePosition::Before;
};

template <class L>
LineItem line_to_resolvable(const Content& c, bool horizontal, const StyleChain& styles) {
  const L& l = c.payload<L>();
  LineItem out;
  out.horizontal = horizontal;
  out.start = l.get_start(styles).v;
  if (auto end = l.get_end(styles)) out.end = end->v;
  if (auto stroke = l.get_stroke(styles))
    out.stroke = visualize::resolve(*stroke, font_size(styles));
  out.span = c.span();
  // Only the horizontal line elements have a `y` field, so its presence picks the branch at
  // compile time. The `horizontal` argument has to agree with L.
  if constexpr (requires { l.y; }) {
    out.pos = plain(l.get_y(styles));
    out.position =
        l.get_position(styles) == OuterVAlignment::Top ? LinePosition::Before : LinePosition::After;
  } else {
    out.pos = plain(l.get_x(styles));
    // Start and end follow the column order, left and right the page. In right-to-left text the
    // first column stands on the right, so left means after the column and right means before it.
    bool rtl = text::resolved_dir(styles) == Dir::RTL;
    switch (l.get_position(styles)) {
      case OuterHAlignment::Start:
        out.position = LinePosition::Before;
        break;
      case OuterHAlignment::End:
        out.position = LinePosition::After;
        break;
      case OuterHAlignment::Left:
        out.position = rtl ? LinePosition::After : LinePosition::Before;
        break;
      case OuterHAlignment::Right:
        out.position = rtl ? LinePosition::Before : LinePosition::After;
        break;
    }
  }
  return out;
}

// Whether any of the rows a cell spans (or the gutters between them) is
// sized automatically: such a cell may break across regions by default.
bool default_breakable(const Resolver& r, size_t y, size_t rowspan) {
  // A track past the end of the list takes the last sizing. An empty list takes the fallback: auto
  // for rows, a zero length for gutters.
  auto nth = [](const TrackSizings& t, size_t i, Sizing fallback) {
    if (t.empty()) return fallback;
    return i < t.size() ? t[i] : t[t.size() - 1];
  };
  // Past the given sizings every row repeats the last one: only the rows
  // that have their own sizing, and one past them, need a look.
  size_t rows_to_check = std::min(rowspan, r.rows.size() + 1);
  // With rows (10pt, auto), a cell in row 0 with rowspan 1 sees only 10pt and stays unbreakable;
  // with rowspan 2 it reaches the auto row and may break.
  for (size_t i = 0; i < rows_to_check; ++i) {
    if (nth(r.rows, y + i, Sizing::auto_()).is_auto()) return true;
  }
  if (rowspan >= 2) {
    // A cell over n rows crosses n - 1 gutters, so rowspan 3 looks at two of them at most.
    size_t gutters_to_check = std::min(rowspan - 1, r.row_gutter.size() + 1);
    for (size_t i = 0; i < gutters_to_check; ++i) {
      if (nth(r.row_gutter, y + i, Sizing::rel(Rel<Length>{})).is_auto()) return true;
    }
  }
  return false;
}

// The cell element's own part: its fields merged with the grid's values for
// its position, written back so that show rules see the resolved cell.
template <class E>
Cell merge_cell(Content content, size_t x, size_t y, const std::optional<Paint>& grid_fill, Smart<Alignment> grid_align,
                const InsetSides& grid_inset, const ResolvedStrokeSides& grid_stroke, bool breakable_default,
                const StyleChain& styles, CellKind kind) {
  // `e` points into `content`. The cell's own values must be read before the setters below replace
  // them, and `content` may be moved into the body only at the end.
  E& e = content.payload_mut<E>();
  Cell out;
  out.colspan = e.get_colspan(styles).v;
  out.rowspan = e.get_rowspan(styles).v;
  Smart<bool> breakable = e.get_breakable(styles);
  out.breakable = breakable.is_auto() ? breakable_default : breakable.custom_value();
  Smart<std::optional<Paint>> own_fill = e.get_fill(styles);
  // Auto takes the grid's fill. An explicit none is a custom value without paint and so removes
  // the fill for this cell.
  out.fill = own_fill.is_auto() ? grid_fill : own_fill.custom_value();

  ResolvedStrokeSides own = visualize::resolve(e.get_stroke(styles), font_size(styles));
  // True only for a side that the cell sets to an actual stroke; a side left out and a side set to
  // none both count as not overridden. This has to be computed before the fold, after which the
  // cell's strokes can't be told from the grid's.
  auto overridden = [](const visualize::ResolvedSideStroke& s) { return s && *s; };
  out.stroke_overridden = {overridden(own.left), overridden(own.top), overridden(own.right),
                           overridden(own.bottom)};
  ResolvedStrokeSides folded = visualize::fold(std::move(own), grid_stroke);
  // A side set to none and a side nobody specified look the same from here on: both have no
  // stroke.
  out.set_stroke(folded.map([](const visualize::ResolvedSideStroke& s) -> std::optional<ResolvedStroke> {
    if (s && *s) return **s;
    return std::nullopt;
  }));

  // The cells of a grid mostly resolve to one fill, alignment, inset and
  // stroke.
  struct Last {
    foundations::LastValueFor<decltype(E::fill)> fill;
    foundations::LastValueFor<decltype(E::align)> align;
    foundations::LastValueFor<decltype(E::inset)> inset;
    foundations::LastValueFor<decltype(E::stroke)> stroke;
  };
  // Static to the thread and, as this is a template, separate for each cell element type. It
  // outlives the call, so consecutive cells can meet the same last values.
  thread_local Last last;
  Smart<Alignment> own_align = e.get_align(styles);
  Smart<InsetSides> own_inset = e.get_inset(styles);
  // An automatic cell that landed in slot 4 of a three-column grid now reads x = 1 and y = 1.
  e.x.set(Position::custom(Index{x}));
  e.y.set(Position::custom(Index{y}));
  last.fill.set(e.fill, Smart<std::optional<Paint>>::custom(out.fill));
  // If one of the two is auto the other is taken whole, and if both are, the field stays auto.
  // Folding needs two actual alignments.
  if (grid_align.is_auto() || own_align.is_auto()) {
    last.align.set(e.align, grid_align.is_auto() ? own_align : grid_align);
  } else {
    last.align.set(e.align,
                   Smart<Alignment>::custom(layout::fold(own_align.custom_value(), grid_align.custom_value())));
  }
  last.inset.set(e.inset, Smart<InsetSides>::custom(
                              own_inset.is_auto() ? grid_inset : layout::fold(own_inset.custom_value(), grid_inset)));
  last.stroke.set(
      e.stroke,
      out.stroke().map([](const std::optional<ResolvedStroke>& s) -> std::optional<std::optional<Stroke<Length>>> {
        // A side without a stroke is written as an explicit none, not as unspecified, so that a
        // later reading of the field can't fill it from elsewhere.
        if (!s) return std::optional<Stroke<Length>>();
        return std::optional<Stroke<Length>>(visualize::unresolve(*s));
      }));
  e.breakable.set(Smart<bool>::custom(out.breakable));
  // Only cell elements that have a `kind` field get one. A kind the cell already carries wins over
  // the one its place suggests.
  if constexpr (requires { e.kind; }) {
    CellKind found = e.get_kind(styles);
    e.kind.set(found.is_auto() ? kind : found);
  }
  out.body = std::move(content);
  return out;
}

template <class F>
SourceResult<Cell> resolve_cell(const Resolver& r, Content cell, size_t x, size_t y, size_t rowspan,
                                CellKind kind) {
  // The rowspan matters only for this default. The per-cell properties are looked up by the cell's
  // first slot alone, even if it spans several columns.
  bool breakable = default_breakable(r, y, rowspan);
  auto fill = resolve_celled(r.fill, r.engine, r.styles, x, y);
  if (!fill) return std::move(fill).error();
  auto align = resolve_celled(r.align, r.engine, r.styles, x, y);
  if (!align) return std::move(align).error();
  auto inset = resolve_celled(r.inset, r.engine, r.styles, x, y);
  if (!inset) return std::move(inset).error();
  auto stroke = resolve_celled(r.stroke, r.engine, r.styles, x, y);
  if (!stroke) return std::move(stroke).error();
  return merge_cell<typename F::CellE>(std::move(cell), x, y, *fill, *align, *inset, *stroke,
                                       breakable, r.styles, kind);
}

// ---- Placement state.

using Slots = std::vector<std::optional<Entry>>;

// Row numbers here do not count gutters yet; finalize_headers_and_footers converts them once the
// number of rows is known.
struct FinishedFooter {
  Span span;
  size_t end = 0;
  Footer footer;
};

struct PendingHLine {
  Span span;
  Line line;
  // Marks a line whose row was derived from the flow of cells. Only such lines may be moved to the
  // top of their header or footer by place_group.
  bool auto_y = false;
};
struct PendingVLine {
  Span span;
  Line line;
};

// Slots past the end count as free, because the vector grows only when a cell needs the room.
bool taken(const Slots& s, size_t i) { return i < s.size() && s[i].has_value(); }

// ---- Cell position search and row-group checks.

struct SearchState {
  // References into the running Placement, so a state is built anew for each search and must not
  // be kept while cells are added.
  const std::set<size_t>& header_rows;
  size_t header_count;
  const std::optional<FinishedFooter>& footer;
  const Slots& cells;
  size_t c;
};

// Finds whether the rows y up to y + rowspan meet a finished header or the footer. With y = 2,
// rowspan 3 and header rows 0 and 4, lower_bound gives 4, which is below 5, so row 4 is reported.
std::optional<HintedString> check_for_conflicting_cell_row(const SearchState& s, size_t y,
                                                           size_t rowspan) {
  size_t end;
  bool overflow = add_overflows(y, rowspan, end);
  if (s.header_count > 0 && !overflow) {
    auto it = s.header_rows.lower_bound(y);
    if (it != s.header_rows.end() && *it < end) {
      HintedString e("cell would conflict with header also spanning row " + std::to_string(*it));
      e.with_hint("try moving the cell or the header");
      return e;
    }
  }
  if (s.footer) {
    const Footer& f = s.footer->footer;
    // If y + rowspan overflows, the cell reaches past any footer, so the end is taken as the
    // largest value.
    size_t last = overflow ? SIZE_MAX : end;
    if (y < f.end && last > f.start) {
      HintedString e("cell would conflict with footer also spanning row " +
                     std::to_string(std::max(y, f.start)));
      e.with_hint("try reducing the cell's rowspan or moving the footer");
      return e;
    }
  }
  return std::nullopt;
}

HintedString invalid_column(uint64_t x) {
  return "cell could not be placed at invalid column " + std::to_string(x);
}

// Returns the slot y * c + x for the cell's first corner, which may lie past the end of the stored
// slots. Only a cell with neither coordinate given advances auto_index; a cell with one or both
// leaves the automatic flow where it is.
HintedResult<size_t> resolve_cell_position(const SearchState& s, Smart<uint64_t> cell_x,
                                           Smart<uint64_t> cell_y, size_t colspan, size_t rowspan,
                                           size_t& auto_index, size_t first_available_row,
                                           bool in_row_group) {
  const size_t c = s.c;
  auto in_footer = [&](size_t a) {
    return s.footer && s.footer->footer.start * c <= a && a < s.footer->footer.end * c;
  };
  if (cell_x.is_custom() && cell_y.is_custom()) {
    uint64_t x = cell_x.custom_value(), y = cell_y.custom_value();
    if (x >= c) return invalid_column(x);
    // Inside a header or footer this test is skipped: expand_row_group checks the rows of a group
    // itself.
    if (!in_row_group) {
      if (auto e = check_for_conflicting_cell_row(s, y, rowspan)) return *e;
    }
    size_t p;
    // With three columns, x = 1 and y = 2 give slot 7. Whether the slot is free is not asked here;
    // place_cell reports a second cell in the same place.
    if (mul_overflows(y, c, p) || add_overflows(p, x, p))
      return HintedString("cell position too large");
    if (p >= kMaxGridCells) return position_too_large();
    return p;
  }
  if (cell_x.is_custom()) {
    uint64_t x = cell_x.custom_value();
    if (x >= c) return invalid_column(x);
    // Walks down the given column from the first row allowed. Each turn either returns or moves at
    // least one row down, and the limit check at the end of the turn stops the walk in a full
    // column.
    size_t a;
    if (mul_overflows(first_available_row, c, a) || add_overflows(a, x, a)) {
      return HintedString("cell position too large");
    }
    while (true) {
      bool free = !taken(s.cells, a);
      if (free && s.header_rows.count(a / c)) {
        a += c;
      } else if (free && in_footer(a)) {
        // Goes straight to the first row below the footer, in the same column. Header rows are
        // stepped over one at a time.
        a = s.footer->footer.end * c + x;
      } else if (free) {
        return a;
      } else if (add_overflows(a, c, a)) {
        return HintedString("cell position too large");
      }
      if (a >= kMaxGridCells) return position_too_large();
    }
  }
  if (cell_y.is_custom()) {
    uint64_t y = cell_y.custom_value();
    if (!in_row_group) {
      if (auto e = check_for_conflicting_cell_row(s, y, rowspan)) return *e;
    }
    size_t start, end;
    if (mul_overflows(y, c, start) || add_overflows(start, c, end))
      return HintedString("cell position too large");
    if (start >= kMaxGridCells) return position_too_large();
    // Takes the first free slot from the left and never leaves the requested row; a full row is an
    // error, not a reason to look further down.
    for (size_t a = start; a < end; ++a) {
      if (!taken(s.cells, a)) return a;
    }
    HintedString e("cell could not be placed in row " + std::to_string(y) + " because it was full");
    e.with_hint("try specifying your cells in a different order");
    return e;
  }
  size_t a = auto_index;
  while (true) {
    while (a < s.cells.size() && s.cells[a]) ++a;
    if (s.header_rows.count(a / c)) {
      // On to the start of the next row: from slot 4 with three columns to slot 6. The search then
      // starts over, since that slot may be taken or lie in another header or the footer.
      a = (a / c + 1) * c;
      continue;
    }
    if (in_footer(a)) {
      a = s.footer->footer.end * c;
      continue;
    }
    break;
  }
  // A cell as wide as the grid consumes all its rows.
  size_t advance;
  // With three columns, a full-width cell of rowspan 2 at slot 3 moves the index to 9. A narrower
  // cell moves it only by its colspan, so that the next cells fill the room beside it; slots it
  // covers further down are skipped when the search meets them.
  if (colspan == c) {
    if (mul_overflows(c, rowspan, advance)) advance = SIZE_MAX;
  } else {
    advance = colspan;
  }
  // Saturates instead of wrapping, as a wrapped index would send the search back to the top.
  // place_cell refuses a cell this large anyway.
  if (add_overflows(a, advance, auto_index)) auto_index = SIZE_MAX;
  return a;
}

using RowRange = std::pair<size_t, size_t>;

// Returns the group's rows, end excluded, grown to take in the new cell. It must run before the
// cell is stored, or the cell would be found in its own way.
HintedResult<RowRange> expand_row_group(const Slots& cells, std::optional<RowRange> range,
                                        bool footer, size_t first_available_row, size_t y,
                                        size_t rowspan, size_t c) {
  auto fail = [&](size_t row) {
    HintedString e("cell would cause " + std::string(footer ? "footer" : "header") +
                   " to expand to non-empty row " + std::to_string(row));
    e.with_hint("try moving its cells to available rows");
    return e;
  };
  size_t start = range ? std::min(y, range->first) : y;
  // The rows above belong to content placed before the group, so the group may not grow upwards
  // past its first available row. The start is below that row here, so the subtraction cannot
  // wrap.
  if (start < first_available_row) return fail(first_available_row - 1);
  size_t end = y + rowspan;  // bounded: the caller checked the last slot
  if (range) end = std::max(end, range->second);
  auto check = [&](size_t from, size_t to) -> std::optional<HintedString> {
    for (size_t r = from; r < to; ++r) {
      // Nothing is stored from this row on, so all further rows are empty too.
      if (r * c >= cells.size()) return std::nullopt;
      for (size_t k = 0; k < c; ++k) {
        if (taken(cells, r * c + k)) return fail(r);
      }
    }
    return std::nullopt;
  };
  if (!range) {
    if (auto e = check(y, y + rowspan)) return *e;
  } else {
    // Only the rows added on either side are checked, since those inside the old range already
    // belong to the group. A range of 2 to 3 and a cell in row 5 give 2 to 6, with rows 3, 4 and 5
    // checked.
    if (auto e = check(start, range->first)) return *e;
    if (auto e = check(range->second, end)) return *e;
  }
  return RowRange{start, end};
}

// ---- Line collection.

SourceResult<std::pair<std::vector<std::vector<Line>>, std::vector<std::vector<Line>>>>
collect_lines(std::vector<PendingHLine> hlines, std::vector<PendingVLine> vlines, bool has_gutter,
              size_t columns, size_t rows) {
  // Each line goes into the list of the row or column it is attached to. The outer vectors reach
  // only as far as the highest index in use and can be shorter than the grid.
  std::vector<std::vector<Line>> h, v;
  auto store = [](std::vector<std::vector<Line>>& lists, Line line) {
    if (lists.size() <= line.index) lists.resize(line.index + 1);
    lists[line.index].push_back(std::move(line));
  };
  for (PendingHLine& p : hlines) {
    size_t y = p.line.index;
    // An index equal to the number of rows is allowed: it names the bottom border.
    if (y > rows)
      return fail_at(p.span, "cannot place horizontal line at invalid row " + std::to_string(y));
    if (y == rows && p.line.position == LinePosition::After) {
      HintedString e(
          "cannot place horizontal line at the 'bottom' position of the bottom border (y = " +
          std::to_string(y) + ")");
      e.with_hint("set the line's position to 'top' or place it at a smaller 'y' index");
      return fail_at(p.span, e);
    }
    // Without gutter, below row y and above row y + 1 are the same place, so one form is kept.
    // With gutter a gap lies between them and the position must survive, except below the last
    // row, where no gutter follows: with four rows, a line after row 3 becomes one before index 4.
    if (p.line.position == LinePosition::After && (!has_gutter || y + 1 == rows)) {
      p.line.index = y + 1;
      p.line.position = LinePosition::Before;
    }
    store(h, std::move(p.line));
  }
  for (PendingVLine& p : vlines) {
    size_t x = p.line.index;
    if (x > columns)
      return fail_at(p.span, "cannot place vertical line at invalid column " + std::to_string(x));
    if (x == columns && p.line.position == LinePosition::After) {
      HintedString e("cannot place vertical line at the 'end' position of the end border (x = " +
                     std::to_string(columns) + ")");
      e.with_hint("set the line's position to 'start' or place it at a smaller 'x' index");
      return fail_at(p.span, e);
    }
    // The same rule for columns, where the end side of column x is the start side of column x + 1.
    if (p.line.position == LinePosition::After && (!has_gutter || x + 1 == columns)) {
      p.line.index = x + 1;
      p.line.position = LinePosition::Before;
    }
    store(v, std::move(p.line));
  }
  return std::pair{std::move(h), std::move(v)};
}

// ---- Header and footer finalization.

SourceResult<std::optional<Repeatable<Footer>>> finalize_headers_and_footers(
    bool has_gutter, std::vector<Repeatable<Header>>& headers,
    const std::optional<FinishedFooter>& footer, bool footer_repeat, size_t rows,
    bool at_least_one_cell) {
  // Headers arrive in source order, but cells with explicit rows can place a later one higher up.
  // The walk below and the use of headers.back() both need them in row order.
  std::sort(headers.begin(), headers.end(),
            [](const Repeatable<Header>& a, const Repeatable<Header>& b) {
              return a.inner.start < b.inner.start;
            });
  size_t boundary = footer ? footer->footer.start : rows;
  uint32_t threshold = 0;
  // Goes from the last header up. A header is short-lived if it touches what follows, the end, the
  // footer or another header, and its level is not below the threshold. A level 2 header right
  // above a level 1 header is marked; a level 1 header above a level 2 header is not.
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
    Header& h = it->inner;
    if (h.end == boundary && h.level >= threshold) {
      h.short_lived = true;
    } else {
      threshold = h.level;
    }
    boundary = h.start;
  }
  if (has_gutter && !headers.empty()) {
    // With gutter, row i becomes track 2 * i and the gutters take the odd tracks. A header's end
    // then includes the gutter below it, unless none follows: in four rows, a header over row 0
    // gets 0 to 2, one over row 3 gets 6 to 7. This must come after the walk above, which compares
    // plain rows.
    size_t max = rows == 0 ? 0 : 2 * rows - 1;
    for (auto& r : headers) {
      r.inner.start = 2 * r.inner.start;
      r.inner.end = std::min(2 * r.inner.end, max);
    }
  }
  if (!footer) return std::optional<Repeatable<Footer>>();
  // `rows` also counts rows that only the row sizings ask for, so a footer above such empty rows
  // is refused too.
  if (footer->end != rows) return fail_at(footer->span, "footer must end at the last row");
  Footer f = footer->footer;
  if (has_gutter) {
    size_t start = f.start;
    f.end = 2 * f.end - 1;
    // The footer takes the gutter above it along, unless a header right before it already has it.
    // In five rows, a footer over row 4 gets 7 to 9; if a header ends at row 4, the footer starts
    // at 8.
    if (!headers.empty() && headers.back().inner.end == 2 * start) {
      f.start = 2 * start;
    } else {
      f.start = start == 0 ? 0 : 2 * start - 1;
    }
  }
  // A footer repeats only if the grid has at least one cell of its own outside headers and
  // footers.
  return std::optional(Repeatable<Footer>{f, footer_repeat && at_least_one_cell});
}

// ---- The driver.

struct RowGroup {
  bool footer = false;
  bool repeat = true;
  uint32_t level = 1;
  Span span;
  // No cell of the group may stand above this row. The group's own auto index starts at its first
  // slot.
  size_t first_available_row = 0;
  size_t local_auto_index = 0;
  // Empty until the first cell is placed; place_group uses that to recognise a group without
  // cells.
  std::optional<RowRange> range;
  size_t lines_at_start = 0;
  // The number of pending horizontal lines when the first automatic cell was seen. Lines from
  // lines_at_start up to here come before it.
  std::optional<size_t> lines_at_first_auto;
  CellKind kind;
};

// Holds the state while the children of one grid are walked. An instance serves for one run,
// because complete() moves the collected cells, lines and headers out. The column count must be at
// least one, as slots are divided by it throughout.
template <class F>
class Placement {
 public:
  Placement(const Resolver& r, size_t c, bool has_gutter) : r_(r), c_(c), has_gutter_(has_gutter) {}

  SourceResult<CellGrid> run(const std::vector<typename F::Child>& children) {
    size_t reserve;
    bool overflow = false;
    reserve = round_up(children.size(), c_, overflow);
    if (overflow) return fail_at(r_.span, "too many cells or lines were given");
    // Only a guess from the number of children, capped so that a long list cannot reserve more
    // than a grid may hold.
    cells_.reserve(std::min<size_t>(reserve, kMaxGridCells));

    for (const auto& child : children) {
      // Starts out false for each child; a header or footer uses it to learn whether one of its
      // cells was placed automatically.
      bool auto_placed = false;
      using Kind = typename F::Child::Kind;
      if (child.kind == Kind::Header) {
        const auto& h = child.elem.template payload<typename F::HeaderE>();
        RowGroup g = start_group(false, h.get_repeat(r_.styles), h.get_level(r_.styles).v,
                                 child.elem.span());
        if (auto e = place_group(g, h.children, auto_placed)) return std::move(*e);
      } else if (child.kind == Kind::Footer) {
        // Refused before its children are looked at, so the state of the first footer is never
        // overwritten.
        if (footer_) return fail_at(child.elem.span(), "cannot have more than one footer");
        const auto& f = child.elem.template payload<typename F::FooterE>();
        RowGroup g = start_group(true, f.get_repeat(r_.styles), 1, child.elem.span());
        if (auto e = place_group(g, f.children, auto_placed)) return std::move(*e);
      } else {
        // Lines don't count, nor do the cells inside headers and footers.
        if (is_cell(child.elem)) at_least_one_cell_ = true;
        Place at{&auto_index_, 0, nullptr, 0, &auto_placed};
        if (auto e = place_item(child.elem, at)) return std::move(*e);
      }
    }
    return complete();
  }

 private:
  // Where an item is placed: the auto index it reads and advances, the first
  // row it may use, its row group (none at the top level), the region's
  // first slot and the child's flag of automatic placement.
  struct Place {
    size_t* auto_index;
    size_t first_available_row;
    RowGroup* group;
    size_t region_first_slot;
    bool* auto_placed;
  };

  static bool is_cell(const Content& c) { return c.is<typename F::CellE>(); }

  SearchState search() const {
    return SearchState{header_rows_, headers_.size(), footer_, cells_, c_};
  }

  RowGroup start_group(bool footer, bool repeat, uint32_t level, Span span) {
    RowGroup g;
    g.footer = footer;
    g.repeat = repeat;
    g.level = level;
    g.span = span;
    // A group starts on a fresh row: with three columns and the auto index at 4, row 2 is tried
    // first. The loop then moves down past rows in which even one slot is taken.
    size_t row = auto_index_ / c_ + (auto_index_ % c_ ? 1 : 0);
    while (row * c_ < cells_.size()) {
      bool empty = true;
      for (size_t k = 0; k < c_; ++k) {
        if (taken(cells_, row * c_ + k)) {
          empty = false;
          break;
        }
      }
      if (empty) break;
      ++row;
    }
    g.first_available_row = row;
    g.local_auto_index = row * c_;
    g.lines_at_start = pending_hlines_.size();
    // Grid cells have no tagged kind, so for them the group's kind stays auto.
    if constexpr (F::kTable) {
      g.kind =
          CellKind::custom(footer ? TableCellKind::footer()
                                  : TableCellKind::header(level, pdf::TableHeaderScope::Column));
    }
    return g;
  }

  template <class Items>
  std::optional<diag::Diagnostics> place_group(RowGroup& g, const Items& items, bool& auto_placed) {
    size_t region_first = g.first_available_row * c_;
    for (const auto& item : items) {
      // The items use the group's own auto index, so the index of the grid stays put until the
      // group is complete.
      Place at{&g.local_auto_index, g.first_available_row, &g, region_first, &auto_placed};
      if (auto e = place_item(item.elem, at)) return e;
    }
    // A group without cells still takes one row, holding a default cell.
    if (!g.range) {
      g.local_auto_index = region_first;
      if (cells_.size() <= region_first) cells_.resize((g.first_available_row + 1) * c_);
      CellKind kind;
      if constexpr (F::kTable) {
        kind = CellKind::custom(g.footer ? TableCellKind::footer()
                                         : TableCellKind::header(1, pdf::TableHeaderScope::Column));
      }
      auto cell = resolve_cell<F>(r_, F::CellE::default_cell(), 0, g.first_available_row, 1, kind);
      if (!cell) return std::move(cell).error();
      cells_[region_first] = Entry(std::move(*cell));
      g.range = RowRange{g.first_available_row, g.first_available_row + 1};
      // Counts as automatic so that the grid's index moves below this row.
      auto_placed = true;
    }
    // Automatic lines met before the group's first automatic cell stand on
    // the group's top border, wherever its cells ended up.
    size_t until = g.lines_at_first_auto.value_or(pending_hlines_.size());
    for (size_t i = g.lines_at_start; i < until; ++i) {
      // Lines with an explicit row keep it. If no automatic cell came, all automatic lines of the
      // group are moved.
      if (pending_hlines_[i].auto_y) pending_hlines_[i].line.index = g.range->first;
    }
    // A group placed only by explicit rows leaves the flow where it was; the cells after it can
    // still fill the rows above, and the search steps around the group.
    if (auto_placed) auto_index_ = g.range->second * c_;
    if (g.footer) {
      footer_ = FinishedFooter{g.span, g.range->second, Footer{g.range->first, g.range->second, 1}};
      footer_repeat_ = g.repeat;
    } else {
      headers_.push_back(
          Repeatable<Header>{Header{g.range->first, g.range->second, g.level, false}, g.repeat});
      // The rows are registered only now, after all items are placed. Done earlier, the search
      // would keep the header's own cells out of its rows.
      for (size_t row = g.range->first; row < g.range->second; ++row) header_rows_.insert(row);
    }
    return std::nullopt;
  }

  std::optional<diag::Diagnostics> place_item(const Content& item, const Place& at) {
    if (item.is<typename F::HLineE>()) {
      return place_line(line_to_resolvable<typename F::HLineE>(item, true, r_.styles), at);
    }
    if (item.is<typename F::VLineE>()) {
      return place_line(line_to_resolvable<typename F::VLineE>(item, false, r_.styles), at);
    }
    // place_cell reads the payload as a cell without asking, so whatever is not a line must have
    // been made a cell before it gets here.
    return place_cell(item, at);
  }

  std::optional<diag::Diagnostics> place_line(LineItem l, const Place& at) {
    size_t index;
    bool auto_pos = l.pos.is_auto();
    if (!auto_pos) {
      index = l.pos.custom_value();
    } else if (l.horizontal) {
      // In the middle of a row the line goes below that row: index 4 with three columns gives
      // boundary 2. At the start of a row it goes above the row about to be filled.
      size_t a = *at.auto_index;
      if (a % c_ != 0) {
        index = a / c_ + 1;
      } else {
        // Rows wholly covered by cells spanning from above are skipped.
        while (a + c_ <= cells_.size() &&
               std::all_of(cells_.begin() + a, cells_.begin() + a + c_,
                           [](const auto& s) { return s && std::holds_alternative<Merged>(*s); })) {
          a += c_;
        }
        *at.auto_index = a;
        index = a / c_;
      }
    } else {
      // The line goes after the column of the last automatic cell. With three columns, index 2
      // gives boundary 2 and index 3 gives 3, the end border; subtracting one first keeps a full
      // row from wrapping to 0.
      size_t a = *at.auto_index;
      index = a <= at.region_first_slot ? 0 : (a - 1) % c_ + 1;
    }
    // Equal start and end pass this check.
    if (l.end && *l.end < l.start) return fail_at(l.span, "line cannot end before it starts");
    Line line{index, l.start, l.end, l.stroke, l.position};
    if (l.horizontal) {
      pending_hlines_.push_back(PendingHLine{l.span, std::move(line), auto_pos});
    } else {
      pending_vlines_.push_back(PendingVLine{l.span, std::move(line)});
    }
    return std::nullopt;
  }

  std::optional<diag::Diagnostics> place_cell(const Content& cell, const Place& at) {
    const auto& e = cell.payload<typename F::CellE>();
    Span span = cell.span();
    Smart<uint64_t> x = plain(e.get_x(r_.styles)), y = plain(e.get_y(r_.styles));
    size_t colspan = e.get_colspan(r_.styles).v, rowspan = e.get_rowspan(r_.styles).v;
    auto p = resolve_cell_position(search(), x, y, colspan, rowspan, *at.auto_index,
                                   at.first_available_row, at.group != nullptr);
    if (!p) return fail_at(span, p.error());
    // Slots are numbered row by row, so the remainder is the column and the quotient the row.
    size_t cx = *p % c_, cy = *p / c_;
    // Compares with the columns left instead of adding up, so a huge colspan cannot overflow.
    if (c_ - cx < colspan) {
      HintedString err("cell's colspan would cause it to exceed the available column(s)");
      err.with_hint("try placing the cell in another position or reducing its colspan");
      return fail_at(span, err);
    }
    // The slot of the cell's last corner: from slot 4 with three columns and both spans 2 it is 4
    // + 3 + 1 = 8. It is checked before anything is resized for the cell.
    size_t last;
    bool overflow = mul_overflows(c_, rowspan - 1, last) || add_overflows(last, *p, last) ||
                    add_overflows(last, colspan - 1, last);
    if (overflow || last >= kMaxGridCells) {
      HintedString err("cell would span an exceedingly large position");
      err.with_hint("try reducing the cell's rowspan or colspan");
      if (!overflow) err.with_hint(cell_limit_message());
      return fail_at(span, err);
    }
    CellKind kind;
    if constexpr (F::kTable) kind = CellKind::custom(TableCellKind::data());
    if (RowGroup* g = at.group) {
      auto range =
          expand_row_group(cells_, g->range, g->footer, g->first_available_row, cy, rowspan, c_);
      if (!range) return fail_at(span, range.error());
      g->range = *range;
      // The search has already moved the local index, so a value past the group's first slot means
      // that automatic placement has begun. Only the first time is recorded.
      if (!g->lines_at_first_auto && g->local_auto_index > at.region_first_slot) {
        g->lines_at_first_auto = pending_hlines_.size();
      }
      kind = g->kind;
    }
    auto resolved = resolve_cell<F>(r_, cell, cx, cy, rowspan, kind);
    if (!resolved) return std::move(resolved).error();
    if (last >= cells_.size()) {
      bool round_overflow = false;
      // Growing by whole rows keeps the size a multiple of the column count.
      size_t size = round_up(last + 1, c_, round_overflow);
      if (round_overflow) return fail_at(span, "cell position too large");
      cells_.resize(size);
    }
    // Reached only by cells with both coordinates given; the other searches return free slots.
    if (cells_[*p]) {
      HintedString err("attempted to place a second cell at column " + std::to_string(cx) +
                       ", row " + std::to_string(cy));
      err.with_hint("try specifying your cells in a different order");
      return fail_at(span, err);
    }
    if (x.is_auto() && y.is_auto()) *at.auto_placed = true;
    cells_[*p] = Entry(std::move(*resolved));
    for (size_t r = 0; r < rowspan; ++r) {
      for (size_t k = 0; k < colspan; ++k) {
        if (r == 0 && k == 0) continue;
        size_t slot = *p + r * c_ + k;
        if (cells_[slot]) {
          HintedString err("cell would span a previously placed cell at column " +
                           std::to_string(cx + k) + ", row " + std::to_string(cy + r));
          err.with_hint(
              "try specifying your cells in a different order or reducing the cell's rowspan or "
              "colspan");
          return fail_at(span, err);
        }
        // The other covered slots point back to the cell's first slot, so each slot has an entry
        // and the cell itself is stored once. The check above stops at the first slot already in
        // use.
        cells_[slot] = Entry(Merged{*p});
      }
    }
    return std::nullopt;
  }

  // Runs after the last child, because the checks on lines, headers and the footer need the final
  // number of rows.
  SourceResult<CellGrid> complete() {
    size_t wanted;
    if (mul_overflows(c_, r_.rows.size(), wanted))
      return fail_at(r_.span, "too many rows were specified");
    if (wanted > kMaxGridCells) {
      HintedString err("too many rows were specified");
      err.with_hint(cell_limit_message());
      return fail_at(r_.span, err);
    }
    // Only ever grows: cells below the given row sizings keep their rows.
    if (cells_.size() < wanted) cells_.resize(wanted);
    std::vector<Entry> entries;
    entries.reserve(cells_.size());
    for (size_t i = 0; i < cells_.size(); ++i) {
      if (cells_[i]) {
        entries.push_back(std::move(*cells_[i]));
        continue;
      }
      // A filler is resolved like a real cell, so the grid's fill or stroke applies to it and
      // per-cell functions are called with its position too.
      auto cell = resolve_cell<F>(r_, F::CellE::default_cell(), i % c_, i / c_, 1, CellKind());
      if (!cell) return std::move(cell).error();
      entries.push_back(std::move(*cell));
    }
    // Rounds up, and gives zero rows if there are no entries.
    size_t rows = (entries.size() + c_ - 1) / c_;
    auto lines = collect_lines(std::move(pending_hlines_), std::move(pending_vlines_), has_gutter_,
                               c_, rows);
    if (!lines) return std::move(lines).error();
    auto footer = finalize_headers_and_footers(has_gutter_, headers_, footer_, footer_repeat_, rows,
                                               at_least_one_cell_);
    if (!footer) return std::move(footer).error();
    // Takes the vertical lines first, while collect_lines returns the horizontal ones first. The
    // headers are moved only now, after finalizing has changed them in place.
    return CellGrid::new_internal(r_.columns, r_.rows, r_.column_gutter, r_.row_gutter,
                                  std::move(lines->second), std::move(lines->first),
                                  std::move(headers_), std::move(*footer), std::move(entries));
  }

  const Resolver& r_;
  size_t c_;
  bool has_gutter_;
  Slots cells_;
  // The next slot to try for automatic cells outside headers and footers. It may point at a taken
  // slot, which the search then skips.
  size_t auto_index_ = 0;
  std::set<size_t> header_rows_;
  std::vector<Repeatable<Header>> headers_;
  std::optional<FinishedFooter> footer_;
  bool footer_repeat_ = false;
  bool at_least_one_cell_ = false;
  std::vector<PendingHLine> pending_hlines_;
  std::vector<PendingVLine> pending_vlines_;
};

// A plain counter that guards no other data, so relaxed ordering is enough.
std::atomic<size_t> g_resolved{0};

template <class F>
SourceResult<CellGrid> resolve_family(const Content& content, Engine& engine,
                                      const StyleChain& styles) {
  const auto& e = content.payload<typename F::Elem>();
  // Every property is read from the element and the styles once, before the walk, and strokes are
  // resolved ahead where they can be.
  Resolver r{e.get_columns(styles),
             e.get_rows(styles),
             e.get_column_gutter(styles),
             e.get_row_gutter(styles),
             e.get_fill(styles),
             e.get_align(styles),
             e.get_inset(styles),
             resolve_stroke_property(e.get_stroke(styles), styles),
             engine,
             styles,
             content.span()};
  // Wrapped in a lambda so that each early return inside still passes the trace below, which adds
  // the name of the grid or table to the errors.
  SourceResult<CellGrid> out = [&]() -> SourceResult<CellGrid> {
    // Without column sizings there is one column, which also keeps the count from being zero.
    size_t c = r.columns.empty() ? 1 : r.columns.size();
    if (c > kMaxGridCells) return fail_at(r.span, cell_limit_message());
    bool has_gutter = !r.column_gutter.empty() || !r.row_gutter.empty();
    return Placement<F>(r, c, has_gutter).run(e.children);
  }();
  if (!out)
    trace(
        engine.world, out.error(), [] { return diag::Tracepoint::call(std::string(F::kName)); },
        r.span);
  return out;
}

}  // namespace

SourceResult<CellGrid> grid_to_cellgrid(const Content& grid, Engine& engine,
                                        const StyleChain& styles) {
  // Counts direct children only, not those inside headers, and counts them before resolving, so
  // failed and repeated runs add to the total as well.
  g_resolved.fetch_add(grid.payload<GridElem>().children.size(), std::memory_order_relaxed);
  return resolve_family<GridFamily>(grid, engine, styles);
}

SourceResult<CellGrid> table_to_cellgrid(const Content& table, Engine& engine,
                                         const StyleChain& styles) {
  g_resolved.fetch_add(table.payload<model::TableElem>().children.size(), std::memory_order_relaxed);
  return resolve_family<TableFamily>(table, engine, styles);
}

size_t grid_children_resolved() { return g_resolved.load(std::memory_order_relaxed); }

}  // namespace lanyx_library::layout::grid
