// Rounded and stroked rectangles, and the clip outline of boxes and blocks.
//
// Design note. Each corner is described by its `ControlPoints`: the half
// widths of the strokes before and after it (clockwise), its clamped outer
// radius and the signed rectangle size. From these come three arcs per
// corner (outer boundary, centre line, inner boundary) and the cut line from
// the inner arc's centre towards the outer corner, where segments of
// different strokes meet. A run of sides with one continuous stroke is
// drawn as a stroked centre-line path when nothing forces otherwise; where
// the width changes at a corner, or a stroke ends next to an unstroked side,
// the run becomes a filled outline, since a stroked path cannot change
// width or end on the cut. The geometry is computed in raw units as plain
// doubles; a result that is not a number becomes 0.
#include <algorithm>
#include <array>
#include <cmath>

#include "lanyx_layout/shapes.hpp"

namespace lanyx_layout::shapes {

using lay::Point;
using vis::Curve;
using vis::CurveItem;
using vis::FixedStroke;
using vis::Shape;

namespace {

double num(double v) { return std::isnan(v) ? 0.0 : v; }

struct V {
  double x = 0, y = 0;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
V operator*(V a, double f) { return {num(a.x * f), num(a.y * f)}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y; }
V unit(V v) {
  double len = std::hypot(v.x, v.y);
  return {num(v.x / len), num(v.y / len)};
}
Point pt(V v) { return Point{Abs::of(v.x), Abs::of(v.y)}; }

// A circular arc around `c` from `s` to `e` as one cubic, appended to the
// curve (the current point must already be `s`).
void arc_cubic(Curve& curve, V s, V c, V e) {
  V a = s - c, b = e - c;
  double q1 = a.x * a.x + a.y * a.y;
  double q2 = q1 + a.x * b.x + a.y * b.y;
  double k2 = 1.3333333333333333 * (std::sqrt(2.0 * q1 * q2) - q2) / (a.x * b.y - a.y * b.x);
  V c1{c.x + a.x - num(k2 * a.y), c.y + a.y + num(k2 * a.x)};
  V c2{c.x + b.x + num(k2 * b.y), c.y + b.y - num(k2 * b.x)};
  curve.push_back(CurveItem::cubic(pt(c1), pt(c2), pt(e)));
}
void arc_move(Curve& curve, V s, V c, V e) {
  curve.push_back(CurveItem::move(pt(s)));
  arc_cubic(curve, s, c, e);
}
void arc_line(Curve& curve, V s, V c, V e) {
  curve.push_back(CurveItem::line(pt(s)));
  arc_cubic(curve, s, c, e);
}
void move_to(Curve& c, V p) { c.push_back(CurveItem::move(pt(p))); }
void line_to(Curve& c, V p) { c.push_back(CurveItem::line(pt(p))); }

enum class Corner : uint8_t { TopLeft, TopRight, BottomRight, BottomLeft };
Corner next(Corner c) { return Corner((uint8_t(c) + 1) % 4); }
Corner prev(Corner c) { return Corner((uint8_t(c) + 3) % 4); }

// Sides in the order left, top, right, bottom.
const std::optional<FixedStroke>& side(const StrokeSet& s, int i) {
  switch (i) {
    case 0:
      return s.left;
    case 1:
      return s.top;
    case 2:
      return s.right;
    default:
      return s.bottom;
  }
}
// The side before (counter-clockwise of) and after a corner.
int side_before(Corner c) { return int(c); }
int side_after(Corner c) { return (int(c) + 1) % 4; }

std::optional<double> half_width(const std::optional<FixedStroke>& s) {
  if (!s) return std::nullopt;
  return s->thickness.get() * 0.5;
}

bool is_solid(const FixedStroke& s) { return !s.dash || s.dash->array.empty(); }

// Whether the strokes of two sides meeting at a corner join as one.
bool same_stroke(const std::optional<FixedStroke>& a, const std::optional<FixedStroke>& b) {
  if (!a && !b) return true;
  if (!a || !b) return false;
  if (!vis::same_rendering(a->paint, b->paint) || !(a->dash == b->dash)) return false;
  if (a->dash && !a->dash->array.empty()) return a->thickness == b->thickness && a->cap == b->cap;
  return true;
}

// Whether all four sides draw alike, so that one rectangle can stroke them.
bool uniform(const StrokeSet& s) {
  auto same = [](const std::optional<FixedStroke>& a, const std::optional<FixedStroke>& b) {
    return a && b ? vis::same_rendering(*a, *b) : !a && !b;
  };
  return same(s.left, s.top) && same(s.top, s.right) && same(s.right, s.bottom);
}

struct ControlPoints {
  std::optional<double> stroke_after, stroke_before;
  double outer_radius = 0;
  double w = 0, h = 0;
  bool same = true;
  Corner corner = Corner::TopLeft;

  double r() const { return outer_radius; }
  double wa() const {
    if (stroke_after) return *stroke_after;
    if (stroke_before && r() > 2 * *stroke_before) return *stroke_before;
    return 0;
  }
  double wb() const {
    if (stroke_before) return *stroke_before;
    if (stroke_after && r() > 2 * *stroke_after) return *stroke_after;
    return 0;
  }
  double radius() const { return std::max(0.0, num(r() - std::min(wa(), wb()))); }
  double radius_inner() const { return std::max(0.0, num(r() - 2 * std::max(wa(), wb()))); }

  // Corner-local (a inwards from the side before, b inwards from the side
  // after) to rectangle coordinates.
  V rotate(double a, double b) const {
    double sx = std::signbit(w) ? -1.0 : 1.0;
    double sy = std::signbit(h) ? -1.0 : 1.0;
    switch (corner) {
      case Corner::TopLeft:
        return {num(a * sx), num(b * sy)};
      case Corner::TopRight:
        return {num(w - b * sx), num(a * sy)};
      case Corner::BottomRight:
        return {num(w - a * sx), num(h - b * sy)};
      default:
        return {num(b * sx), num(h - a * sy)};
    }
  }
  V start_inner() const { return rotate(wb(), wa() + radius_inner()); }
  V end_inner() const { return rotate(wb() + radius_inner(), wa()); }
  V center_inner() const { return rotate(wb() + radius_inner(), wa() + radius_inner()); }
  V start_outer() const { return rotate(-wb(), r() - wa()); }
  V end_outer() const { return rotate(r() - wb(), -wa()); }
  V center_outer() const { return rotate(r() - wb(), r() - wa()); }
  V outer_corner() const { return rotate(-wb(), -wa()); }
  V mid() const {
    double rc = radius();
    V c = rotate(rc, rc);
    return c + unit(outer_corner() - c) * rc;
  }
  V mid_inner() const {
    V ci = center_inner();
    return ci + unit(outer_corner() - ci) * radius_inner();
  }
  V mid_outer() const {
    V ci = center_inner(), co = center_outer();
    V d = outer_corner() - ci, f = ci - co;
    double a = dot(d, d), b = 2 * dot(f, d), c = dot(f, f) - r() * r();
    double disc = b * b - 4 * a * c;
    double root = disc <= 0 ? 0.0 : std::sqrt(disc);
    double t = num((root - b) / (2 * a));
    return ci + d * t;
  }
};

using Points = std::array<ControlPoints, 4>;

// Clamps each corner's radius to what the size and strokes allow; `signed`
// takes the base from the signed size (the clip) instead of its magnitude.
Points corners_control_points(Size size, const Corners<Rel<Abs>>& radius, const StrokeSet& stroke,
                              bool signed_base) {
  double w = size.x.get(), h = size.y.get();
  double base = signed_base ? std::min(w, h) / 2 : std::min(std::abs(w), std::abs(h)) / 2;
  const Rel<Abs>* radii[4] = {&radius.top_left, &radius.top_right, &radius.bottom_right,
                              &radius.bottom_left};
  Points out;
  for (int i = 0; i < 4; ++i) {
    Corner c = Corner(i);
    auto before = half_width(side(stroke, side_before(c)));
    auto after = half_width(side(stroke, side_after(c)));
    double wc = (before && after) ? std::min(*before, *after) : 0.0;
    double max_c = num(base + wc);
    double prod = radii[i]->rel.get() * 2 * max_c;
    if (!std::isfinite(prod)) prod = 0;
    double rad = std::min(max_c, num(prod + radii[i]->abs.get()));
    out[i] = ControlPoints{
        after, before, rad,
        w,     h,      same_stroke(side(stroke, side_before(c)), side(stroke, side_after(c))),
        c};
  }
  return out;
}

// Whether a corner forces the run through it to be a filled outline.
bool fill_corner(const ControlPoints& c) {
  if (bool(c.stroke_before) != bool(c.stroke_after)) return true;
  if (!c.stroke_before) return false;
  return *c.stroke_before != *c.stroke_after || c.radius() < *c.stroke_before;
}

// The corners strictly between `s` and `e` clockwise (all three others when
// they are the same corner).
std::vector<Corner> between(Corner s, Corner e) {
  std::vector<Corner> out;
  for (Corner c = next(s); c != e; c = next(c)) out.push_back(c);
  if (s == e) out = {next(s), next(next(s)), next(next(next(s)))};
  return out;
}

void round_cap(Curve& curve, V from, V to, V n) {
  V centre = (from + to) * 0.5 - n;
  arc_cubic(curve, from, centre, to);
}

struct Segment {
  Shape shape;
  bool ontop = false;
};

Segment segment(Corner s, Corner e, vis::LineCap start_cap, vis::LineCap end_cap,
                const Points& corners, const FixedStroke& stroke) {
  bool filled = false;
  if (is_solid(stroke)) {
    filled = fill_corner(corners[size_t(s)]) || fill_corner(corners[size_t(e)]);
    for (Corner c : between(s, e)) filled = filled || fill_corner(corners[size_t(c)]);
  }
  Curve curve;
  const ControlPoints& S = corners[size_t(s)];
  const ControlPoints& E = corners[size_t(e)];
  if (!filled) {
    double rc = S.radius();
    if (s != e && rc > 0) {
      arc_move(curve, S.mid(), S.rotate(rc, rc), S.rotate(rc, 0));
    } else {
      move_to(curve, S.rotate(rc, 0));
    }
    for (Corner c : between(s, e)) {
      const ControlPoints& C = corners[size_t(c)];
      double r = C.radius();
      if (r > 0) {
        arc_line(curve, C.rotate(0, r), C.rotate(r, r), C.rotate(r, 0));
      } else {
        line_to(curve, C.rotate(0, 0));
      }
    }
    double re = E.radius();
    if (re > 0) {
      arc_line(curve, E.rotate(0, re), E.rotate(re, re), s == e ? E.rotate(re, 0) : E.mid());
    } else {
      line_to(curve, E.rotate(0, 0));
    }
    Shape shape{vis::Geometry{std::move(curve)}, std::nullopt, vis::FillRule::NonZero, stroke};
    return {std::move(shape), false};
  }

  auto start_cap_applies = [&] {
    if (start_cap == vis::LineCap::Butt || S.stroke_before) return false;
    return S.r() == 0 || (S.stroke_after && S.r() > 2 * *S.stroke_after);
  };
  auto end_cap_applies = [&] {
    if (end_cap == vis::LineCap::Butt || E.stroke_after) return false;
    return E.r() == 0 || (E.stroke_before && E.r() > 2 * *E.stroke_before);
  };
  auto normal = [](V v) {
    double len = std::hypot(v.x, v.y);
    return V{num(v.y / len), num(-v.x / len)};
  };

  // The start corner.
  if (s == e) {
    move_to(curve, S.end_inner());
    line_to(curve, S.end_outer());
  } else {
    if (S.radius_inner() > 0) {
      arc_move(curve, S.end_inner(), S.center_inner(), S.mid_inner());
    } else {
      move_to(curve, S.end_inner());
    }
    if (start_cap_applies()) {
      V mi = S.mid_inner(), mo = S.mid_outer();
      V n = normal(mo - mi);
      if (start_cap == vis::LineCap::Round) {
        round_cap(curve, mi, mo, n);
      } else {
        double ext = S.stroke_after.value_or(0);
        line_to(curve, mi + n * ext);
        line_to(curve, mo + n * ext);
        line_to(curve, mo);
      }
    } else {
      line_to(curve, S.mid_outer());
    }
    if (S.r() > 0) arc_line(curve, S.mid_outer(), S.center_outer(), S.end_outer());
  }
  // The outer side.
  for (Corner c : between(s, e)) {
    const ControlPoints& C = corners[size_t(c)];
    if (C.r() > 0) {
      arc_line(curve, C.start_outer(), C.center_outer(), C.end_outer());
    } else {
      line_to(curve, C.outer_corner());
    }
  }
  // The end corner.
  if (s == e) {
    if (E.r() > 0) {
      arc_line(curve, E.start_outer(), E.center_outer(), E.end_outer());
    } else {
      line_to(curve, E.outer_corner());
      line_to(curve, E.end_outer());
    }
    if (E.radius_inner() > 0) {
      arc_line(curve, E.end_inner(), E.center_inner(), E.start_inner());
    } else {
      line_to(curve, E.center_inner());
    }
  } else {
    if (E.r() > 0) {
      arc_line(curve, E.start_outer(), E.center_outer(), E.mid_outer());
    } else {
      line_to(curve, E.outer_corner());
    }
    if (end_cap_applies()) {
      V mi = E.mid_inner(), mo = E.mid_outer();
      V n = normal(mi - mo);
      if (end_cap == vis::LineCap::Round) {
        round_cap(curve, mo, mi, n);
      } else {
        double ext = E.stroke_before.value_or(0);
        line_to(curve, mo + n * ext);
        line_to(curve, mi + n * ext);
        line_to(curve, mi);
      }
    } else {
      line_to(curve, E.mid_inner());
    }
    if (E.radius_inner() > 0) arc_line(curve, E.mid_inner(), E.center_inner(), E.start_inner());
  }
  // The inner side, back against the clock.
  for (Corner c = prev(e); c != s; c = prev(c)) {
    const ControlPoints& C = corners[size_t(c)];
    if (C.radius_inner() > 0) {
      arc_line(curve, C.end_inner(), C.center_inner(), C.start_inner());
    } else {
      line_to(curve, C.center_inner());
    }
  }
  curve.push_back(CurveItem::close());
  Shape shape{vis::Geometry{std::move(curve)}, stroke.paint, vis::FillRule::NonZero, std::nullopt};
  return {std::move(shape), true};
}

bool zero_radii(const Corners<Rel<Abs>>& r) {
  for (const Rel<Abs>* c : {&r.top_left, &r.top_right, &r.bottom_right, &r.bottom_left}) {
    if (!c->rel.is_zero() || !c->abs.is_zero()) return false;
  }
  return true;
}

Sides<Abs> resolve_outset(const Sides<Rel<Abs>>& outset, Size size) {
  return {lay::relative_to(outset.left, size.x), lay::relative_to(outset.top, size.y),
          lay::relative_to(outset.right, size.x), lay::relative_to(outset.bottom, size.y)};
}

}  // namespace

std::vector<Shape> styled_rect(Size size, const Corners<Rel<Abs>>& radius,
                               std::optional<vis::Paint> fill, const StrokeSet& stroke) {
  std::vector<Shape> out;
  if (uniform(stroke) && zero_radii(radius)) {
    out.push_back(Shape{vis::Geometry{size}, std::move(fill), vis::FillRule::NonZero, stroke.top});
    return out;
  }
  Points corners = corners_control_points(size, radius, stroke, false);

  if (fill) {
    Curve curve;
    for (const ControlPoints& c : corners) {
      double rc = c.radius();
      bool first = c.corner == Corner::TopLeft;
      if (rc > 0) {
        (first ? arc_move : arc_line)(curve, c.rotate(0, rc), c.rotate(rc, rc), c.rotate(rc, 0));
      } else {
        (first ? move_to : line_to)(curve, c.rotate(0, 0));
      }
    }
    curve.push_back(CurveItem::close());
    out.push_back(Shape{vis::Geometry{std::move(curve)}, std::move(fill), vis::FillRule::NonZero,
                        std::nullopt});
  }

  size_t insert_at = out.size();
  auto first =
      std::find_if(corners.begin(), corners.end(), [](const ControlPoints& c) { return !c.same; });
  if (first == corners.end()) {
    if (stroke.top) {
      out.push_back(segment(Corner::TopLeft, Corner::TopLeft, stroke.top->cap, stroke.top->cap,
                            corners, *stroke.top)
                        .shape);
    }
    return out;
  }
  Corner last = first->corner, current = last;
  for (int i = 0; i < 4; ++i) {
    current = next(current);
    if (corners[size_t(current)].same) continue;
    const auto& s = side(stroke, side_after(last));
    if (s) {
      const auto& before = side(stroke, side_before(current));
      vis::LineCap end_cap = before ? before->cap : s->cap;
      Segment seg = segment(last, current, s->cap, end_cap, corners, *s);
      if (seg.ontop) {
        out.push_back(std::move(seg.shape));
      } else {
        out.insert(out.begin() + std::ptrdiff_t(insert_at++), std::move(seg.shape));
      }
    }
    last = current;
  }
  return out;
}

void fill_and_stroke(Frame& frame, std::optional<vis::Paint> fill, const StrokeSet& stroke,
                     const Sides<Rel<Abs>>& outset, const Corners<Rel<Abs>>& radius,
                     lanyx_syntax::Span span) {
  Sides<Abs> o = resolve_outset(outset, frame.size());
  Size size{frame.width() + o.left + o.right, frame.height() + o.top + o.bottom};
  std::vector<Shape> shapes = styled_rect(size, radius, std::move(fill), stroke);
  // All shapes go under the existing items in one insertion.
  Frame under = Frame::soft(frame.size());
  Point pos{-o.left, -o.top};
  for (Shape& s : shapes) under.push(pos, lay::ShapeItem{std::move(s), span});
  frame.inline_frame(0, Point(), std::move(under));
}

Curve clip_rect(Size size, const Corners<Rel<Abs>>& radius, const StrokeSet& stroke,
                const Sides<Rel<Abs>>& outset) {
  Sides<Abs> o = resolve_outset(outset, size);
  Size whole{size.x + o.left + o.right, size.y + o.top + o.bottom};
  Points corners = corners_control_points(whole, radius, stroke, true);
  Curve curve;
  for (const ControlPoints& c : corners) {
    bool first = c.corner == Corner::TopLeft;
    if (c.radius_inner() > 0) {
      (first ? arc_move : arc_line)(curve, c.start_inner(), c.center_inner(), c.end_inner());
    } else {
      (first ? move_to : line_to)(curve, c.center_inner());
    }
  }
  curve.push_back(CurveItem::close());
  vis::translate(curve, Point{-o.left, -o.top});
  return curve;
}

}  // namespace lanyx_layout::shapes
