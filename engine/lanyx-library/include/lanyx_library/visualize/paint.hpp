// Paints, strokes, curves, shapes and images, as far as frames hold and hash
// them.
//
// stand-in: the least that frame items need of the paints, the strokes and
// shapes and the images; those subsystems replace this header (paints with
// their own hashes, `FixedStroke` with stroke
// resolution, `Shape` and `Curve` with the shape layouts, `Image` with the
// decoded image record).
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "lanyx_library/foundations/value.hpp"
#include "lanyx_library/layout/geom.hpp"

namespace lanyx_library::visualize {

using layout::Abs;
using layout::Point;
using layout::Size;
using u128 = unsigned __int128;

// A solid colour, a gradient or a tiling: the kind word, then the payload.
struct Paint {
  std::variant<foundations::Color, foundations::Gradient, foundations::Tiling> paint;
  void hash_into(lanyx_utils::hash::DynSink& h) const;
};

enum class LineCap : uint8_t { Butt, Round, Square };
enum class LineJoin : uint8_t { Miter, Round, Bevel };

struct DashPattern {
  std::vector<Abs> array;
  Abs phase;
  template <class H>
  void hash_into(H& h) const {
    lanyx_utils::hash::feed(h, array);
    phase.hash_into(h);
  }
};

// A resolved stroke, hashed by its fields in order.
struct FixedStroke {
  Paint paint;
  Abs thickness = Abs::pt(1.0);
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  std::optional<DashPattern> dash;
  layout::Scalar miter_limit{4.0};
  void hash_into(lanyx_utils::hash::DynSink& h) const;
};

// One item of a path.
struct CurveItem {
  enum class Kind : uint8_t { Move, Line, Cubic, Close };
  Kind kind = Kind::Move;
  Point p1, p2, p3;  // Move and Line use p1; Cubic all three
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
using Curve = std::vector<CurveItem>;

enum class FillRule : uint8_t { NonZero, EvenOdd };

// A line to a point, a rectangle of a size, or a curve.
struct Geometry {
  std::variant<Point, Size, Curve> shape;
};

struct Shape {
  Geometry geometry;
  std::optional<Paint> fill;
  FillRule fill_rule = FillRule::NonZero;
  std::optional<FixedStroke> stroke;
  void hash_into(lanyx_utils::hash::DynSink& h) const;
};

// A decoded image, shared; frames read only its 128-bit hash.
class ImageRecord : public foundations::Shared {
 public:
  explicit ImageRecord(u128 hash) : hash_(hash) {}
  u128 hash() const { return hash_; }

 private:
  u128 hash_;
};
struct Image {
  foundations::Arc<ImageRecord> rec;
  u128 hash() const { return rec->hash(); }
};

}  // namespace lanyx_library::visualize
