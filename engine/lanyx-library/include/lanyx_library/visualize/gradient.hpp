// Gradients: linear, radial and conic colour gradients over processed stops.
//
// A gradient value (`foundations::Gradient`) is its kind and one shared,
// immutable `GradientRecord`; copying it adds a reference. Every stored stop
// list runs from offset exactly 0 to exactly 1 without decreasing, its
// colours already in the gradient's space. Operations that derive a gradient
// (`with_relative`, `sharp`, `repeat`) build a new record: a record caches
// its hash, so it is never changed once made.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/value.hpp"
#include "lanyx_library/layout/geom.hpp"
#include "lanyx_library/visualize/color.hpp"

namespace lanyx_library::visualize {

using foundations::Smart;
using layout::Axes;

// The box a gradient's or tiling's ratios refer to.
enum class RelativeTo : uint8_t { Self_, Parent };
using Placement = Smart<RelativeTo>;

enum class GradientKind : uint8_t { Linear, Radial, Conic };

// A stop as written: a colour, with an offset or without.
struct GradientStop {
  Color color;
  std::optional<Ratio> offset;
};

// A position on a gradient.
struct RatioOrAngle {
  std::variant<Ratio, Angle> v;
};

// A stored stop.
struct ColorStop {
  Color color;
  Ratio offset;
  friend bool operator==(const ColorStop& a, const ColorStop& b) {
    return a.color == b.color && a.offset == b.offset;
  }
  bool same_rendering(const ColorStop& o) const { return color.same_rendering(o.color) && offset == o.offset; }
};

struct ProcessedStops {
  std::vector<ColorStop> stops;
  ColorSpace space;
};

// The fields of a gradient; each kind reads only its own.
struct GradientFields {
  GradientKind kind = GradientKind::Linear;
  std::vector<ColorStop> stops;
  Angle angle;                                              // linear, conic
  Axes<Ratio> center{Ratio::of(0.5), Ratio::of(0.5)};       // radial, conic
  Ratio radius = Ratio::of(0.5);                            // radial
  Axes<Ratio> focal_center{Ratio::of(0.5), Ratio::of(0.5)};  // radial
  Ratio focal_radius;                                       // radial
  ColorSpace space = ProcessColorSpace::Oklab;
  Placement relative;
  bool anti_alias = true;
};

class GradientRecord final : public foundations::Opaque {
 public:
  explicit GradientRecord(GradientFields f) : fields(std::move(f)) {}
  const GradientFields fields;

  std::string repr() const override;
  std::string debug() const override { return debug_form(false); }
  std::string debug_form(bool pretty) const;
  bool equals(const Opaque& other) const override;
  // The fields after the kind (the value's hash writes the kind first).
  void hash(lanyx_utils::hash::DynSink& h) const override;
};

foundations::Gradient make_gradient(GradientFields f);
// Whether two gradients draw alike: equal, but with the stop colours
// compared at full precision (`Color::same_rendering`).
bool same_rendering(const foundations::Gradient& a, const foundations::Gradient& b);
const GradientFields& fields_of(const foundations::Gradient& g);

// The stops as written into the stored list and its space; memoised. Stop
// errors point at the stops' spans (their hints name the space's span when
// it has one).
diag::SourceResult<ProcessedStops> process_stops(std::span<const lanyx_syntax::Spanned<GradientStop>> stops,
                                                 const lanyx_syntax::Spanned<Smart<ColorSpace>>& space);

// The colour at a position (ratio, or angle as a fraction of a turn).
Color sample(const foundations::Gradient& g, RatioOrAngle at);
// The colour at t in [0, 1] between the two neighbouring stops.
Color sample_stops(std::span<const ColorStop> stops, const ColorSpace& space, double t);

foundations::Gradient with_relative(const foundations::Gradient& g, RelativeTo relative);

// The debug form of a placement.
std::string placement_debug(const Placement& p, bool pretty);

// The scope of the `gradient` type (named by the type registry).
void gradient_scope(foundations::Scope& s);

}  // namespace lanyx_library::visualize

namespace lanyx_library::foundations {

template <>
struct Cast<visualize::RelativeTo> {
  static CastInfo input();
  static CastInfo output() { return input(); }
  static bool castable(const Value& v);
  static HintedResult<visualize::RelativeTo> from_value(Value v);
};

template <>
struct Cast<visualize::GradientStop> {
  static CastInfo input() { return CastInfo::type(types::kColor) + CastInfo::type(types::kArray); }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) { return v.is(Kind::Color) || v.is(Kind::Array); }
  static HintedResult<visualize::GradientStop> from_value(Value v);
};

template <>
struct Cast<visualize::RatioOrAngle> {
  static CastInfo input() { return CastInfo::type(types::kRatio) + CastInfo::type(types::kAngle); }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) { return v.is(Kind::Ratio) || v.is(Kind::Angle); }
  static HintedResult<visualize::RatioOrAngle> from_value(Value v);
};

template <>
struct Cast<Gradient> {
  static CastInfo input() { return CastInfo::type(types::kGradient); }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) { return v.is(Kind::Gradient); }
  static HintedResult<Gradient> from_value(Value v) {
    if (!v.is(Kind::Gradient)) return input().error(v);
    return v.as_gradient();
  }
};

inline Value into_value(Gradient g) { return Value::gradient(std::move(g)); }

}  // namespace lanyx_library::foundations
