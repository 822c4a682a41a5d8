// Frame geometry: the rectangle and ellipse curves, translation, bounding
// boxes, hashing and the fill-rule cast.
#include "lanyx_library/visualize/shape.hpp"

#include <algorithm>
#include <cmath>

namespace lanyx_library::visualize {

using lanyx_utils::hash::DynSink;
using lanyx_utils::hash::feed;

namespace {

// A box grown point by point; empty until the first point.
struct Extent {
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  void add(double x, double y) {
    if (!any) {
      x0 = x1 = x;
      y0 = y1 = y;
      any = true;
      return;
    }
    x0 = std::min(x0, x), x1 = std::max(x1, x);
    y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  void add(Point p) { add(p.x.get(), p.y.get()); }
  BoundingBox box() const {
    if (!any) return {};
    return {Point{Abs::of(x0), Abs::of(y0)}, Point{Abs::of(x1), Abs::of(y1)}};
  }
};

// The values of t in (0, 1) where the derivative of one coordinate of a
// cubic from a through b, c to d vanishes.
void cubic_extremes(double a, double b, double c, double d, double* ts, int& n) {
  // B'(t)/3 = (b-a)(1-t)^2 + 2(c-b)(1-t)t + (d-c)t^2 = A t^2 + B t + C.
  double A = (d - c) - 2 * (c - b) + (b - a);
  double B = 2 * ((c - b) - (b - a));
  double C = b - a;
  auto keep = [&](double t) {
    if (t > 0 && t < 1) ts[n++] = t;
  };
  if (std::fabs(A) < 1e-12) {
    if (std::fabs(B) > 1e-12) keep(-C / B);
    return;
  }
  double disc = B * B - 4 * A * C;
  if (disc < 0) return;
  double r = std::sqrt(disc);
  keep((-B + r) / (2 * A));
  keep((-B - r) / (2 * A));
}

double cubic_at(double a, double b, double c, double d, double t) {
  double u = 1 - t;
  return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

// ---- The outline of a stroke.
//
// What a stroke paints is, per segment, the band of half the thickness on
// either side of the path, plus the joins between segments and the caps at
// the ends of open subpaths. Its box is the box of those parts: a line's
// band by its four corners, a cubic's by the extremes of its two offset
// curves (found by sampling and refining, since offset curves are not
// polynomial), a round join or cap by its disc, a miter by its tip while
// the miter limit allows it. A dashed stroke paints only its dashes: the
// path is cut into them first, and each dash is an open piece with its caps.

struct V2 {
  double x = 0, y = 0;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, double f) { return {a.x * f, a.y * f}; }
double dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
double len(V2 a) { return std::hypot(a.x, a.y); }
V2 unit(V2 a) {
  double l = len(a);
  return l > 0 ? V2{a.x / l, a.y / l} : V2{};
}
V2 normal(V2 u) { return {-u.y, u.x}; }
V2 v2(Point p) { return {p.x.get(), p.y.get()}; }

struct Segment {
  bool cubic = false;
  V2 p0, p1, p2, p3;  // a line uses p0 and p3

  V2 at(double t) const {
    if (!cubic) return p0 + (p3 - p0) * t;
    return {cubic_at(p0.x, p1.x, p2.x, p3.x, t), cubic_at(p0.y, p1.y, p2.y, p3.y, t)};
  }
  V2 tangent(double t) const {
    if (!cubic) return p3 - p0;
    double u = 1 - t;
    return (p1 - p0) * (3 * u * u) + (p2 - p1) * (6 * u * t) + (p3 - p2) * (3 * t * t);
  }
  // The directions the segment leaves its start and reaches its end in,
  // skipping control points that coincide with an end.
  V2 start_dir() const {
    if (!cubic) return unit(p3 - p0);
    for (V2 q : {p1, p2, p3})
      if (len(q - p0) > 0) return unit(q - p0);
    return {};
  }
  V2 end_dir() const {
    if (!cubic) return unit(p3 - p0);
    for (V2 q : {p2, p1, p0})
      if (len(p3 - q) > 0) return unit(p3 - q);
    return {};
  }
};

void add_disc(Extent& e, V2 p, double h) {
  e.add(p.x - h, p.y - h);
  e.add(p.x + h, p.y + h);
}

// The extremes of the offset curves of a cubic, one coordinate and one side
// at a time: local extremes of the samples, refined by golden sections.
void add_cubic_band(Extent& e, const Segment& s, double h) {
  constexpr int kSamples = 48;
  auto offset = [&](double t, double side) {
    return s.at(t) + normal(unit(s.tangent(t))) * (side * h);
  };
  for (double side : {1.0, -1.0}) {
    for (int axis = 0; axis < 2; ++axis) {
      for (double sign : {1.0, -1.0}) {
        auto f = [&](double t) {
          V2 p = offset(t, side);
          return sign * (axis == 0 ? p.x : p.y);
        };
        double prev = f(0), cur = f(1.0 / kSamples);
        for (int i = 1; i < kSamples; ++i) {
          double next = f(double(i + 1) / kSamples);
          if ((cur > prev && cur >= next) || (cur >= prev && cur > next)) {
            double a = double(i - 1) / kSamples, b = double(i + 1) / kSamples;
            const double g = 0.6180339887498949;
            double c = b - g * (b - a), d = a + g * (b - a);
            for (int k = 0; k < 60; ++k) {
              if (f(c) > f(d)) {
                b = d;
              } else {
                a = c;
              }
              c = b - g * (b - a);
              d = a + g * (b - a);
            }
            V2 p = offset((a + b) / 2, side);
            e.add(p.x, p.y);
          }
          prev = cur;
          cur = next;
        }
      }
    }
    for (double t : {0.0, 1.0}) {
      V2 p = offset(t, side);
      e.add(p.x, p.y);
    }
  }
}

void add_join(Extent& e, V2 p, V2 u1, V2 u2, const FixedStroke& s, double h) {
  if (s.join == LineJoin::Round) return add_disc(e, p, h);
  if (s.join == LineJoin::Bevel) return;
  // The miter's tip lies on the outer side, away from the turn.
  V2 n1 = normal(u1), n2 = normal(u2);
  double c = dot(u1, u2);
  if (1 + c <= 1e-12) return;
  double ratio = std::sqrt(2 / (1 + c));
  if (ratio > s.miter_limit.get()) return;
  double side = dot(u2, n1) > 0 ? -1.0 : 1.0;
  V2 tip = p + (n1 + n2) * (side * h / (1 + c));
  e.add(tip.x, tip.y);
}

void add_cap(Extent& e, V2 p, V2 outward, const FixedStroke& s, double h) {
  if (s.cap == LineCap::Round) return add_disc(e, p, h);
  if (s.cap == LineCap::Butt) return;
  V2 n = normal(outward) * h;
  V2 q = p + outward * h;
  e.add((q + n).x, (q + n).y);
  e.add((q - n).x, (q - n).y);
}

void add_subpath(Extent& e, const std::vector<Segment>& segs, bool closed, const FixedStroke& s,
                 double h) {
  if (segs.empty()) return;
  for (const Segment& seg : segs) {
    if (seg.cubic) {
      add_cubic_band(e, seg, h);
    } else {
      V2 n = normal(seg.start_dir()) * h;
      for (V2 q : {seg.p0 + n, seg.p0 - n, seg.p3 + n, seg.p3 - n}) e.add(q.x, q.y);
    }
  }
  for (size_t i = 1; i < segs.size(); ++i)
    add_join(e, segs[i].p0, segs[i - 1].end_dir(), segs[i].start_dir(), s, h);
  if (closed) {
    add_join(e, segs.front().p0, segs.back().end_dir(), segs.front().start_dir(), s, h);
  } else {
    add_cap(e, segs.front().p0, segs.front().start_dir() * -1.0, s, h);
    add_cap(e, segs.back().p3, segs.back().end_dir(), s, h);
  }
}

// ---- Dashes.

// The part of a cubic between the parameters t0 < t1.
Segment sub_cubic(const Segment& s, double t0, double t1) {
  auto split = [](const Segment& c, double t, bool keep_end) {
    V2 a = c.p0 + (c.p1 - c.p0) * t, b = c.p1 + (c.p2 - c.p1) * t, d = c.p2 + (c.p3 - c.p2) * t;
    V2 ab = a + (b - a) * t, bd = b + (d - b) * t, m = ab + (bd - ab) * t;
    return keep_end ? Segment{true, m, bd, d, c.p3} : Segment{true, c.p0, a, ab, m};
  };
  Segment tail = t0 > 0 ? split(s, t0, true) : s;
  if (t1 >= 1) return tail;
  double u = (t1 - t0) / (1 - t0);
  return split(tail, u, false);
}

// A segment measured along its length: the parameter at a distance from its
// start (cubics through a table of chord lengths) and the piece between two
// distances.
struct Measured {
  static constexpr int kSteps = 64;
  const Segment& seg;
  std::vector<double> lengths;  // cubic: the length up to step i

  explicit Measured(const Segment& s) : seg(s) {
    if (!s.cubic) return;
    lengths.reserve(kSteps + 1);
    lengths.push_back(0);
    V2 prev = s.p0;
    for (int i = 1; i <= kSteps; ++i) {
      V2 q = s.at(double(i) / kSteps);
      lengths.push_back(lengths.back() + len(q - prev));
      prev = q;
    }
  }
  double length() const { return seg.cubic ? lengths.back() : len(seg.p3 - seg.p0); }
  double param(double d) const {
    double total = length();
    if (!(total > 0)) return 0;
    if (!seg.cubic) return std::clamp(d / total, 0.0, 1.0);
    auto it = std::lower_bound(lengths.begin(), lengths.end(), d);
    if (it == lengths.begin()) return 0;
    if (it == lengths.end()) return 1;
    size_t i = size_t(it - lengths.begin());
    double span = lengths[i] - lengths[i - 1];
    double f = span > 0 ? (d - lengths[i - 1]) / span : 0;
    return (double(i - 1) + f) / kSteps;
  }
  Segment piece(double from, double to) const {
    double t0 = param(from), t1 = param(to);
    if (!seg.cubic) return Segment{false, seg.at(t0), {}, {}, seg.at(t1)};
    return sub_cubic(seg, t0, t1);
  }
};

// More dashes than this are not cut out one by one: the box of the solid
// stroke, which holds every dash, stands for them.
constexpr double kMaxDashes = 100000;

// Cuts one subpath into its dashes and adds each dash's outline. False when
// the pattern cannot be followed (negative or non-finite lengths, nothing
// but zeros, too many dashes), so that the solid outline is taken instead.
bool add_dashed(Extent& e, const std::vector<Segment>& segs, const FixedDash& dash, const FixedStroke& s, double h) {
  std::vector<double> pattern;
  for (Abs a : dash.array) pattern.push_back(a.get());
  // An odd pattern repeats with its dashes and gaps swapped.
  if (pattern.size() % 2 == 1) pattern.insert(pattern.end(), pattern.begin(), pattern.end());
  double period = 0;
  for (double d : pattern) {
    if (!(d >= 0) || !std::isfinite(d)) return false;
    period += d;
  }
  if (!(period > 0) || !std::isfinite(period)) return false;
  std::vector<Measured> measured;
  measured.reserve(segs.size());
  double total = 0;
  for (const Segment& seg : segs) {
    measured.emplace_back(seg);
    total += measured.back().length();
  }
  if (!std::isfinite(total) || total / period * double(pattern.size()) > kMaxDashes) return false;

  // Where the phase enters the pattern.
  double phase = std::fmod(dash.phase.get(), period);
  if (phase < 0) phase += period;
  if (!std::isfinite(phase)) phase = 0;
  size_t index = 0;
  while (phase > 0 && phase >= pattern[index]) {
    phase -= pattern[index];
    index = (index + 1) % pattern.size();
  }
  double left = pattern[index] - phase;

  std::vector<Segment> current;
  auto finish = [&](const Segment& seg, double t) {
    if (!current.empty()) {
      add_subpath(e, current, false, s, h);
      current.clear();
    } else {
      // A dash of no length still paints its caps, across the path.
      V2 u = unit(seg.tangent(t));
      V2 p = seg.at(t);
      add_cap(e, p, u, s, h);
      add_cap(e, p, u * -1.0, s, h);
    }
  };
  for (const Measured& m : measured) {
    double length = m.length(), pos = 0;
    while (true) {
      bool on = index % 2 == 0;
      if (left <= length - pos) {
        double to = pos + left;
        if (on && to > pos) current.push_back(m.piece(pos, to));
        pos = to;
        if (on) finish(m.seg, m.param(pos));
        index = (index + 1) % pattern.size();
        left = pattern[index];
        continue;
      }
      if (on && length > pos) current.push_back(m.piece(pos, length));
      left -= length - pos;
      break;
    }
  }
  if (!current.empty()) add_subpath(e, current, false, s, h);
  return true;
}

Extent stroke_outline(const Curve& c, const FixedStroke& s) {
  Extent e;
  double h = s.thickness.get() / 2;
  std::vector<Segment> segs;
  V2 current, start;
  const FixedDash* dash = s.dash && !s.dash->array.empty() ? &*s.dash : nullptr;
  auto flush = [&](bool closed) {
    if (!dash || !add_dashed(e, segs, *dash, s, h)) add_subpath(e, segs, closed, s, h);
    segs.clear();
  };
  for (const CurveItem& item : c) {
    switch (item.kind) {
      case CurveItem::Kind::Move:
        flush(false);
        current = start = v2(item.p1);
        break;
      case CurveItem::Kind::Line: {
        V2 to = v2(item.p1);
        // A segment of no length has no direction and paints nothing.
        if (len(to - current) > 0) segs.push_back(Segment{false, current, {}, {}, to});
        current = to;
        break;
      }
      case CurveItem::Kind::Cubic: {
        Segment seg{true, current, v2(item.p1), v2(item.p2), v2(item.p3)};
        if (len(seg.start_dir()) > 0) segs.push_back(seg);
        current = seg.p3;
        break;
      }
      case CurveItem::Kind::Close:
        if (len(start - current) > 0) segs.push_back(Segment{false, current, {}, {}, start});
        flush(true);
        current = start;
        break;
    }
  }
  flush(false);
  return e;
}

BoundingBox zero_nan(BoundingBox b) {
  auto fix = [](Abs v) { return std::isnan(v.get()) ? Abs::zero() : v; };
  return {Point{fix(b.min.x), fix(b.min.y)}, Point{fix(b.max.x), fix(b.max.y)}};
}

}  // namespace

Curve rect_curve(Size s) {
  return {CurveItem::move(Point::zero()), CurveItem::line(Point{s.x, Abs::zero()}),
          CurveItem::line(Point{s.x, s.y}), CurveItem::line(Point{Abs::zero(), s.y}),
          CurveItem::close()};
}

Curve ellipse_curve(Size s) {
  const double k = 0.551784;
  Abs rx = s.x / 2.0, ry = s.y / 2.0;
  Abs m = rx * k, n = ry * k;
  Abs zx = rx - rx, zy = ry - ry, x2 = rx + rx, y2 = ry + ry;
  return {
      CurveItem::move(Point{zx, ry}),
      CurveItem::cubic(Point{zx, ry - n}, Point{rx - m, zy}, Point{rx, zy}),
      CurveItem::cubic(Point{rx + m, zy}, Point{x2, ry - n}, Point{x2, ry}),
      CurveItem::cubic(Point{x2, ry + n}, Point{rx + m, y2}, Point{rx, y2}),
      CurveItem::cubic(Point{rx - m, y2}, Point{zx, ry + n}, Point{zx, ry}),
  };
}

void translate(Curve& c, Point offset) {
  if (offset.is_zero()) return;
  auto shift = [&](Point& p) { p = Point{p.x + offset.x, p.y + offset.y}; };
  for (CurveItem& item : c) {
    switch (item.kind) {
      case CurveItem::Kind::Move:
      case CurveItem::Kind::Line:
        shift(item.p1);
        break;
      case CurveItem::Kind::Cubic:
        shift(item.p1);
        shift(item.p2);
        shift(item.p3);
        break;
      case CurveItem::Kind::Close:
        break;
    }
  }
}

BoundingBox bbox(const Curve& c, const FixedStroke* stroke) {
  Extent e;
  Point current, start;
  for (const CurveItem& item : c) {
    switch (item.kind) {
      case CurveItem::Kind::Move:
        current = start = item.p1;
        break;
      case CurveItem::Kind::Line:
        e.add(current);
        e.add(item.p1);
        current = item.p1;
        break;
      case CurveItem::Kind::Cubic: {
        e.add(current);
        e.add(item.p3);
        double ts[4];
        int n = 0;
        const double xs[4] = {current.x.get(), item.p1.x.get(), item.p2.x.get(), item.p3.x.get()};
        const double ys[4] = {current.y.get(), item.p1.y.get(), item.p2.y.get(), item.p3.y.get()};
        cubic_extremes(xs[0], xs[1], xs[2], xs[3], ts, n);
        cubic_extremes(ys[0], ys[1], ys[2], ys[3], ts, n);
        for (int i = 0; i < n; ++i) {
          e.add(cubic_at(xs[0], xs[1], xs[2], xs[3], ts[i]),
                cubic_at(ys[0], ys[1], ys[2], ys[3], ts[i]));
        }
        current = item.p3;
        break;
      }
      case CurveItem::Kind::Close:
        if (!(current == start)) {
          e.add(current);
          e.add(start);
        }
        current = start;
        break;
    }
  }
  BoundingBox box = e.box();
  if (stroke && e.any) {
    Extent outline = stroke_outline(c, *stroke);
    if (outline.any) box = outline.box();
  }
  return zero_nan(box);
}

BoundingBox Geometry::bbox(const FixedStroke* stroke) const {
  if (const Point* p = std::get_if<Point>(&shape)) {
    BoundingBox plain{Point::min(Point::zero(), *p), Point::max(Point::zero(), *p)};
    if (!stroke) return plain;
    if (p->is_zero()) return {};
    // The outline of one segment: a rectangle of the thickness around it,
    // extended by half the thickness at both ends for square caps; round
    // caps add a half-thickness disc at each end.
    double len = std::hypot(p->x.get(), p->y.get());
    double ux = p->x.get() / len, uy = p->y.get() / len;
    double h = stroke->thickness.get() / 2.0;
    double nx = -uy * h, ny = ux * h;
    Extent e;
    if (stroke->cap == LineCap::Round) {
      for (Point end : {Point::zero(), *p}) {
        e.add(end.x.get() - h, end.y.get() - h);
        e.add(end.x.get() + h, end.y.get() + h);
      }
    } else {
      double ext = stroke->cap == LineCap::Square ? h : 0.0;
      const double ends[2][2] = {{0.0 - ux * ext, 0.0 - uy * ext},
                                 {p->x.get() + ux * ext, p->y.get() + uy * ext}};
      for (const auto& end : ends) {
        e.add(end[0] + nx, end[1] + ny);
        e.add(end[0] - nx, end[1] - ny);
      }
    }
    return zero_nan(e.box());
  }
  if (const Size* s = std::get_if<Size>(&shape)) {
    Abs t = stroke ? stroke->thickness : Abs::zero();
    Point min{layout::min(Abs::zero(), s->x) - t / 2.0, layout::min(Abs::zero(), s->y) - t / 2.0};
    Abs w = Abs::of(std::fabs(s->x.get())) + t, hgt = Abs::of(std::fabs(s->y.get())) + t;
    return {min, Point{min.x + w, min.y + hgt}};
  }
  return visualize::bbox(std::get<Curve>(shape), stroke);
}

void Shape::hash_into(DynSink& h) const {
  h.write_discriminant(geometry.shape.index());
  switch (geometry.shape.index()) {
    case 0:
      std::get<0>(geometry.shape).hash_into(h);
      break;
    case 1:
      std::get<1>(geometry.shape).hash_into(h);
      break;
    default:
      feed(h, std::get<2>(geometry.shape));
      break;
  }
  h.write_discriminant(fill ? 1 : 0);
  if (fill) fill->hash_into(h);
  h.write_discriminant(uint64_t(fill_rule));
  h.write_discriminant(stroke ? 1 : 0);
  if (stroke) stroke->hash_into(h);
}

}  // namespace lanyx_library::visualize

namespace lanyx_library::foundations {

CastInfo Cast<visualize::FillRule>::input() {
  return CastInfo::value(
             Value::str(Str("non-zero")),
             "Specifies that \"inside\" is computed by a non-zero sum of signed edge crossings.") +
         CastInfo::value(
             Value::str(Str("even-odd")),
             "Specifies that \"inside\" is computed by an odd number of edge crossings.");
}
bool Cast<visualize::FillRule>::castable(const Value& v) {
  return v.is(Kind::Str) && (v.as_str().view() == "non-zero" || v.as_str().view() == "even-odd");
}
HintedResult<visualize::FillRule> Cast<visualize::FillRule>::from_value(Value v) {
  if (!castable(v)) return input().error(v);
  return v.as_str().view() == "non-zero" ? visualize::FillRule::NonZero
                                         : visualize::FillRule::EvenOdd;
}

}  // namespace lanyx_library::foundations
