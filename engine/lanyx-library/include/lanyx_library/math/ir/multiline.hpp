// Rows of a multiline run and their alignment segments.
//
// A multiline equation (or a multiline `lr` body, or a table cell) is cut
// into rows at line breaks and every row into segments at its alignment
// points; the segments with the same index in all rows form the columns the
// layout lines up. The functions keep no state between calls.
#pragma once

#include <vector>

namespace lanyx_library::foundations {
class StyleChain;
}

namespace lanyx_library::math::ir {
struct MathItem;
struct RawMathItem;
}  // namespace lanyx_library::math::ir

namespace lanyx_library::math::ir::multiline {

// One row: one item per alignment segment (segment 0 before the first
// alignment point, segment k between the k-th and the next).
struct AlignedRow {
  std::vector<MathItem> segments;
};

// The row of a run without line breaks (a line break is a broken invariant):
// alignment points end segments and are dropped; a binary or relation
// operator that opens an odd segment gets its left space suppressed; a
// segment of one item is that item, any other a group with `styles`.
AlignedRow split_at_align(std::vector<RawMathItem>&& run, const foundations::StyleChain& styles);

}  // namespace lanyx_library::math::ir::multiline
