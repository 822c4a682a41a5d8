// Rows of math: aligned rows laid out into cells, their alignment points,
// the rows of a multiline run stacked into one frame, and the fragments of
// an inline equation turned into paragraph items with break opportunities.
#pragma once

#include <utility>
#include <vector>

#include "lanyx_layout/math/context.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/math/ir/multiline.hpp"

namespace lanyx_layout::math::run {

using lanyx_library::layout::Point;

// Row frames at their positions from the run's top-left corner, and the
// run's size.
struct MathRunFrameBuilder {
  std::vector<std::pair<Frame, Point>> frames;
  lanyx_library::layout::Size size;

  // One frame of the rows; with `first_row_baseline` its baseline is the
  // first row's.
  Frame build(bool first_row_baseline) &&;
};

// The running sums of the column widths (none for a single column) and
// their total.
std::pair<std::vector<Abs>, Abs> cumulative_alignment_points(const std::vector<Abs>& widths);
// Each segment of the row laid out into a cell; the space before an
// operator that opens an odd segment goes before the alignment point.
lanyx_library::diag::SourceResult<RowCells> layout_aligned_row(
    const lanyx_library::math::ir::multiline::AlignedRow& row, MathContext& ctx, const StyleChain& styles);
// The rows stacked, their columns lined up at common alignment points.
lanyx_library::diag::SourceResult<MathRunFrameBuilder> layout_multiline(
    const std::vector<lanyx_library::math::ir::multiline::AlignedRow>& rows, MathContext& ctx,
    const StyleChain& styles);
// The fragments of an inline equation as frames, with a break opportunity
// after binary operators and relations.
std::vector<lanyx_library::layout::InlineItem> into_par_items(std::vector<MathFragment> fragments);

}  // namespace lanyx_layout::math::run
