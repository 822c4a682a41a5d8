// The vector graphics of frames: shapes with their geometry (a line, a
// rectangle or a curve), fill, fill rule and fixed stroke, and bounding boxes.
//
// Coordinates are relative to the position of the shape item in its frame;
// arithmetic on them follows `Abs` (a result that is not a number is zero).
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/layout/geom.hpp"
#include "lanyx_library/visualize/stroke.hpp"
#include "lanyx_utils/boxed.hpp"

namespace lanyx_library::visualize {

using layout::Point;
using layout::Size;

// One item of a path. `Move` and `Line` use `p1`; `Cubic` the two control
// points and the end point in order; `Close` none.
struct CurveItem {
  enum class Kind : uint8_t { Move, Line, Cubic, Close };
  Kind kind = Kind::Move;
  Point p1, p2, p3;

  static CurveItem move(Point p) { return {Kind::Move, p, {}, {}}; }
  static CurveItem line(Point p) { return {Kind::Line, p, {}, {}}; }
  static CurveItem cubic(Point a, Point b, Point end) { return {Kind::Cubic, a, b, end}; }
  static CurveItem close() { return {Kind::Close, {}, {}, {}}; }
  friend bool operator==(const CurveItem&, const CurveItem&) = default;

  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(uint64_t(kind));
    if (kind == Kind::Close) return;
    p1.hash_into(h);
    if (kind != Kind::Cubic) return;
    p2.hash_into(h);
    p3.hash_into(h);
  }
};

// A box by its minimum and maximum corners.
struct BoundingBox {
  Point min, max;
  friend bool operator==(const BoundingBox&, const BoundingBox&) = default;
};

using Curve = std::vector<CurveItem>;

// Move(0, 0), Line(w, 0), Line(w, h), Line(0, h), Close.
Curve rect_curve(Size s);
// The ellipse inscribed in the box from the origin to `s`: a move to the
// middle of the left side and four quarter arcs, clockwise.
Curve ellipse_curve(Size s);
void translate(Curve& c, Point offset);
// The box of what the items draw (curve extremes, not control points), or of
// the stroke's outline when a stroke is given.
BoundingBox bbox(const Curve& c, const FixedStroke* stroke);

enum class FillRule : uint8_t { NonZero, EvenOdd };

// A line from the origin to a point, a rectangle of a size, or a curve.
struct Geometry {
  std::variant<Point, Size, Curve> shape;
  BoundingBox bbox(const FixedStroke* stroke) const;
};

struct Shape {
  Geometry geometry;
  std::optional<Paint> fill;
  FillRule fill_rule = FillRule::NonZero;
  // Boxed: shapes in frames are many and most have no stroke.
  lanyx_utils::Boxed<FixedStroke> stroke;
  void hash_into(lanyx_utils::hash::DynSink& h) const;
};

}  // namespace lanyx_library::visualize

namespace lanyx_library::foundations {
LANYX_DECLARE_CAST(visualize::FillRule);
inline Value into_value(visualize::FillRule r) {
  return Value::str(Str(r == visualize::FillRule::NonZero ? "non-zero" : "even-odd"));
}
}  // namespace lanyx_library::foundations
