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

BoundingBox zero_nan(BoundingBox b) {
  auto fix = [](Abs v) { return std::isnan(v.get()) ? Abs::zero() : v; };
  return {Point{fix(b.min.x), fix(b.min.y)}, Point{fix(b.max.x), fix(b.max.y)}};
}

}  // namespace

Curve rect_curve(Size s) {
  return {CurveItem::move(Point::zero()), CurveItem::line(Point{s.x, Abs::zero()}), CurveItem::line(Point{s.x, s.y}),
          CurveItem::line(Point{Abs::zero(), s.y}), CurveItem::close()};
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
      case CurveItem::Kind::Line: shift(item.p1); break;
      case CurveItem::Kind::Cubic:
        shift(item.p1);
        shift(item.p2);
        shift(item.p3);
        break;
      case CurveItem::Kind::Close: break;
    }
  }
}

BoundingBox bbox(const Curve& c, const FixedStroke* stroke) {
  Extent e;
  Point current, start;
  for (const CurveItem& item : c) {
    switch (item.kind) {
      case CurveItem::Kind::Move: current = start = item.p1; break;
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
          e.add(cubic_at(xs[0], xs[1], xs[2], xs[3], ts[i]), cubic_at(ys[0], ys[1], ys[2], ys[3], ts[i]));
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
    // stand-in: the stroke's outline is not expanded by a stroker; the box
    // of the path is widened by half the thickness, or by the miter limit's
    // reach for miter joins, which contains the outline (a stroker that
    // dashes and expands the path replaces this).
    double reach = 1.0;
    if (stroke->join == LineJoin::Miter) reach = std::max(reach, stroke->miter_limit.get());
    if (stroke->cap == LineCap::Square) reach = std::max(reach, std::sqrt(2.0));
    Abs h = Abs::of(reach * stroke->thickness.get() / 2.0);
    box = {Point{box.min.x - h, box.min.y - h}, Point{box.max.x + h, box.max.y + h}};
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
      const double ends[2][2] = {{0.0 - ux * ext, 0.0 - uy * ext}, {p->x.get() + ux * ext, p->y.get() + uy * ext}};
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
    case 0: std::get<0>(geometry.shape).hash_into(h); break;
    case 1: std::get<1>(geometry.shape).hash_into(h); break;
    default: feed(h, std::get<2>(geometry.shape)); break;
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
  return CastInfo::value(Value::str(Str("non-zero")),
                         "Specifies that \"inside\" is computed by a non-zero sum of signed edge crossings.") +
         CastInfo::value(Value::str(Str("even-odd")),
                         "Specifies that \"inside\" is computed by an odd number of edge crossings.");
}
bool Cast<visualize::FillRule>::castable(const Value& v) {
  return v.is(Kind::Str) && (v.as_str().view() == "non-zero" || v.as_str().view() == "even-odd");
}
HintedResult<visualize::FillRule> Cast<visualize::FillRule>::from_value(Value v) {
  if (!castable(v)) return input().error(v);
  return v.as_str().view() == "non-zero" ? visualize::FillRule::NonZero : visualize::FillRule::EvenOdd;
}

}  // namespace lanyx_library::foundations
