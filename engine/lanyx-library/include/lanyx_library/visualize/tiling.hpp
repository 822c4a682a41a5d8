// Tilings: a paint made of laid-out content repeated in a grid of cells.
//
// A tiling value (`foundations::Tiling`) is one shared, immutable
// `TilingRecord`: the body laid out once into a frame when `tiling` is
// called, the cell size, the spacing between cells, the offset of the whole
// grid (stored resolved to absolute lengths) and what the grid is anchored
// at. Equality and hashing use the frame's cached 128-bit hash, never its
// items. Records are never changed once made; any thread may read them.
#pragma once

#include "lanyx_library/foundations/value.hpp"
#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/visualize/gradient.hpp"

namespace lanyx_library {
class Engine;
}

namespace lanyx_library::visualize {

struct TilingFields {
  layout::Frame frame;
  layout::Size size;     // always the frame's size
  layout::Size spacing;  // between neighbouring cells
  Axes<layout::Abs> offset;
  Placement relative;
};

class TilingRecord final : public foundations::Opaque {
 public:
  explicit TilingRecord(TilingFields f) : fields(std::move(f)) {}
  const TilingFields fields;

  std::string repr() const override;
  std::string debug() const override { return debug_form(false); }
  std::string debug_form(bool pretty) const;
  bool equals(const Opaque& other) const override;
  void hash(lanyx_utils::hash::DynSink& h) const override;
};

const TilingFields& fields_of(const foundations::Tiling& t);
foundations::Tiling make_tiling(TilingFields f);
foundations::Tiling with_relative(const foundations::Tiling& t, RelativeTo relative);

// The checks of `tiling` and the layout of its body, once, under the
// library's default styles alone; each failure is one error at the span of
// the offending argument (or of the call).
diag::SourceResult<foundations::Tiling> construct_tiling(
    Engine& engine, lanyx_syntax::Span span,
    lanyx_syntax::Spanned<Smart<Axes<layout::Length>>> size,
    lanyx_syntax::Spanned<Axes<layout::Length>> spacing,
    lanyx_syntax::Spanned<Axes<foundations::Rel>> offset, Placement relative,
    foundations::Content body);

// The constructor of the tiling type (named by the type registry).
const foundations::NativeFuncData* tiling_constructor();

}  // namespace lanyx_library::visualize
