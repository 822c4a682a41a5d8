// The `gradient` type of the scripting language: the three constructors,
// `sharp` and `repeat`, the read-only methods, sampling and the type's scope.
#include <algorithm>
#include <cmath>
#include <string>

#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/visualize/color_script.hpp"
#include "lanyx_library/visualize/gradient.hpp"

namespace lanyx_library::visualize {
namespace {

using diag::Diagnostics;
using diag::SourceDiagnostic;
using foundations::Args;
using foundations::Array;
using foundations::CastInfo;
using foundations::Func;
using foundations::Gradient;
using foundations::NativeParam;
using foundations::Value;
using lanyx_syntax::Spanned;
namespace native = foundations::native;
namespace types = foundations::types;

using Stops = std::vector<Spanned<GradientStop>>;
using SpaceArg = Spanned<Smart<ColorSpace>>;

// The most stops a gradient may have: every colour map sixteen times over,
// or two thousand sharp bands. Every stop costs the exporter a function
// (more where it refines a mixing space the viewer lacks) and every viewer
// a band to draw, and no drawing shows this many apart. A count that would
// make more is refused where it is written, before anything is made, so
// that a few characters of script cannot hold a compile for minutes.
constexpr uint64_t kMaxStops = uint64_t(1) << 12;

Diagnostics too_few_stops(Span call) {
  SourceDiagnostic d = SourceDiagnostic::error(call, "a gradient must have at least two stops");
  d.hints.push_back("try filling the shape with a single color instead");
  return {std::move(d)};
}

Diagnostics too_many_stops(Span call) {
  return {SourceDiagnostic::error(call, "a gradient must have at most " + std::to_string(kMaxStops) + " stops")};
}

// The stops checked for their number and processed into `f`.
diag::SourceResult<Gradient> build(Span call, const Stops& stops, const SpaceArg& space, GradientFields f) {
  // The count is checked before processing, so an oversized list is refused before its colours are
  // converted. `f` arrives with kind and geometry set; this step adds the stops and the space they
  // were converted to.
  if (stops.size() < 2) return too_few_stops(call);
  if (stops.size() > kMaxStops) return too_many_stops(call);
  CV_TRY(ProcessedStops processed, process_stops(stops, space));
  f.stops = std::move(processed.stops);
  f.space = std::move(processed.space);
  return make_gradient(std::move(f));
}

diag::SourceResult<Gradient> linear(Span call, Stops stops, SpaceArg space, Placement relative, Args& rest) {
  GradientFields f;
  f.kind = GradientKind::Linear;
  f.relative = relative;
  // An angle wins; `dir` is then left for the caller to refuse.
  CV_TRY(std::optional<Angle> angle, rest.named<Angle>("angle"));
  if (angle) {
    f.angle = *angle;
  } else {
    CV_TRY(std::optional<layout::Dir> dir, rest.named<layout::Dir>("dir"));
    // Left to right or no `dir` keeps 0, as an empty optional equals none of the three values. The
    // constants are the ones `repr` compares with, so a gradient made with `dir: ttb` prints as
    // `dir: ttb` again; change them together.
    double a = 0.0;
    if (dir == layout::Dir::RTL) a = 3.141592653589793;
    if (dir == layout::Dir::TTB) a = 1.5707963267948966;
    if (dir == layout::Dir::BTT) a = 4.71238898038469;
    f.angle = Angle::of(a);
  }
  return build(call, stops, space, std::move(f));
}

diag::SourceResult<Gradient> radial(Span call, Stops stops, SpaceArg space, Placement relative, Axes<Ratio> center,
                                    Ratio radius, Smart<Axes<Ratio>> focal_center, Spanned<Ratio> focal_radius) {
  // `build` checks the count as well, but only at the end; testing it here first reports a wrong
  // count ahead of any error about the circles.
  if (stops.size() < 2) return too_few_stops(call);
  if (stops.size() > kMaxStops) return too_many_stops(call);
  // Equal radii pass this test but not the next: their difference is 0, and no distance is below
  // 0.
  if (focal_radius.v.get() > radius.get()) {
    SourceDiagnostic d = SourceDiagnostic::error(focal_radius.span, "the focal radius must be smaller than the end radius");
    d.hints.push_back("try using a focal radius of `0%` instead");
    return Diagnostics{std::move(d)};
  }
  // An `auto` focal center becomes the center itself, so the distance is 0 and the next check
  // fails only for equal radii.
  Axes<Ratio> focal = focal_center.is_auto() ? center : focal_center.custom_value();
  double dx = (focal.x - center.x).get(), dy = (focal.y - center.y).get();
  double d = Ratio::of(std::sqrt(Ratio::of(dx * dx + dy * dy).get())).get();
  // The focal circle lies inside when the distance plus its radius stays below the end radius.
  // With a radius of 50% and centers 20% apart, a focal radius of 10% passes (0.2 < 0.4) and one
  // of 40% is refused (0.2 >= 0.1). A circle that touches from inside is refused too.
  if (d >= (radius - focal_radius.v).get()) {
    SourceDiagnostic e = SourceDiagnostic::error(call, "the focal circle must be inside of the end circle");
    e.hints.push_back("try using a focal center of `auto` instead");
    return Diagnostics{std::move(e)};
  }
  GradientFields f;
  f.kind = GradientKind::Radial;
  f.relative = relative;
  f.center = center;
  f.radius = radius;
  f.focal_center = focal;
  f.focal_radius = focal_radius.v;
  return build(call, stops, space, std::move(f));
}

diag::SourceResult<Gradient> conic(Span call, Stops stops, Angle angle, SpaceArg space, Placement relative,
                                   Axes<Ratio> center) {
  GradientFields f;
  f.kind = GradientKind::Conic;
  // The angle is stored as given, not reduced to one turn. It does not affect sampling either,
  // which reads just the stops and the space.
  f.angle = angle;
  f.relative = relative;
  f.center = center;
  return build(call, stops, space, std::move(f));
}

// ---- Derived gradients.

// `stops` without the entries that draw like their predecessor. Colours
// compare at full precision: script equality ignores a grey's alpha, and
// merging on it would turn a hard edge into a fade.
std::vector<ColorStop> dedup(std::vector<ColorStop> stops) {
  // `kept` is both the number of stops kept so far and the next free slot. For A, A, B the second
  // A is skipped, B moves to slot 1, and the tail from slot 2 is erased.
  size_t kept = 0;
  for (size_t i = 0; i < stops.size(); ++i) {
    // Compared with the last kept stop, not with stops[i - 1], which may already have been moved
    // away.
    if (kept > 0 && stops[kept - 1].same_rendering(stops[i])) continue;
    if (kept != i) stops[kept] = std::move(stops[i]);
    ++kept;
  }
  stops.erase(stops.begin() + std::ptrdiff_t(kept), stops.end());
  return stops;
}

diag::SourceResult<Gradient> sharp(Gradient self, Spanned<uint64_t> steps, Spanned<Ratio> smoothness) {
  uint64_t n = steps.v;
  if (n < 2) return Diagnostics{SourceDiagnostic::error(steps.span, "sharp gradients must have at least two stops")};
  // Each step makes two stops, so half the limit, 2048 steps, is the most; the bound also comes
  // before the `reserve` of 2 * n.
  if (n > kMaxStops / 2) {
    return Diagnostics{
        SourceDiagnostic::error(steps.span, "number of steps must be at most " + std::to_string(kMaxStops / 2))};
  }
  double s = smoothness.v.get();
  if (s < 0.0 || s > 1.0) {
    return Diagnostics{SourceDiagnostic::error(smoothness.span, "smoothness must be between 0 and 1")};
  }
  // How far each inner band edge is pulled in. With n = 4 and smoothness 100% it is 1/16: the
  // second band is flat from 0.3125 to 0.4375 instead of 0.25 to 0.5, and the gaps between bands
  // become fades. With 0% neighbouring bands share an offset and the edge is hard.
  double e = s / (4.0 * double(n));
  std::vector<ColorStop> stops;
  stops.reserve(2 * n);
  for (uint64_t l = 0; l < n; ++l) {
    // Bands take evenly spaced samples including both ends: four bands sample at 0, 1/3, 2/3 and
    // 1, so the first and last band show the end colours of the source.
    Color c = sample(self, RatioOrAngle{Ratio::of(double(l) / double(n - 1))});
    // The outermost edges are not pulled in, so the offsets still start at 0 and end at 1, which
    // `sample_stops` needs.
    double start = double(l) / double(n) + (l == 0 ? 0.0 : e);
    double end = double(l + 1) / double(n) - (l == n - 1 ? 0.0 : e);
    stops.push_back({c, Ratio::of(start)});
    stops.push_back({std::move(c), Ratio::of(end)});
  }
  // The result skips `process_stops`, so this function has to keep the stop rules itself:
  // ascending offsets, ends at 0 and 1, colours in the gradient's space. Everything but the stops
  // and anti-aliasing is copied.
  GradientFields f = fields_of(self);
  f.stops = dedup(std::move(stops));
  f.anti_alias = false;
  return make_gradient(std::move(f));
}

diag::SourceResult<Gradient> repeat(Gradient self, Spanned<uint64_t> repetitions, bool mirror) {
  uint64_t n = repetitions.v;
  if (n == 0) return Diagnostics{SourceDiagnostic::error(repetitions.span, "must repeat at least once")};
  const GradientFields& in = fields_of(self);
  // Integer division rounds down: a gradient with 3 stops may repeat 1365 times, giving 4095. The
  // `max` guards against dividing by 0 for an empty list. Once `n` is within this bound, n * size
  // cannot overflow in the `reserve` below.
  uint64_t most = kMaxStops / std::max<uint64_t>(in.stops.size(), 1);
  if (n > most) {
    // The bound follows from the stops this gradient already has; say so,
    // or "at most 1" reads as a rule of `repeat` itself.
    return Diagnostics{SourceDiagnostic::error(
        repetitions.span, "number of repetitions must be at most " + std::to_string(most) +
                              " (a gradient may have at most " + std::to_string(kMaxStops) +
                              " stops, and this one has " + std::to_string(in.stops.size()) + ")")};
  }
  std::vector<ColorStop> stops;
  stops.reserve(n * in.stops.size());
  auto offset = [](double x) { return Ratio::of(std::isnan(x) ? 0.0 : x); };
  for (uint64_t r = 0; r < n; ++r) {
    bool flipped = mirror && r % 2 == 1;
    std::vector<ColorStop> copy;
    copy.reserve(in.stops.size());
    for (const ColorStop& s : in.stops) {
      double o = s.offset.get();
      // Copy `r` fills the range from r/n to (r+1)/n; a flipped one runs backwards through it.
      // With n = 2 and stops at 0, 0.25 and 1, the plain first copy gives 0, 0.125, 0.5, the
      // flipped second 1, 0.875, 0.5.
      double x = flipped ? (double(r + 1) - o) / double(n) : (o + double(r)) / double(n);
      copy.push_back({s.color, offset(x)});
    }
    // Flipping made the offsets descend; reversing restores the ascending order that sampling
    // needs, here 0.5, 0.875, 1.
    if (flipped) std::reverse(copy.begin(), copy.end());
    for (ColorStop& s : copy) stops.push_back(std::move(s));
  }
  GradientFields f = in;
  // A flipped copy starts with the colour and offset its predecessor ended on, and that double is
  // dropped here. Unmirrored copies meet at one offset with possibly different colours, which stay
  // as a hard edge.
  f.stops = dedup(std::move(stops));
  return make_gradient(std::move(f));
}

// ---- Reading a gradient.

Value kind(Gradient self);

// Gives the stops as processed, not as written: each has an offset, and its colour is in the
// mixing space. Each entry is a colour and a ratio, the pair form the stop cast accepts.
Value stops_of(Gradient self) {
  Array out;
  for (const ColorStop& s : fields_of(self).stops) {
    out.push_back(Value::array(Array({Value::color(s.color), Value::ratio(s.offset)})));
  }
  return Value::array(std::move(out));
}
Value space_of(Gradient self) { return space_value(fields_of(self).space); }
Value relative_of(Gradient self) {
  const Placement& p = fields_of(self).relative;
  if (p.is_auto()) return Value::auto_();
  return Value::str(lanyx_utils::Str(p.custom_value() == RelativeTo::Self_ ? "self" : "parent"));
}
Value pair_value(const Axes<Ratio>& p) { return Value::array(Array({Value::ratio(p.x), Value::ratio(p.y)})); }
Value angle_of(Gradient self) {
  const GradientFields& f = fields_of(self);
  // A radial gradient's record still has an angle field, left at its default; `none` keeps it from
  // looking like a setting.
  return f.kind == GradientKind::Radial ? Value() : Value::angle(f.angle);
}
Value center_of(Gradient self) {
  const GradientFields& f = fields_of(self);
  return f.kind == GradientKind::Linear ? Value() : pair_value(f.center);
}
Value radius_of(Gradient self) {
  const GradientFields& f = fields_of(self);
  return f.kind == GradientKind::Radial ? Value::ratio(f.radius) : Value();
}
Value focal_center_of(Gradient self) {
  const GradientFields& f = fields_of(self);
  // For a focal center given as `auto` this returns the center's coordinates, since `radial`
  // stored those.
  return f.kind == GradientKind::Radial ? pair_value(f.focal_center) : Value();
}
Value focal_radius_of(Gradient self) {
  const GradientFields& f = fields_of(self);
  return f.kind == GradientKind::Radial ? Value::ratio(f.focal_radius) : Value();
}

Color sample_at(Gradient self, RatioOrAngle t) { return sample(self, t); }
Array samples_at(Gradient self, std::vector<RatioOrAngle> ts) {
  Array out;
  out.reserve(ts.size());
  for (const RatioOrAngle& t : ts) out.push_back(Value::color(sample(self, t)));
  return out;
}

// ---- Records.

Value auto_value() { return Value::auto_(); }
// Defaults and accepted types are passed to the tables below as functions, so the tables can be
// constant expressions while the values are built on a call.
Value zero_ratio() { return Value::ratio(Ratio::zero()); }
Value half_ratio() { return Value::ratio(Ratio::of(0.5)); }
Value zero_angle() { return Value::angle(Angle()); }
Value half_pair() { return pair_value({Ratio::of(0.5), Ratio::of(0.5)}); }
Value no() { return Value::boolean(false); }
CastInfo stops_in() { return foundations::Cast<GradientStop>::input(); }
CastInfo space_in() {
  return CastInfo::type(types::kSpot) + CastInfo::any() + CastInfo::type(types::kAuto);
}
CastInfo relative_in() { return foundations::Cast<RelativeTo>::input() + CastInfo::type(types::kAuto); }
CastInfo dir_in() { return CastInfo::type(types::kDirection); }
CastInfo angle_in() { return CastInfo::type(types::kAngle); }
CastInfo gradient_out() { return CastInfo::type(types::kGradient); }
CastInfo func_out() { return CastInfo::type(types::kFunc); }
CastInfo array_out() { return CastInfo::type(types::kArray); }
CastInfo color_out() { return CastInfo::type(types::kColor); }
CastInfo space_out() { return CastInfo::type(types::kSpot) + CastInfo::any(); }
CastInfo relative_out() { return relative_in(); }
// `none` is listed because the getter returns it for kinds without the property; the same goes for
// the next two.
CastInfo angle_out() { return CastInfo::type(types::kAngle) + CastInfo::type(types::kNone); }
CastInfo array_or_none() { return CastInfo::type(types::kArray) + CastInfo::type(types::kNone); }
CastInfo ratio_or_none() { return CastInfo::type(types::kRatio) + CastInfo::type(types::kNone); }

constexpr NativeParam kStopsParam = native::variadic("stops", "The color stops of the gradient.").with_input(stops_in);
constexpr NativeParam kSpaceParam =
    native::named("space", "The color space in which to interpolate the gradient; Oklab by default.", auto_value)
        .with_input(space_in);
constexpr NativeParam kRelativeParam =
    native::named("relative",
                  "The relative placement of the gradient: the element itself, or its parent (the innermost box or "
                  "block, else the page).",
                  auto_value)
        .with_input(relative_in);

// `linear` has no C++ parameters for the last two entries; it reads them from `rest`, `angle`
// first.
constexpr NativeParam kLinearParams[] = {
    kStopsParam,
    kSpaceParam,
    kRelativeParam,
    native::optional("dir", "The direction of the gradient.").with_input(dir_in),
    native::required("angle", "The angle of the gradient.").with_input(angle_in),
};
constexpr NativeParam kRadialParams[] = {
    kStopsParam,
    kSpaceParam,
    kRelativeParam,
    native::named("center", "The center of the end circle; (50%, 50%) centers it in its container.", half_pair),
    native::named("radius", "The radius of the end circle; it must be bigger than the focal radius.", half_ratio),
    native::named("focal-center",
                  "The center of the focal circle; it must be inside the end circle and defaults to its center.",
                  auto_value),
    native::named("focal-radius", "The radius of the focal circle; it must be smaller than the end radius.",
                  zero_ratio),
};
// The entries follow the order of `conic`'s own parameters, with `angle` ahead of `space`; the
// radial table likewise follows `radial`.
constexpr NativeParam kConicParams[] = {
    kStopsParam,
    native::named("angle", "The angle of the gradient.", zero_angle),
    kSpaceParam,
    kRelativeParam,
    native::named("center", "The center of the circle; (50%, 50%) centers it in its container.", half_pair),
};
constexpr NativeParam kSelf = native::required("self", "");
constexpr NativeParam kSelfOnly[] = {kSelf};
constexpr NativeParam kSharpParams[] = {
    kSelf,
    native::required("steps", "The number of stops in the gradient."),
    native::named("smoothness", "How much to smooth the gradient.", zero_ratio),
};
constexpr NativeParam kRepeatParams[] = {
    kSelf,
    native::required("repetitions", "The number of times to repeat the gradient."),
    native::named("mirror",
                  "Whether every second repetition is mirrored; the first, and every odd-numbered one, stays "
                  "unchanged.",
                  no),
};
constexpr NativeParam kSampleParams[] = {kSelf, native::required("t", "The position at which to sample the gradient.")};
constexpr NativeParam kSamplesParams[] = {
    kSelf, native::variadic("ts", "The positions at which to sample the gradient.")};

}  // namespace

// Ties a C++ function to its parameter table and script name. `out` is a function that builds the
// return type. The macro is local to this list and undefined after it.
#define GRADIENT_FN(id, fn, table, nm, ttl, qn, doc, out)                                                   \
  LANYX_NATIVE(id, fn, table, .file = "visualize/gradient", .name = nm, .title = ttl, .docs = doc,          \
               .qualified_name = qn, .build_returns = out)

GRADIENT_FN(kLinear, linear, kLinearParams, "linear", "Linear Gradient", "Gradient::linear",
            "Creates a linear gradient, whose colors change along a straight line.", gradient_out);
GRADIENT_FN(kRadial, radial, kRadialParams, "radial", "Radial Gradient", "Gradient::radial",
            "Creates a radial gradient between a focal circle and an end circle.", gradient_out);
GRADIENT_FN(kConic, conic, kConicParams, "conic", "Conic Gradient", "Gradient::conic",
            "Creates a conic gradient, whose colors change around a center.", gradient_out);
GRADIENT_FN(kSharp, sharp, kSharpParams, "sharp", "Sharp", "Gradient::sharp",
            "Creates a sharp version of the gradient, with discrete jumps between colors; useful for color lists "
            "from a preset gradient.",
            gradient_out);
GRADIENT_FN(kRepeat, repeat, kRepeatParams, "repeat", "Repeat", "Gradient::repeat",
            "Repeats the gradient a given number of times, optionally mirroring every second repetition.",
            gradient_out);
// `kind` is only declared so far. Its body needs `kLinear`, `kRadial` and `kConic`, and this entry
// needs `kind`, so the definition follows after the list.
GRADIENT_FN(kKind, kind, kSelfOnly, "kind", "Kind", "Gradient::kind", "Returns the kind of the gradient.", func_out);
GRADIENT_FN(kStops, stops_of, kSelfOnly, "stops", "Stops", "Gradient::stops", "Returns the stops of the gradient.",
            array_out);
GRADIENT_FN(kSpace, space_of, kSelfOnly, "space", "Space", "Gradient::space",
            "Returns the mixing space of the gradient.", space_out);
GRADIENT_FN(kRelative, relative_of, kSelfOnly, "relative", "Relative", "Gradient::relative",
            "Returns the relative placement of the gradient.", relative_out);
GRADIENT_FN(kAngle, angle_of, kSelfOnly, "angle", "Angle", "Gradient::angle",
            "Returns the angle of the gradient; `none` unless it is linear or conic.", angle_out);
GRADIENT_FN(kCenter, center_of, kSelfOnly, "center", "Center", "Gradient::center",
            "Returns the center of the gradient; `none` unless it is radial or conic.", array_or_none);
GRADIENT_FN(kRadius, radius_of, kSelfOnly, "radius", "Radius", "Gradient::radius",
            "Returns the radius of the gradient; `none` unless it is radial.", ratio_or_none);
GRADIENT_FN(kFocalCenter, focal_center_of, kSelfOnly, "focal-center", "Focal Center", "Gradient::focal_center",
            "Returns the focal center of the gradient; `none` unless it is radial.", array_or_none);
GRADIENT_FN(kFocalRadius, focal_radius_of, kSelfOnly, "focal-radius", "Focal Radius", "Gradient::focal_radius",
            "Returns the focal radius of the gradient; `none` unless it is radial.", ratio_or_none);
GRADIENT_FN(kSample, sample_at, kSampleParams, "sample", "Sample", "Gradient::sample",
            "Samples the gradient at a position: a ratio between 0% and 100% or an angle; positions outside the "
            "range are clamped.",
            color_out);
GRADIENT_FN(kSamples, samples_at, kSamplesParams, "samples", "Samples", "Gradient::samples",
            "Samples the gradient at several positions and returns the colors as an array.", array_out);
#undef GRADIENT_FN

namespace {
Value kind(Gradient self) {
  // Indexed by the numeric value of the kind, so the order here has to match that of
  // `GradientKind`; a new kind needs an entry or the index runs past the end.
  static constexpr const foundations::NativeFuncData* kinds[] = {&kLinear, &kRadial, &kConic};
  return Value::func(Func::native(kinds[size_t(fields_of(self).kind)]));
}
}  // namespace

void gradient_scope(foundations::Scope& s) {
  // Constructors and methods go into the same scope. A function registered above still has to be
  // named in this list to be defined in it.
  for (const foundations::NativeFuncData* f :
       {&kLinear, &kRadial, &kConic, &kSharp, &kRepeat, &kKind, &kStops, &kSpace, &kRelative, &kAngle, &kCenter,
        &kRadius, &kFocalCenter, &kFocalRadius, &kSample, &kSamples}) {
    s.define(f);
  }
}

}  // namespace lanyx_library::visualize
