// Matrices, vectors and case distinctions into table items: every cell
// resolved one size down and cramped, split at its alignment points, the
// columns padded to equal segment counts, and the delimiters around it.
#include <fmt/format.h>

#include "constructs.hpp"
#include "lanyx_library/layout/resolve.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/ir/process.hpp"
#include "lanyx_library/math/matrix.hpp"
#include "lanyx_library/math/style.hpp"
#include "lanyx_library/text/settings.hpp"

namespace lanyx_library::math::ir::resolve {

namespace {

// Turns matrices, vectors and case distinctions into a boxed table item with delimiters around it.
// The three entry points check their cell count first, resolve their gaps, and hand resolve_cells
// a grid of pointers to the element's own contents; the finished table then goes to
// resolve_delimiters. The resolver's item list is shared state: a cell is appended to it and
// drained again before the next one is resolved. Errors travel back through the result, while a
// line break inside a cell only raises a warning.
diag::Diagnostics error_at(Span span, std::string message) {
  return {diag::SourceDiagnostic::error(span, std::move(message))};
}

// The label becomes part of the call so that a failure can be told apart from that of other
// lengths; the span is the whole element's, not the gap's own.
SourceResult<Rel<Abs>> resolve_gap(const MathRel& gap, const StyleChain& styles, Span span) {
  return resolve_finite(gap.v, styles, span, "the gap");
}

// The lines of an augmentation must lie within the matrix: an offset counts
// from the near edge, a negative one from the far edge.
bool offset_fits(int64_t offset, size_t count) {
  // The signed copy keeps a negative offset from being converted to a huge unsigned number in the
  // comparison. With 3 rows, -3 to 3 fit, both outer edges included, and 4 or -4 do not; with 0
  // rows only 0 fits.
  auto n = int64_t(count);
  return offset <= n && offset >= -n;
}

// The rows hold borrowed pointers, so the contents must stay alive for the whole call. The column
// count comes from the first row; in a longer row the extra cells are resolved but neither
// measured nor padded.
SourceResult<MathItem> resolve_cells(MathResolver& r, const StyleChain& styles,
                                     const std::vector<std::vector<const Content*>>& rows, Span span,
                                     layout::FixedAlignment align, Alternation alternation,
                                     std::optional<Augment<Abs>> augment, layout::Axes<Rel<Abs>> gap,
                                     const char* name) {
  // Cells take the numerator style of the surrounding text plus the cramped flag. The result is
  // stored in the resolver, and the reference it hands back serves every cell as well as the
  // padding groups below.
  foundations::Styles cell_list = style_for_numerator(styles);
  EquationElem::set_cramped(cell_list, true);
  const StyleChain& cell_styles = r.store_styles(std::move(cell_list), styles);
  size_t columns = rows.empty() ? 0 : rows.front().size();

  std::vector<std::vector<multiline::AlignedRow>> cells;
  cells.reserve(rows.size());
  std::vector<size_t> widths(columns, 0);
  for (const auto& row : rows) {
    std::vector<multiline::AlignedRow> out;
    out.reserve(row.size());
    for (const Content* cell : row) {
      // Remembers where the shared list ends, so that only what this cell appends is drained.
      // Without the mark, items resolved before the table would be swept into its first cell.
      size_t mark = r.items().size();
      CV_TRY_VOID(r.resolve_into_self(*cell, cell_styles));
      process::Preprocessed run = process::preprocess(r.drain_from(mark), true);
      if (run.saw_linebreak) {
        r.engine().warn(diag::SourceDiagnostic::warning(cell->span(), std::string("linebreaks are ignored in ") + name)
                            .with_hint("use commas instead to separate each line"));
      }
      out.push_back(multiline::split_at_align(std::move(run.items), cell_styles));
      // A width is a number of segments, not a length: cells of 1, 3 and 2 segments make their
      // column 3 wide.
      size_t c = out.size() - 1;
      if (c < widths.size()) widths[c] = std::max(widths[c], out.back().segments.size());
    }
    cells.push_back(std::move(out));
  }
  // Padding every cell to its column's segment count must stay within what
  // a matrix may hold; counted before anything is allocated for it.
  size_t padded = 0;
  // Each column counts at its full width in every row: widths 1 and 3 over 4 rows make 4 + 12 =
  // 16. A matrix can therefore pass check_count and still be refused here, because of its
  // alignment points.
  for (size_t w : widths) padded += w * rows.size();
  if (padded > kMaxMatrixCells) {
    return diag::fail(
        error_at(span, fmt::format("a matrix can hold at most {} cells and alignment segments, this one needs {}",
                                   kMaxMatrixCells, padded)));
  }
  for (auto& row : cells) {
    // Short cells are filled at the end, so a cell with 1 segment in a column of 3 gains 2 empty
    // groups. The second bound skips cells that have no entry in widths.
    for (size_t c = 0; c < row.size() && c < widths.size(); ++c) {
      while (row[c].segments.size() < widths[c]) row[c].segments.push_back(make_group({}, cell_styles));
    }
  }
  // The table takes the outer styles; the smaller, cramped ones apply to its cells alone.
  return make_boxed(TableItem{std::move(augment), std::move(cells), gap, align, alternation}, styles, kUnsetClass,
                    span);
}

// Exactly the limit is still allowed. Callers run this before resolving anything, so an oversized
// element costs no layout work.
SourceResult<void> check_count(size_t count, Span span, const char* what) {
  if (count > kMaxMatrixCells) {
    return diag::fail(
        error_at(span, fmt::format("a {} can hold at most {} cells, this one has {}", what, kMaxMatrixCells, count)));
  }
  return {};
}

// Each child becomes a row of one cell. The pointers lead into the given vector, which must
// outlive the result; an empty vector gives no rows and hence no columns.
std::vector<std::vector<const Content*>> one_column(const std::vector<Content>& children) {
  std::vector<std::vector<const Content*>> rows;
  rows.reserve(children.size());
  for (const Content& c : children) rows.push_back({&c});
  return rows;
}

}  // namespace

SourceResult<void> resolve_mat(const MatElem& elem, Span span, MathResolver& r, const StyleChain& styles) {
  size_t nrows = elem.rows.size();
  size_t ncols = nrows == 0 ? 0 : elem.rows.front().size();
  // Adds up the real row lengths instead of multiplying rows by columns, so uneven rows are
  // counted as they are.
  size_t total = 0;
  for (const auto& row : elem.rows) total += row.size();
  CV_TRY_VOID(check_count(total, span, "matrix"));
  std::vector<std::vector<const Content*>> rows;
  rows.reserve(nrows);
  for (const auto& row : elem.rows) {
    std::vector<const Content*> refs;
    refs.reserve(row.size());
    for (const Content& c : row) refs.push_back(&c);
    rows.push_back(std::move(refs));
  }

  std::optional<Augment<Abs>> augment;
  if (auto a = elem.get_augment(styles).v) {
    Augment<Abs> resolved;
    resolved.hline = a->hline;
    resolved.vline = a->vline;
    // A custom stroke has its lengths made absolute at the current text size. An automatic one
    // stays automatic, leaving that choice to a later step.
    if (a->stroke.is_custom()) {
      resolved.stroke = foundations::Smart<visualize::Stroke<Abs>>::custom(
          visualize::resolve(a->stroke.custom_value(), text::resolved_size(styles)));
    }
    // Horizontal lines are held against the rows, vertical ones against the columns. In a matrix
    // of 2 rows and 3 columns, offset 3 is fine for a vertical line and an error for a horizontal
    // one.
    for (int64_t o : a->hline.items()) {
      if (!offset_fits(o, nrows)) {
        return diag::fail(error_at(
            span, fmt::format("cannot draw a horizontal line at offset {} in a matrix with {} rows", o, nrows)));
      }
    }
    for (int64_t o : a->vline.items()) {
      if (!offset_fits(o, ncols)) {
        return diag::fail(error_at(
            span, fmt::format("cannot draw a vertical line at offset {} in a matrix with {} columns", o, ncols)));
      }
    }
    augment = std::move(resolved);
  }
  layout::FixedAlignment align = layout::resolve(elem.get_align(styles), styles);
  CV_TRY(Rel<Abs> gx, resolve_gap(elem.get_column_gap(styles), styles, span));
  CV_TRY(Rel<Abs> gy, resolve_gap(elem.get_row_gap(styles), styles, span));
  CV_TRY(MathItem table,
         resolve_cells(r, styles, rows, span, align, Alternation::Right, std::move(augment), {gx, gy}, "cells"));
  DelimiterPair delim = elem.get_delim(styles);
  return resolve_delimiters(r, styles, std::move(table), delim.open.c, delim.close.c, span);
}

SourceResult<void> resolve_vec(const VecElem& elem, Span span, MathResolver& r, const StyleChain& styles) {
  CV_TRY_VOID(check_count(elem.children.size(), span, "vector"));
  layout::FixedAlignment align = layout::resolve(elem.get_align(styles), styles);
  CV_TRY(Rel<Abs> gy, resolve_gap(elem.get_gap(styles), styles, span));
  // A single column has no neighbour, so its column gap is zero and only the row gap comes from
  // the element.
  CV_TRY(MathItem table, resolve_cells(r, styles, one_column(elem.children), span, align, Alternation::Right,
                                       std::nullopt, {Rel<Abs>::zero(), gy}, "elements"));
  DelimiterPair delim = elem.get_delim(styles);
  return resolve_delimiters(r, styles, std::move(table), delim.open.c, delim.close.c, span);
}

SourceResult<void> resolve_cases(const CasesElem& elem, Span span, MathResolver& r, const StyleChain& styles) {
  CV_TRY_VOID(check_count(elem.children.size(), span, "case distinction"));
  CV_TRY(Rel<Abs> gy, resolve_gap(elem.get_gap(styles), styles, span));
  CV_TRY(MathItem table, resolve_cells(r, styles, one_column(elem.children), span, layout::FixedAlignment::Start,
                                       Alternation::None, std::nullopt, {Rel<Abs>::zero(), gy}, "branches"));
  DelimiterPair delim = elem.get_delim(styles);
  std::optional<char32_t> open = delim.open.c, close = delim.close.c;
  // One side of the pair is always dropped: the opening one when reversed, otherwise the closing
  // one. The empty optional stands for a side without a delimiter.
  if (elem.get_reverse(styles)) {
    open.reset();
  } else {
    close.reset();
  }
  return resolve_delimiters(r, styles, std::move(table), open, close, span);
}

}  // namespace lanyx_library::math::ir::resolve
