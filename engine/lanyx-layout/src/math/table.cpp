// Matrices, vectors and cases: cells in columns and rows, their alignment
// points, and the augmentation lines.
#include <algorithm>
#include <cmath>

#include "lanyx_layout/math/context.hpp"
#include "lanyx_layout/math/run.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/style.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/font/math.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_library/visualize/shape.hpp"
#include "lanyx_timing/timing.hpp"
#include "rule.hpp"

namespace lanyx_layout::math::table {

namespace ir = lx::math::ir;
namespace vz = lx::visualize;
using lx::layout::Abs;
using lx::layout::Frame;
using lx::layout::Point;
using lx::layout::Size;

namespace {

// Keeps one NaN from spreading through the running sums and maxima of the table.
Abs nan_zero(Abs a) { return std::isnan(a.get()) ? Abs::zero() : a; }
// The ratio applies to `whole` and the fixed part is added: 50% + 2pt of 20pt is 12pt. If `whole`
// is infinite the product is not finite and only the fixed part counts.
Abs relative(lx::layout::Rel<Abs> r, Abs whole) {
  double v = r.rel.get() * whole.get();
  return nan_zero(Abs::of(std::isfinite(v) ? v : 0.0) + r.abs);
}

struct CellLayout {
  // The cell's content cut at its alignment points, one run of fragments per segment.
  run::RowCells segments;
  Abs ascent, descent;
};

// `to` is relative to `at`: a vertical line passes zero and the height, a horizontal one the width
// and zero.
void push_line(Frame& frame, Point at, Point to, const vz::FixedStroke& stroke, lanyx_syntax::Span span) {
  vz::Shape shape;
  shape.geometry.shape = to;
  shape.stroke = stroke;
  frame.push(at, lx::layout::FrameItem(lx::layout::ShapeItem{std::move(shape), span}));
}

bool contains(const std::vector<size_t>& offsets, size_t v) {
  return std::find(offsets.begin(), offsets.end(), v) != offsets.end();
}

}  // namespace

// Works in two passes. The first lays out each cell and finds the row heights, which depend on all
// columns; the second sets the columns from left to right. The first row fixes the number of
// columns, and cells beyond it in longer rows are not laid out.
LayoutResult layout_table(const ir::TableItem& item, MathContext& ctx, const StyleChain& styles,
                          const MathProperties& props) {
  auto timing = lanyx_timing::scope("math table layout", props.span.raw());
  size_t rows = item.cells.size();
  size_t columns = rows ? item.cells.front().size() : 0;
  // An empty table still pushes a frame, of zero size. The return also guards `rows - 1` below,
  // which would wrap round for zero rows.
  if (rows == 0 || columns == 0) {
    ctx.push(FrameFragment::make(props.size, props.class_, styles, Frame::soft(Size())));
    return std::monostate{};
  }

  // Relative gaps are measured against the context's base size, not the size of the table.
  Abs column_gap = relative(item.gap.x, ctx.base_size.x);
  Abs row_gap = relative(item.gap.y, ctx.base_size.y);
  Abs half_column_gap = Abs::of(column_gap.get() * 0.5), half_row_gap = Abs::of(row_gap.get() * 0.5);

  vz::FixedStroke fallback;
  fallback.paint = lx::text::TextElem::fill_in(styles);
  fallback.thickness = scaled(0.05, lx::text::resolved_size(styles));
  fallback.cap = vz::LineCap::Square;
  vz::FixedStroke stroke = fallback;
  // An offset counts the rows or columns that come before the line: 0 is the leading edge, and the
  // full count the trailing edge. With three columns, -1 becomes 2, the line before the last
  // column.
  std::vector<size_t> hline, vline;
  if (item.augment) {
    if (item.augment->stroke.is_custom()) stroke = vz::unwrap_or(item.augment->stroke.custom_value(), fallback);
    // Negative offsets count from the end.
    for (int64_t o : item.augment->hline.items()) hline.push_back(size_t(o < 0 ? o + int64_t(rows) : o));
    for (int64_t o : item.augment->vline.items()) vline.push_back(size_t(o < 0 ? o + int64_t(columns) : o));
  }

  // Every row is at least as tall as a parenthesis in the cells' style, so
  // that tables of short letters line up with each other.
  lx::foundations::Styles cell_styles = lx::math::style_for_numerator(styles);
  lx::math::EquationElem::set_cramped(cell_styles, true);
  // These stay zero if the font has no parenthesis, and then the cells alone decide the heights.
  Abs strut_ascent, strut_descent;
  if (auto strut =
          GlyphFragment::synthetic(ctx.engine, styles.chain(cell_styles), U'(', lanyx_syntax::Span::detached())) {
    strut_ascent = strut->ascent();
    strut_descent = nan_zero(strut->height() - strut_ascent);
  }

  // Grouped by column because widths are settled there. Cells arrive in row order, so with rows of
  // equal length the index within a column is the row number.
  std::vector<std::vector<CellLayout>> by_column(columns);
  // Ascent and descent are kept apart for each row, since its cells share a baseline: one cell may
  // set the ascent and another the descent.
  std::vector<std::pair<Abs, Abs>> heights(rows);
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < item.cells[r].size() && c < columns; ++c) {
      auto cell = run::layout_aligned_row(item.cells[r][c], ctx, styles);
      if (!cell.ok()) return LayoutResult(std::move(cell).error());
      auto [a, d] = run::measure_row(*cell);
      heights[r].first = std::max(heights[r].first, std::max(a, strut_ascent));
      heights[r].second = std::max(heights[r].second, std::max(d, strut_descent));
      by_column[c].push_back({std::move(*cell), a, d});
    }
  }

  // Height of the first `upto` rows, gaps not included.
  auto rows_height = [&](size_t upto) {
    Abs h;
    for (size_t r = 0; r < upto; ++r) h = nan_zero(h + heights[r].first + heights[r].second);
    return h;
  };
  // Three rows of 10pt with a 2pt gap give 34pt. A line along the top or bottom edge adds one more
  // gap of its own.
  Abs total_height = rows_height(rows) + Abs::of(double(rows - 1) * row_gap.get());
  if (contains(hline, 0)) total_height += row_gap;
  if (contains(hline, rows)) total_height += row_gap;

  // The width is known only after the last column, so it stays zero until set_size near the end.
  Frame frame = Frame::soft(Size(Abs::zero(), total_height));
  Abs x;
  // A line on the left edge gets a whole column gap and sits in its middle; the first column
  // starts after it.
  if (contains(vline, 0)) {
    push_line(frame, Point{half_column_gap, Abs::zero()}, Point{Abs::zero(), total_height}, stroke, props.span);
    x = column_gap;
  }
  for (size_t c = 0; c < columns; ++c) {
    std::vector<CellLayout>& cells = by_column[c];
    size_t segments = 0;
    for (const CellLayout& cell : cells) segments = std::max(segments, cell.segments.size());
    // Each segment is as wide as its widest counterpart in the column, so that alignment points
    // match from row to row.
    std::vector<Abs> widths(segments);
    for (const CellLayout& cell : cells) {
      for (size_t i = 0; i < cell.segments.size(); ++i) {
        Abs w;
        for (const MathFragment& f : cell.segments[i]) w = nan_zero(w + f.width());
        widths[i] = std::max(widths[i], w);
      }
    }
    auto [points, column_total] = run::cumulative_alignment_points(widths);
    Abs y = contains(hline, 0) ? row_gap : Abs::zero();
    Abs column_width;
    std::vector<std::tuple<Frame, Abs, Abs>> placed;
    for (size_t r = 0; r < cells.size(); ++r) {
      if (r > 0) y += row_gap;
      auto [ascent, descent] = heights[r];
      Frame cell = run::row_into_line_frame(std::move(cells[r].segments), points, item.alternation,
                                            std::make_pair(ascent, descent));
      Abs dx;
      // Alignment points, where there are any, already settle the horizontal position. Without
      // them a 20pt cell in a 30pt column moves by 10pt for end alignment and 5pt for centre.
      if (points.empty() && item.align != lx::layout::FixedAlignment::Start) {
        dx = column_total - cell.width();
        if (item.align == lx::layout::FixedAlignment::Center) dx = Abs::of(dx.get() / 2);
      }
      column_width = std::max(column_width, cell.width());
      // Puts the cell's baseline on the row's. It has to be computed before the next line moves
      // the frame away.
      Abs cell_y = y + ascent - cell.ascent();
      placed.emplace_back(std::move(cell), dx, cell_y);
      y += ascent + descent;
    }
    for (auto& [cell, dx, cell_y] : placed) frame.push_frame(Point{x + dx, cell_y}, std::move(cell));
    x += column_width;
    // Offset c + 1 lies after column c, in the middle of the gap that follows.
    if (contains(vline, c + 1))
      push_line(frame, Point{x + half_column_gap, Abs::zero()}, Point{Abs::zero(), total_height}, stroke, props.span);
    x += column_gap;
  }
  // Each column added a gap after itself. The last one is dropped unless a closing line needs it:
  // columns of 10 and 20pt with a 4pt gap give 34pt, or 38pt with that line.
  Abs total_width = contains(vline, columns) ? x : x - column_gap;
  // Row lines span the whole table, so they have to wait for the total width.
  for (size_t o : hline) {
    Abs y = o == 0 ? row_gap : nan_zero(rows_height(o) + Abs::of(double(o - 1) * row_gap.get()) + half_row_gap);
    push_line(frame, Point{Abs::zero(), y}, Point{total_width, Abs::zero()}, stroke, props.span);
  }

  frame.set_size(Size(total_width, total_height));
  Abs axis = scaled(ctx.font().math().axis_height, lx::text::resolved_size(styles));
  // The baseline is measured from the top, so this puts the middle of the table on the math axis.
  // At 40pt high with the axis at 3pt it is 23pt, and the axis falls at 20pt.
  frame.set_baseline(nan_zero(Abs::of(total_height.get() / 2) + axis));
  ctx.push(FrameFragment::make(props.size, props.class_, styles, std::move(frame)));
  return std::monostate{};
}

}  // namespace lanyx_layout::math::table
