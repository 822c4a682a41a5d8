// Fragments: metrics, frames, cut-in kerns, and rows of fragments.
#include "lanyx_layout/math/fragment.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/font/face.hpp"
#include "lanyx_library/text/font/math.hpp"
#include "lanyx_library/text/settings.hpp"

namespace lanyx_layout::math::fragment {

namespace tx = lx::text;
using lx::layout::Point;
using lx::layout::Size;

// Wraps a finished frame as a fragment. Both accent attachment points are set to the middle of the
// width, and an unset class is stored as 0.
FrameFragment FrameFragment::make(MathSize size, uint8_t class_, const lx::foundations::StyleChain& styles,
                                  Frame frame) {
  Abs ascent = frame.baseline();
  Abs descent = frame.height() - ascent;
  // Ascent and descent are taken before the modifiers are applied and the width after, so moving
  // this call would change which size the fragment records.
  modifiers::modify_frame(frame, modifiers::FrameModifiers::get_in(styles), std::nullopt);
  Abs width = frame.width();
  return FrameFragment{std::move(frame),
                       tx::resolved_size(styles),
                       ascent,
                       descent,
                       Abs::zero(),
                       {Abs::of(width.get() / 2), Abs::of(width.get() / 2)},
                       false,
                       size,
                       class_ == lx::math::ir::kUnsetClass ? uint8_t(0) : class_};
}

// The variant's index decides here and in the methods below: 0 is a glyph, 1 a frame, 2 a bare
// width, and the rest a tag without extent. Reordering the alternatives means changing each of
// these switches.
Abs MathFragment::width() const {
  switch (v.index()) {
    case 0:
      return std::get<0>(v).width();
    case 1:
      return std::get<1>(v).frame.width();
    case 2:
      return std::get<2>(v);
    default:
      return Abs::zero();
  }
}

Abs MathFragment::ascent() const {
  switch (v.index()) {
    case 0:
      return std::get<0>(v).ascent();
    case 1:
      return std::get<1>(v).frame.baseline();
    default:
      return Abs::zero();
  }
}

Abs MathFragment::descent() const {
  switch (v.index()) {
    case 0:
      return std::get<0>(v).descent();
    case 1:
      return std::get<1>(v).frame.descent();
    default:
      return Abs::zero();
  }
}

// Consumes the fragment: the glyph's text item, the frame or the tag is moved out, so metrics have
// to be read beforehand.
Frame MathFragment::into_frame() && {
  switch (v.index()) {
    case 0: {
      GlyphFragment& g = std::get<0>(v);
      Frame frame = Frame::soft(g.size);
      // A glyph without a baseline is taken to stand wholly above it, with the baseline at the
      // bottom of the box.
      Abs baseline = g.baseline.value_or(g.size.y);
      frame.set_baseline(baseline);
      // `shift` and `offset` move only the drawing; the frame's own baseline, by which neighbours
      // align, stays put.
      frame.push(Point{Abs::zero(), baseline + g.shift + g.offset}, lx::layout::FrameItem(std::move(g.item)));
      modifiers::modify_frame(frame, g.modifiers, std::nullopt);
      return frame;
    }
    case 1:
      return std::move(std::get<1>(v).frame);
    case 2:
      return Frame::soft(Size(std::get<2>(v), Abs::zero()));
    default: {
      Frame frame = Frame::soft(Size());
      frame.push(Point::zero(), lx::layout::FrameItem(std::move(std::get<3>(v))));
      return frame;
    }
  }
}

// Looks up the font's kern for one corner at a given height. Anything that is not a glyph, or that
// lacks glyphs, a MATH table or a kern record, gives zero.
Abs MathFragment::kern_at_height(Corner corner, Abs height) const {
  const GlyphFragment* g = glyph();
  if (!g) return Abs::zero();
  const tx::TextItem& item = g->item;
  const tx::GlyphList& glyphs = item.glyphs;
  if (glyphs.empty()) return Abs::zero();
  // A list counts as vertical only if all its glyphs have a vertical advance, as the pieces of a
  // vertical assembly do.
  bool vertical = true;
  for (const tx::Glyph& glyph : glyphs) vertical = vertical && !glyph.y_advance.is_zero();
  bool top = corner == Corner::TopLeft || corner == Corner::TopRight;
  bool right = corner == Corner::TopRight || corner == Corner::BottomRight;
  // Picks the piece that forms the corner. Vertical pieces run from bottom to top, so the last one
  // has the top corners; in a horizontal run the last one has the right corners.
  uint16_t id = (vertical ? top : right) ? glyphs.back().id : glyphs.front().id;

  double at = height.get() / item.size().get();
  // A text size of zero would make the ratio infinite or undefined; it is then looked up as height
  // 0.
  if (!std::isfinite(at)) at = 0.0;
  auto table = tx::MathTable::of(item.font.font().ttf());
  if (!table) return Abs::zero();
  // The records list the corners top right, top left, bottom right, bottom left.
  static constexpr tx::MathCorner kRecordCorner[] = {tx::MathCorner::TopLeft, tx::MathCorner::TopRight,
                                                     tx::MathCorner::BottomRight, tx::MathCorner::BottomLeft};
  // `corner` indexes the table above directly, so the two orders must be kept in step.
  auto kern = table->kern(id, kRecordCorner[size_t(corner)]);
  if (!kern) return Abs::zero();
  // Stays at the number of heights if none reaches `at`, which selects the kern beyond the last
  // height. With heights 0.2 and 0.5, a height of 0.3 takes kern 1 and 0.7 takes kern 2.
  size_t index = kern->heights.size();
  for (size_t i = 0; i < kern->heights.size(); ++i) {
    if (item.font.to_em(kern->heights[i]) >= at) {
      index = i;
      break;
    }
  }
  if (index >= kern->kerns.size()) return Abs::zero();
  double value = item.font.to_em(kern->kerns[index]) * item.size().get();
  return Abs::of(std::isfinite(value) ? value : 0.0);
}

}  // namespace lanyx_layout::math::fragment

namespace lanyx_layout::math::run {

using lanyx_library::layout::Point;
using lanyx_library::layout::Size;

// The first fragment sets both values instead of being compared with zero, so negative ones
// survive: descents of -2 and -1 give -1. Tags are skipped; an empty row measures zero.
std::pair<Abs, Abs> measure_row(const RowCells& cells) {
  bool any = false;
  Abs ascent, descent;
  for (const auto& cell : cells) {
    for (const MathFragment& f : cell) {
      if (f.is_tag()) continue;
      Abs a = f.ascent(), d = f.descent();
      if (!any || a > ascent) ascent = a;
      if (!any || d > descent) descent = d;
      any = true;
    }
  }
  return {ascent, descent};
}

// Places the cells on a shared baseline and at the alignment points. A caller can pass `size` to
// impose an ascent and descent other than the row's own.
Frame row_into_line_frame(RowCells cells, const std::vector<Abs>& points, Alternation alternation,
                          std::optional<std::pair<Abs, Abs>> size) {
  auto [ascent, descent] = size ? *size : measure_row(cells);
  Abs height = ascent + descent;
  if (!height.is_finite()) {
    std::fputs("assertion failed: size.is_finite()\n", stderr);
    std::abort();
  }
  Frame frame = Frame::soft(Size(Abs::zero(), height));
  frame.set_baseline(ascent);
  Abs x, previous;
  size_t next_point = 0;
  for (auto& cell : cells) {
    Abs w;
    for (const MathFragment& f : cell) w += f.width();
    if (next_point < points.size()) {
      Abs q = points[next_point++];
      // Right ends a cell at its point, Left starts it at the previous one, and the two take
      // turns. With points 30 and 70 and widths 20 and 25, the first cell starts at 10 and the
      // second at 30. None starts at the previous point and does not alternate.
      switch (alternation) {
        case Alternation::Right:
          x = q - w;
          alternation = Alternation::Left;
          break;
        case Alternation::Left:
          x = previous;
          alternation = Alternation::Right;
          break;
        case Alternation::None:
          x = previous;
          break;
      }
      previous = q;
    } else {
      // Cells beyond the last point all start at that point, or at zero if there are no points.
      x = previous;
    }
    for (MathFragment& f : cell) {
      Abs width = f.width();
      bool boxed = f.glyph() || f.frame();
      // Glyphs and frames are hung so that their baselines meet the row's; widths and tags have no
      // ascent and sit on the baseline.
      Abs y = boxed ? ascent - f.ascent() : ascent;
      frame.push_frame(Point{x, y}, std::move(f).into_frame());
      x += width;
    }
  }
  // The width is known only now: it is where the last cell ended, not the last alignment point.
  frame.set_size(Size(x, height));
  return frame;
}

}  // namespace lanyx_layout::math::run
