/*
 * Adds math rules to a frame and turns font constants in em into lengths. The text stroke decides
 * whether push_rule adds a line or a rectangle, and both end up centred on the same height.
 */
#include "rule.hpp"

#include <cmath>

#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_library/visualize/shape.hpp"
#include "lanyx_library/visualize/stroke.hpp"

namespace lanyx_layout::math {

namespace lx = lanyx_library;
namespace vz = lx::visualize;
using lx::layout::Abs;
using lx::layout::Point;
using lx::layout::Size;

Abs scaled(double em, Abs size) {
  double v = em * size.get();
  return Abs::of(std::isfinite(v) ? v : 0.0);
}

void push_rule(lx::layout::Frame& frame, const lx::foundations::StyleChain& styles, Point at, Abs width, Abs thickness,
               lanyx_syntax::Span span) {
  vz::Paint paint = lx::text::TextElem::fill_in(styles);
  vz::Shape shape;
  if (auto stroke = lx::text::TextElem::stroke_in(styles)) {
    Abs size = lx::text::resolved_size(styles);
    shape.geometry.shape = Size(width, thickness);
    shape.fill = paint;
    shape.stroke = vz::unwrap_or(vz::resolve(*stroke, size), vz::FixedStroke{});
    // A rectangle starts at its top left corner, so it moves up by half its thickness: centre 10
    // and thickness 2 put the top at 9.
    at.y = at.y - Abs::of(thickness.get() / 2);
  } else {
    shape.geometry.shape = Point{width, Abs::zero()};
    vz::FixedStroke line;
    line.paint = paint;
    line.thickness = thickness;
    shape.stroke = line;
  }
  frame.push(at, lx::layout::FrameItem(lx::layout::ShapeItem{std::move(shape), span}));
}

}  // namespace lanyx_layout::math
