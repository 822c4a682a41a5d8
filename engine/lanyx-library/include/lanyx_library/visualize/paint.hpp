// Paints (what fills and strokes use: a colour, a gradient or a tiling),
// and the strokes, curves, shapes and images that frames hold.
//
// stand-in (strokes, shapes, images only): the least that frame items need
// of them; the stroke and shape layouts replace `FixedStroke`, `Shape` and
// `Curve`, the image subsystem `Image` with its decoded record.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/value.hpp"
#include "lanyx_library/layout/geom.hpp"

namespace lanyx_library::visualize {

using layout::Abs;
using layout::Point;
using layout::Size;
using u128 = unsigned __int128;

// A solid colour, a gradient or a tiling, in this order (the order is the
// hash discriminant).
struct Paint {
  std::variant<foundations::Color, foundations::Gradient, foundations::Tiling> paint;

  // The colour, gradient or tiling value that holds the same colour or record.
  foundations::Value into_value() const;
  // The same paint placed relative to its parent (a gradient or tiling is
  // copied; the paint itself is unchanged).
  Paint parent_relative() const;
  std::string repr() const;
  std::string debug() const;
  friend bool operator==(const Paint& a, const Paint& b);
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

namespace lanyx_library::foundations {

// A colour, gradient or tiling value.
template <>
struct Cast<visualize::Paint> {
  static CastInfo input() {
    return CastInfo::type(types::kColor) + CastInfo::type(types::kGradient) + CastInfo::type(types::kTiling);
  }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) { return v.is(Kind::Color) || v.is(Kind::Gradient) || v.is(Kind::Tiling); }
  static HintedResult<visualize::Paint> from_value(Value v);
};

inline Value into_value(const visualize::Paint& p) { return p.into_value(); }

}  // namespace lanyx_library::foundations
