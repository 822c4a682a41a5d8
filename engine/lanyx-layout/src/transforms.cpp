// Transform layout.
#include "lanyx_layout/transforms.hpp"

#include <cmath>
#include <optional>

#include "common.hpp"
#include "lanyx_library/layout/transform_elems.hpp"
#include "lanyx_timing/timing.hpp"

namespace lanyx_layout::transforms {

using flow::Locator;
using lay::Transform;

namespace {

// Turns NaN and infinity alike into zero. A ratio of an unbounded extent gives one or the other: 0
// times infinity is NaN, and 0.5 times infinity is infinity.
double finite_or_zero_transform(double v) { return std::isfinite(v) ? v : 0.0; }

// The distance from the start edge to an alignment point: 0, 100 or 200 for start, center and end
// of an extent of 200.
Abs at(FixedAlignment a, Abs extent) {
  switch (a) {
    case FixedAlignment::Start:
      return Abs::zero();
    case FixedAlignment::Center:
      return Abs::of(extent.get() / 2);
    case FixedAlignment::End:
      return extent;
  }
  return Abs::zero();
}

// The transform about the origin point of a frame of `size`.
Transform about_origin(const Transform& t, Axes<FixedAlignment> origin, Size size) {
  // Reads from right to left: the origin point is moved to zero, `t` is applied there, and the
  // point is moved back. Swapping the two translations would turn the contents about some other
  // point.
  Abs x = at(origin.x, size.x), y = at(origin.y, size.y);
  return Transform::translate(x, y).pre_concat(t).pre_concat(Transform::translate(-x, -y));
}

// Rotate, scale and skew: without reflow the body keeps its own frame and
// only its contents turn; with reflow the frame becomes the contents'
// bounding box.
diag::SourceResult<Frame> measure_and_layout(Engine& engine, Locator& locator,
                                             const StyleChain& styles, Region region,
                                             Size reflow_size, const Content& body,
                                             const Transform& transform,
                                             Axes<FixedAlignment> origin, bool reflow,
                                             bool keep_baseline) {
  if (!reflow) {
    // `reflow_size` plays no part here: the body is laid out in the real region, and the origin is
    // taken from the frame that results, not from the region.
    auto frame = flow::layout_frame(engine, body, locator, styles, region);
    if (!frame) return frame;
    frame->transform(about_origin(transform, origin, frame->size()));
    return frame;
  }

  // The first pass only finds the size the body takes when nothing makes it expand. The second
  // lays it out in exactly that size with expansion on, so what is relative to the region inside
  // the body refers to the body's own extent.
  auto measured = flow::layout_frame(engine, body, locator, styles,
                                     Region{reflow_size, Axes<bool>{false, false}});
  if (!measured) return measured;
  auto frame = flow::layout_frame(engine, body, locator, styles,
                                  Region{measured->size(), Axes<bool>{true, true}});
  if (!frame) return frame;
  Transform t = about_origin(transform, origin, frame->size());
  std::optional<Abs> baseline;
  // A turned or skewed baseline need not be level, so the one point halfway along it stands for
  // the whole. Its height is in the transformed space and still lacks the shift by `offset`.
  if (keep_baseline && frame->has_baseline())
    baseline = lay::transform(Point{Abs::of(frame->width().get() / 2), frame->baseline()}, t).y;
  // Needs the frame's size from before `set_size`, as the box is that of the untransformed frame's
  // corners.
  auto [offset, size] = compute_bounding_box(t, frame->size());
  frame->transform(t);
  if (!offset.x.is_zero() || !offset.y.is_zero()) frame->translate(offset);
  frame->set_size(size);
  // The baseline gets the same shift as the contents. Without one to keep, it is cleared, since
  // the old height means nothing in the new box.
  if (baseline)
    frame->set_baseline(*baseline + offset.y);
  else
    frame->clear_baseline();
  return frame;
}

// The bounding box of the region under a transform, or unbounded when the
// region is.
Size reflow_size_of(const Transform& t, Size region) {
  // One unbounded axis makes both unbounded, because a rotation or skew mixes the axes and
  // infinite corners could cancel into NaN.
  if (!region.x.is_finite() || !region.y.is_finite()) return Size(Abs::inf(), Abs::inf());
  return compute_bounding_box(t, region).second;
}

}  // namespace

// Returns the shift that brings the transformed corners' box to the zero point, and the box's
// size. For a size of 100 by 50 and a transform taking (x, y) to (-y, x), x runs from -50 to 0 and
// y from 0 to 100: the shift is (50, 0) and the size 50 by 100.
std::pair<Point, Size> compute_bounding_box(const Transform& t, Size size) {
  Point corners[] = {Point{}, Point{size.x, Abs::zero()}, Point{Abs::zero(), size.y},
                     Point{size.x, size.y}};
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (const Point& c : corners) {
    Point p = lay::transform(c, t);
    // `fmin` and `fmax` return the other operand when one is NaN, so a NaN coordinate drops out
    // instead of spreading to the box.
    min_x = std::fmin(min_x, p.x.get());
    min_y = std::fmin(min_y, p.y.get());
    max_x = std::fmax(max_x, p.x.get());
    max_y = std::fmax(max_y, p.y.get());
  }
  auto nan0 = [](double v) { return std::isnan(v) ? 0.0 : v; };
  Point offset{Abs::of(nan0(-min_x)), Abs::of(nan0(-min_y))};
  Size box(Abs::of(nan0(std::abs(max_x - min_x))), Abs::of(nan0(std::abs(max_y - min_y))));
  return {offset, box};
}

diag::SourceResult<Frame> layout_move(const Content& content, Engine& engine, Locator& locator,
                                      const StyleChain& styles, Region region) {
  auto timing = lanyx_timing::scope("layout_move", content.span().raw());
  const auto& elem = content.payload<lay::MoveElem>();
  auto frame = flow::layout_frame(engine, elem.body, locator, styles, region);
  if (!frame) return frame;
  // The ratio is taken of the region's extent, not the body's: 50% plus 10 in a region 200 wide
  // moves by 110. In an unbounded region only the absolute part counts.
  auto along = [&](const fnd::Rel& rel, Abs base) {
    Rel<Abs> r = resolve(rel, styles);
    return Abs::of(finite_or_zero_transform(r.rel.get() * base.get())) + r.abs;
  };
  Point delta{along(elem.get_dx(styles), region.size.x), along(elem.get_dy(styles), region.size.y)};
  if (delta.x.is_zero() && delta.y.is_zero()) return frame;
  // The frame and its baseline stay; only the contents move.
  std::optional<Abs> baseline = frame->baseline_opt();
  // The baseline is read before this call and put back after it, so the result doesn't depend on
  // what the translation does to it.
  frame->translate(delta);
  if (baseline)
    frame->set_baseline(*baseline);
  else
    frame->clear_baseline();
  return frame;
}

diag::SourceResult<Frame> layout_rotate(const Content& content, Engine& engine, Locator& locator,
                                        const StyleChain& styles, Region region) {
  auto timing = lanyx_timing::scope("layout_rotate", content.span().raw());
  const auto& elem = content.payload<lay::RotateElem>();
  Transform t = Transform::rotate(elem.get_angle(styles));
  Axes<FixedAlignment> origin = lay::resolve(elem.get_origin(styles), text_dir(styles));
  return measure_and_layout(engine, locator, styles, region, reflow_size_of(t, region.size),
                            elem.body, t, origin, elem.get_reflow(styles), false);
}

diag::SourceResult<Frame> layout_skew(const Content& content, Engine& engine, Locator& locator,
                                      const StyleChain& styles, Region region) {
  auto timing = lanyx_timing::scope("layout_skew", content.span().raw());
  const auto& elem = content.payload<lay::SkewElem>();
  Transform t = Transform::skew(elem.get_ax(styles), elem.get_ay(styles));
  Axes<FixedAlignment> origin = lay::resolve(elem.get_origin(styles), text_dir(styles));
  return measure_and_layout(engine, locator, styles, region, reflow_size_of(t, region.size),
                            elem.body, t, origin, elem.get_reflow(styles), true);
}

diag::SourceResult<Frame> layout_scale(const Content& content, Engine& engine, Locator& locator,
                                       const StyleChain& styles, Region region) {
  auto timing = lanyx_timing::scope("layout_scale", content.span().raw());
  const auto& elem = content.payload<lay::ScaleElem>();

  // A length is the size the body is scaled to: its ratio to the body's
  // natural extent, measured once and only when needed.
  std::optional<Size> natural;
  // Gives no value for auto, a ratio as it stands, and for a length the quotient: a length of 50
  // over a natural extent of 200 is 0.25.
  auto factor = [&](const fnd::Smart<lay::ScaleAmount>& amount,
                    bool vertical) -> diag::SourceResult<std::optional<double>> {
    if (amount.is_auto()) return std::optional<double>();
    const lay::ScaleAmount& a = amount.custom_value();
    if (const Ratio* r = a.as_ratio()) return std::optional<double>(r->get());
    if (!natural) {
      // Expansion is off, as the quotient needs the body's own extent and not the region's. The
      // result serves both axes.
      auto measured = flow::layout_frame(engine, elem.body, locator, styles,
                                         Region{region.size, Axes<bool>{false, false}});
      if (!measured) return diag::fail(std::move(measured.error()));
      natural = measured->size();
    }
    Abs target = resolve(*a.as_length(), styles);
    Abs extent = vertical ? natural->y : natural->x;
    return std::optional<double>(target.get() / extent.get());
  };
  auto x = factor(elem.get_x(styles), false);
  if (!x) return diag::fail(std::move(x.error()));
  auto y = factor(elem.get_y(styles), true);
  if (!y) return diag::fail(std::move(y.error()));
  if (!*x && !*y) {
    return diag::fail(diag::Diagnostics{
        diag::SourceDiagnostic::error(content.span(), "x and y cannot both be auto")});
  }
  // An auto axis takes the other's factor, which keeps the proportions: auto and 2 give 2 and 2.
  // The fallback of 1 is never used, since two autos have returned above.
  double sx = x->value_or(y->value_or(1)), sy = y->value_or(sx);

  Transform t = Transform::scale(Ratio::of(sx), Ratio::of(sy));
  // The inverse of the scaling: at a factor of 0.5, a region of 200 offers the body 400, which
  // shrinks back to 200. The sign is dropped for mirrored bodies, and a factor of zero gives no
  // room. The unbounded case must come first, or it would end up as zero.
  auto axis = [](Abs extent, double f) {
    if (!extent.is_finite()) return Abs::inf();
    return Abs::of(finite_or_zero_transform(std::abs(extent.get() / f)));
  };
  Size reflow_size(axis(region.size.x, sx), axis(region.size.y, sy));
  Axes<FixedAlignment> origin = lay::resolve(elem.get_origin(styles), text_dir(styles));
  // With reflow, a body flipped vertically by a negative `sy` loses its baseline.
  return measure_and_layout(engine, locator, styles, region, reflow_size, elem.body, t, origin,
                            elem.get_reflow(styles), sy >= 0);
}

}  // namespace lanyx_layout::transforms
