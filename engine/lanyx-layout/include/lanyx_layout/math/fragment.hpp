// The laid-out pieces of math: a glyph, a finished frame with math metrics,
// a space or an introspection tag. Constructs combine their children's
// fragments by the metrics read here (width, ascent, descent, italics
// correction, accent attachment, class, size, cut-in kerns) and turn them
// into frames at the end. Fragments are moved, never shared.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "lanyx_layout/math/glyph.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/layout/frame.hpp"

namespace lanyx_layout::math::fragment {

namespace lx = lanyx_library;
using glyph::GlyphFragment;
using lx::layout::Abs;
using lx::layout::Frame;
using lx::math::MathSize;

// A laid-out construct and the metrics its parents read.
struct FrameFragment {
  Frame frame;
  Abs font_size;
  // The ascent and descent scripts attach to (a wrapped base's, for accents).
  Abs base_ascent, base_descent;
  Abs italics_correction;
  std::pair<Abs, Abs> accent_attach;  // top, bottom
  // Behaves like a run of ordinary text.
  bool text_like = false;
  MathSize math_size = MathSize::Text;
  uint8_t class_ = 0;

  // Wraps `frame` (with the styles' link and hiding applied); an unset class
  // becomes normal.
  static FrameFragment make(MathSize size, uint8_t class_, const lx::foundations::StyleChain& styles, Frame frame);
};

// The corners of a glyph's cut-in kerns.
enum class Corner : uint8_t { TopLeft, TopRight, BottomRight, BottomLeft };

struct MathFragment {
  // Glyph, frame, horizontal space of a width, tag: in this order.
  std::variant<GlyphFragment, FrameFragment, Abs, lx::introspection::Tag> v;

  MathFragment(GlyphFragment g) : v(std::move(g)) {}           // NOLINT: a fragment is one of these
  MathFragment(FrameFragment f) : v(std::move(f)) {}           // NOLINT
  MathFragment(Abs space) : v(space) {}                        // NOLINT
  MathFragment(lx::introspection::Tag t) : v(std::move(t)) {}  // NOLINT

  const GlyphFragment* glyph() const { return std::get_if<GlyphFragment>(&v); }
  GlyphFragment* glyph() { return std::get_if<GlyphFragment>(&v); }
  const FrameFragment* frame() const { return std::get_if<FrameFragment>(&v); }
  FrameFragment* frame() { return std::get_if<FrameFragment>(&v); }
  bool is_space() const { return v.index() == 2; }
  bool is_tag() const { return v.index() == 3; }

  Abs width() const;
  Abs ascent() const;
  Abs descent() const;
  Abs height() const { return ascent() + descent(); }

  Frame into_frame() &&;
  // The font's cut-in kern at a corner, `height` above the baseline; zero
  // for everything but a glyph.
  Abs kern_at_height(Corner corner, Abs height) const;
};

}  // namespace lanyx_layout::math::fragment

namespace lanyx_layout::math::run {

using fragment::MathFragment;
using lanyx_library::layout::Abs;
using lanyx_library::layout::Frame;
using lanyx_library::math::ir::Alternation;

// One row of alignment cells, each a run of fragments.
using RowCells = std::vector<std::vector<MathFragment>>;

// The row's largest ascent and descent, tags left out; (0, 0) when empty.
std::pair<Abs, Abs> measure_row(const RowCells& cells);
// The cells placed one after another on a common baseline, each against
// its alignment point as `alternation` says.
Frame row_into_line_frame(RowCells cells, const std::vector<Abs>& points, Alternation alternation,
                          std::optional<std::pair<Abs, Abs>> size = std::nullopt);

}  // namespace lanyx_layout::math::run
