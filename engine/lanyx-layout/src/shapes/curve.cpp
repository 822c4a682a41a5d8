// Curves: the components of a `curve` element turned into a frame curve of
// moves, lines, cubics and closes, measured from the origin to the largest
// coordinates the drawn path reaches.
#include <cmath>

#include "../common.hpp"
#include "lanyx_layout/shapes.hpp"
#include "lanyx_timing/timing.hpp"

namespace lanyx_layout::shapes {

using lanyx_library::diag::SourceDiagnostic;
using lay::Point;
using vis::CurveItem;

namespace {

// A NaN in `b` is skipped, but infinity passes through. Only `b` is checked, so `a` must not be
// NaN; `cubic_max` ensures that by starting from -INFINITY.
double finite_max(double a, double b) { return std::isnan(b) ? a : std::max(a, b); }

bool finite(Point p) { return p.x.is_finite() && p.y.is_finite(); }

double cubic_at(double p0, double p1, double p2, double p3, double t) {
  double u = 1 - t;
  return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// The largest value the cubic reaches on one coordinate: its ends and the
// points inside (0, 1) where its derivative vanishes.
double cubic_max(double p0, double p1, double p2, double p3) {
  double best = finite_max(finite_max(-INFINITY, p0), p3);
  // The derivative is 3(at² + bt + c); the factor 3 does not move its roots and is left out. For
  // 0, 3, 3, 0 this gives a = 0, b = -6, c = 3, so t = 0.5 and the maximum is 2.25, below the
  // control points' 3.
  double a = -p0 + 3 * p1 - 3 * p2 + p3;
  double b = 2 * (p0 - 2 * p1 + p2);
  double c = p1 - p0;
  auto consider = [&](double t) {
    // The ends are already counted, and a NaN `t` fails both comparisons.
    if (t > 0 && t < 1) best = finite_max(best, cubic_at(p0, p1, p2, p3, t));
  };
  // With `a` near zero the quadratic formula would divide by almost nothing, so the derivative is
  // solved as a line; if `b` is zero too, it has no single root to look at.
  if (std::abs(a) < 1e-12) {
    if (b != 0) consider(-c / b);
  } else {
    double disc = b * b - 4 * a * c;
    if (disc >= 0) {
      double root = std::sqrt(disc);
      consider((-b + root) / (2 * a));
      consider((-b - root) / (2 * a));
    }
  }
  return best;
}

Point scaled(Point p, double f) { return Point{p.x * f, p.y * f}; }

// Holds the pen state between components. `last_control` is stored already mirrored through
// `last_point`: it is the handle with which the next segment leaves smoothly. `start_control` is
// likewise the first handle mirrored through `start_point`, for a smooth close to arrive with.
struct CurveBuilder {
  vis::Curve curve;
  Size size;
  Point start_point, start_control, last_point, last_control;
  bool move_pending = true;
  // Whether some drawn segment has only finite points.
  bool finite_segment = false;

  void grow(Point p) { size = Size{lay::max(size.x, p.x), lay::max(size.y, p.y)}; }
  // The move is written only once something is drawn, so of several moves in a row just the last
  // appears, and a curve made of moves alone leaves `curve` empty, which `layout_curve` tests for.
  void emit_pending_move(Point first_control) {
    if (!move_pending) return;
    curve.push_back(CurveItem::move(start_point));
    move_pending = false;
    start_control = first_control;
  }
  void line(Point e) {
    // A line has no handle, so the start point stands in for it.
    emit_pending_move(start_point);
    curve.push_back(CurveItem::line(e));
    if (finite(last_point) && finite(e)) finite_segment = true;
    grow(e);
    last_point = last_control = e;
  }
  void cubic(Point c1, Point c2, Point e) {
    // Mirrors the first handle: start (10, 0) with `c1` (15, 5) gives (5, -5).
    emit_pending_move(scaled(start_point, 2) - c1);
    curve.push_back(CurveItem::cubic(c1, c2, e));
    if (finite(last_point) && finite(c1) && finite(c2) && finite(e)) finite_segment = true;
    // Measures the drawn path, not its control points, and needs the old `last_point`, so this
    // must come before the update below.
    double mx = cubic_max(last_point.x.get(), c1.x.get(), c2.x.get(), e.x.get());
    double my = cubic_max(last_point.y.get(), c1.y.get(), c2.y.get(), e.y.get());
    size = Size{lay::max(size.x, Abs::of(std::isnan(mx) ? 0 : mx)),
                lay::max(size.y, Abs::of(std::isnan(my) ? 0 : my))};
    last_point = e;
    last_control = scaled(e, 2) - c2;
  }
};

}  // namespace

ShapeResult layout_curve(const fnd::Packed<vis::CurveElem>& elem, Engine& engine, Locator&,
                         const fnd::StyleChain& styles, Region region) {
  lanyx_syntax::Span span = elem.content().span();
  auto timing = lanyx_timing::scope("layout_curve", span.raw());
  const vis::CurveElem& e = elem.get();
  // Ratios in x refer to the region's width, those in y to its height. The pen offset of relative
  // components is added by the callers.
  auto point = [&](const vis::RelPoint& p) {
    return Point{lay::relative_to(resolve(p.x, styles), region.size.x),
                 lay::relative_to(resolve(p.y, styles), region.size.y)};
  };

  CurveBuilder b;
  using Kind = vis::CurveComponent::Kind;
  for (const vis::CurveComponent& c : e.components) {
    switch (c.kind) {
      case Kind::Move: {
        const auto& m = c.elem.payload<vis::CurveMove>();
        Point p = point(m.start);
        if (m.get_relative(styles)) p += b.last_point;
        // A move counts towards the size even if nothing is drawn from it.
        b.grow(p);
        b.start_point = b.start_control = b.last_point = b.last_control = p;
        b.move_pending = true;
        break;
      }
      case Kind::Line: {
        const auto& l = c.elem.payload<vis::CurveLine>();
        Point p = point(l.end);
        if (l.get_relative(styles)) p += b.last_point;
        b.line(p);
        break;
      }
      case Kind::Quad: {
        const auto& q = c.elem.payload<vis::CurveQuad>();
        bool rel = q.get_relative(styles);
        Point end = point(q.end);
        if (rel) end += b.last_point;
        Point control;
        if (q.control.is_auto()) {
          // `last_control` is a cubic handle C, and a quadratic control Q gives C = (P + 2Q) / 3,
          // so Q = 1.5C - 0.5P. With P = 10 and C = 14, Q is 16, and `c1` below comes out as 14
          // again.
          control = scaled(b.last_control, 1.5) - scaled(b.last_point, 0.5);
        } else if (const auto& given = q.control.custom_value()) {
          control = point(*given);
          if (rel) control += b.last_point;
        } else {
          control = end;
        }
        // Raises the quadratic to an equal cubic: from 0 with control 3 to end 6, the handles are
        // 2 and 4.
        Point c1 = scaled(b.last_point + scaled(control, 2), 1.0 / 3.0);
        Point c2 = scaled(scaled(control, 2) + end, 1.0 / 3.0);
        b.cubic(c1, c2, end);
        break;
      }
      case Kind::Cubic: {
        const auto& k = c.elem.payload<vis::CurveCubic>();
        bool rel = k.get_relative(styles);
        Point end = point(k.end);
        if (rel) end += b.last_point;
        // Without a start control the handle sits on the pen; auto continues the previous segment
        // smoothly.
        Point c1 = b.last_point;
        if (k.control_start) {
          if (k.control_start->is_auto()) {
            c1 = b.last_control;
          } else {
            c1 = point(k.control_start->custom_value());
            if (rel) c1 += b.last_point;
          }
        }
        Point c2 = end;
        if (k.control_end) {
          c2 = point(*k.control_end);
          // Relative to the pen before this segment, like the other points, not to `end`.
          if (rel) c2 += b.last_point;
        }
        b.cubic(c1, c2, end);
        break;
      }
      case Kind::Close: {
        // Nothing was drawn since the last move or close, so there is no subpath to close.
        if (b.move_pending) break;
        if (c.elem.payload<vis::CurveClose>().get_mode(styles) == vis::CloseMode::Smooth)
          b.cubic(b.last_control, b.start_control, b.start_point);
        b.curve.push_back(CurveItem::close());
        // The pen returns to the start, and a segment that follows without a move opens a new
        // subpath there.
        b.last_point = b.last_control = b.start_point;
        b.move_pending = true;
        break;
      }
    }
  }

  // A path whose points all lie at infinity has nothing to draw and no size
  // a frame could take: it is left empty rather than failing the document.
  bool nothing_finite = b.curve.empty() ? !b.size.is_finite() : !b.finite_segment;
  if (nothing_finite) {
    engine.warn(SourceDiagnostic::warning(span, "curve has no finite segment and is left empty"));
    return Frame::soft(Size());
  }
  if (b.curve.empty()) return Frame::soft(b.size);
  // Some segment is finite here but another point is not, so this is an error, unlike the wholly
  // infinite path above.
  if (!b.size.is_finite()) {
    return lanyx_library::diag::fail(lanyx_library::diag::Diagnostics{
        SourceDiagnostic::error(span, "cannot create curve with infinite size")});
  }

  auto fill = e.get_fill(styles);
  std::optional<vis::FixedStroke> stroke;
  auto s = e.get_stroke(styles);
  // An auto stroke appears only when there is no fill, so a curve with neither set is still
  // visible; an explicit none leaves `stroke` empty.
  if (s.is_auto()) {
    if (!fill) stroke = vis::FixedStroke{};
  } else if (s.custom_value()) {
    stroke = vis::unwrap_or(vis::resolve(*s.custom_value(), text_size(styles)), vis::FixedStroke{});
  }
  Frame frame = Frame::soft(b.size);
  vis::Shape shape{vis::Geometry{std::move(b.curve)}, std::move(fill), e.get_fill_rule(styles),
                   std::move(stroke)};
  frame.push(Point(), lay::ShapeItem{std::move(shape), span});
  return frame;
}

}  // namespace lanyx_layout::shapes
