// Gradient records: stop processing, sampling, source text, debug form,
// equality and hashing, and the casts of stops, positions and placements.
#include "lanyx_library/visualize/gradient.hpp"

#include <cmath>

#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/visualize/color_script.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_library::visualize {

using diag::Diagnostics;
using diag::SourceDiagnostic;
using foundations::Value;
using lanyx_syntax::Spanned;
using lanyx_utils::hash::DynSink;

namespace {

constexpr double kTau = 6.283185307179586;
// Tolerance in radians for recognising directions in `repr`. Doubles near pi/2 are already this
// far apart, so under the strict comparison the three non-zero directions match only their exact
// constants; just the test against 0 has real slack.
constexpr double kEpsilon = 2.220446049250313e-16;

std::string pct(Ratio r) { return foundations::format_float(100.0 * r.get(), 2, false, "%"); }
std::string deg(Angle a) { return foundations::format_float(a.to_deg(), 2, false, "deg"); }
std::string pair(const Axes<Ratio>& p) { return "(" + pct(p.x) + ", " + pct(p.y) + ")"; }
bool is_half(const Axes<Ratio>& p) { return p.x.get() == 0.5 && p.y.get() == 0.5; }

// The angle brought into [0, 2pi).
double reduced(Angle a) {
  // `fmod` keeps the sign of its first operand, so -90deg gives -pi/2 and needs one more turn to
  // become 3pi/2; 450deg comes out as pi/2.
  double r = std::fmod(a.get(), kTau);
  return r < 0 ? r + kTau : r;
}

// Oklab is the default space and prints as nothing. Any other part ends in ", " because the stops
// follow it; a space without a process form is a spot space and prints its own text.
std::string space_part(const ColorSpace& s) {
  if (const ProcessColorSpace* p = s.process()) {
    if (*p == ProcessColorSpace::Oklab) return "";
    return "space: " + std::string(*space_function(*p).name()) + ", ";
  }
  return "space: " + s.spot()->repr() + ", ";
}

std::string relative_part(const Placement& p) {
  if (p.is_auto()) return "";
  return std::string("relative: ") + (p.custom_value() == RelativeTo::Self_ ? "\"self\"" : "\"parent\"") + ", ";
}

// Writes the stops as pairs and also the parenthesis that closes the constructor call opened by
// `repr`, so it has to come last. Two stops end as `(..., 0%), (..., 100%))`.
std::string stops_part(const std::vector<ColorStop>& stops) {
  std::string out;
  for (size_t i = 0; i < stops.size(); ++i) {
    if (i) out += ", ";
    out += "(" + stops[i].color.repr() + ", " + pct(stops[i].offset) + ")";
  }
  return out + ")";
}

std::string axes_debug(const Axes<Ratio>& p) { return "Axes(" + layout::debug(p.x) + ", " + layout::debug(p.y) + ")"; }

void hash_axes(DynSink& h, const Axes<Ratio>& p) {
  p.x.hash_into(h);
  p.y.hash_into(h);
}

}  // namespace

// ---- Records.

std::string GradientRecord::repr() const {
  const GradientFields& f = fields;
  std::string out;
  switch (f.kind) {
    case GradientKind::Linear: {
      out = "gradient.linear(";
      // The reduced angle only picks the direction name. Left to right, angle 0, is the default
      // and leaves the first branch empty.
      double a = reduced(f.angle);
      if (std::fabs(a) < kEpsilon) {
      } else if (std::fabs(a - 1.5707963267948966) < kEpsilon) {
        out += "dir: ttb, ";
      } else if (std::fabs(a - 3.141592653589793) < kEpsilon) {
        out += "dir: rtl, ";
      } else if (std::fabs(a - 4.71238898038469) < kEpsilon) {
        out += "dir: btt, ";
      } else {
        // The angle is printed as stored, not reduced: 405deg matches no direction as 45deg, yet
        // still reads `angle: 405deg`.
        out += "angle: " + deg(f.angle) + ", ";
      }
      break;
    }
    case GradientKind::Radial:
      out = "gradient.radial(";
      if (!is_half(f.center)) out += "center: " + pair(f.center) + ", ";
      if (f.radius.get() != 0.5) out += "radius: " + pct(f.radius) + ", ";
      // Compared with the center and not with 50%: an `auto` focal center was stored as a copy of
      // the center, so leaving it out brings back the same value.
      if (!(f.focal_center.x == f.center.x && f.focal_center.y == f.center.y)) {
        out += "focal-center: " + pair(f.focal_center) + ", ";
      }
      if (f.focal_radius.get() != 0.0) out += "focal-radius: " + pct(f.focal_radius) + ", ";
      break;
    case GradientKind::Conic:
      out = "gradient.conic(";
      if (std::fabs(reduced(f.angle)) > kEpsilon) out += "angle: " + deg(f.angle) + ", ";
      if (!is_half(f.center)) out += "center: " + pair(f.center) + ", ";
      break;
  }
  return out + space_part(f.space) + relative_part(f.relative) + stops_part(f.stops);
}

std::string placement_debug(const Placement& p, bool pretty) {
  if (p.is_auto()) return "Auto";
  std::string name = p.custom_value() == RelativeTo::Self_ ? "Self_" : "Parent";
  return pretty ? "Custom(\n    " + name + ",\n)" : "Custom(" + name + ")";
}

std::string GradientRecord::debug_form(bool pretty) const {
  const GradientFields& f = fields;
  std::string stops = "[";
  for (size_t i = 0; i < f.stops.size(); ++i) {
    if (i) stops += ", ";
    stops += "(" + f.stops[i].color.debug() + ", " + layout::debug(f.stops[i].offset) + ")";
  }
  stops += "]";
  std::vector<std::pair<std::string_view, std::string>> parts = {{"stops", stops}};
  const char* name = "LinearGradient";
  switch (f.kind) {
    case GradientKind::Linear: parts.push_back({"angle", layout::debug(f.angle)}); break;
    case GradientKind::Radial:
      name = "RadialGradient";
      parts.push_back({"center", axes_debug(f.center)});
      parts.push_back({"radius", layout::debug(f.radius)});
      parts.push_back({"focal_center", axes_debug(f.focal_center)});
      parts.push_back({"focal_radius", layout::debug(f.focal_radius)});
      break;
    case GradientKind::Conic:
      name = "ConicGradient";
      parts.push_back({"angle", layout::debug(f.angle)});
      parts.push_back({"center", axes_debug(f.center)});
      break;
  }
  parts.push_back({"space", f.space.debug(pretty)});
  parts.push_back({"relative", placement_debug(f.relative, pretty)});
  parts.push_back({"anti_alias", f.anti_alias ? "true" : "false"});
  std::string out = std::string(name) + (pretty ? " {\n" : " { ");
  for (size_t i = 0; i < parts.size(); ++i) {
    if (pretty) {
      std::string value = parts[i].second;
      // Indents every line of a nested value after the first by four more spaces. The search
      // resumes just behind the newline found, in the inserted spaces, so no newline is handled
      // twice.
      for (size_t at = value.find('\n'); at != std::string::npos; at = value.find('\n', at + 1)) {
        value.insert(at + 1, "    ");
      }
      out += "    " + std::string(parts[i].first) + ": " + value + ",\n";
    } else {
      out += (i ? ", " : "") + std::string(parts[i].first) + ": " + parts[i].second;
    }
  }
  return out + (pretty ? "}" : " }");
}

namespace {

// Every field but the stops equal.
bool same_geometry(const GradientFields& a, const GradientFields& b) {
  // Also compares fields the kind does not use; the constructors leave those at their defaults.
  // The stops are left to the two callers, which compare them differently: `equals` with `==`,
  // `same_rendering` with a test of its own.
  return a.kind == b.kind && a.angle == b.angle && a.center.x == b.center.x && a.center.y == b.center.y &&
         a.radius == b.radius && a.focal_center.x == b.focal_center.x && a.focal_center.y == b.focal_center.y &&
         a.focal_radius == b.focal_radius && a.space == b.space && a.relative == b.relative &&
         a.anti_alias == b.anti_alias;
}

}  // namespace

bool GradientRecord::equals(const Opaque& other) const {
  const auto* o = dynamic_cast<const GradientRecord*>(&other);
  if (!o) return false;
  return fields.stops == o->fields.stops && same_geometry(fields, o->fields);
}

bool same_rendering(const foundations::Gradient& a, const foundations::Gradient& b) {
  if (a.data.get() == b.data.get()) return true;
  const GradientFields &x = fields_of(a), &y = fields_of(b);
  if (!same_geometry(x, y) || x.stops.size() != y.stops.size()) return false;
  for (size_t i = 0; i < x.stops.size(); ++i) {
    if (!x.stops[i].same_rendering(y.stops[i])) return false;
  }
  return true;
}

void GradientRecord::hash(DynSink& h) const {
  const GradientFields& f = fields;
  // The count goes first so that the end of the stop list is fixed and cannot run into the fields
  // behind it.
  h.write_usize(f.stops.size());
  for (const ColorStop& s : f.stops) {
    s.color.hash_into(h);
    s.offset.hash_into(h);
  }
  switch (f.kind) {
    case GradientKind::Linear: f.angle.hash_into(h); break;
    case GradientKind::Radial:
      hash_axes(h, f.center);
      f.radius.hash_into(h);
      hash_axes(h, f.focal_center);
      f.focal_radius.hash_into(h);
      break;
    case GradientKind::Conic:
      f.angle.hash_into(h);
      hash_axes(h, f.center);
      break;
  }
  f.space.hash_into(h);
  // 0 or 1 tells auto from custom, and the value follows only for custom. Everything hashed here
  // is also compared by `equals`, so a field added to the hash has to be added to `same_geometry`
  // too.
  h.write_isize(f.relative.is_auto() ? 0 : 1);
  if (!f.relative.is_auto()) h.write_isize(int64_t(f.relative.custom_value()));
  h.write_u8(f.anti_alias ? 1 : 0);
}

foundations::Gradient make_gradient(GradientFields f) {
  // The kind is kept twice, as a tag beside the pointer and inside the record. Both come from the
  // same `f` here, read before it is moved away, so they agree.
  uint8_t kind = uint8_t(f.kind);
  return foundations::Gradient{kind, foundations::Arc<foundations::Opaque>(new GradientRecord(std::move(f)))};
}

const GradientFields& fields_of(const foundations::Gradient& g) {
  // The unchecked cast holds because `make_gradient` stores a `GradientRecord`. The reference
  // points into the record, so it must not outlive the last handle to it.
  return static_cast<const GradientRecord*>(g.data.get())->fields;
}

foundations::Gradient with_relative(const foundations::Gradient& g, RelativeTo relative) {
  GradientFields f = fields_of(g);
  f.relative = Placement::custom(relative);
  return make_gradient(std::move(f));
}

// ---- Stop processing.

namespace {

// The arguments of stop processing, hashed as the memo key (spans included:
// the diagnostics point at them).
struct StopsKey {
  // Both members borrow the arguments of `process_stops`, so a key is usable only while those
  // live.
  std::span<const Spanned<GradientStop>> stops;
  const Spanned<Smart<ColorSpace>>* space;

  template <class H>
  void hash_into(H& h) const {
    h.write_usize(stops.size());
    for (const auto& s : stops) {
      s.v.color.hash_into(h);
      // The flag byte keeps a stop without an offset apart from one with an offset; without it the
      // span hashed next could pass for one.
      h.write_u8(s.v.offset ? 1 : 0);
      if (s.v.offset) s.v.offset->hash_into(h);
      s.span.hash_into(h);
    }
    h.write_u8(space->v.is_auto() ? 1 : 0);
    if (space->v.is_custom()) space->v.custom_value().hash_into(h);
    space->span.hash_into(h);
  }
};

SourceDiagnostic at(Span span, std::string message, std::vector<std::string> hints = {}) {
  SourceDiagnostic d = SourceDiagnostic::error(span, std::move(message));
  d.with_hints(std::move(hints));
  return d;
}

diag::SourceResult<ProcessedStops> process(const StopsKey& key) {
  const auto& stops = key.stops;
  bool hinted = !key.space->span.is_detached();
  ColorSpace space = key.space->v.is_custom()
                         ? key.space->v.custom_value()
                         : automatic_space(stops, [](const Spanned<GradientStop>& s) -> const Color& { return s.v.color; });

  auto convert = [&](const Spanned<GradientStop>& s) -> diag::SourceResult<Color> {
    auto c = s.v.color.to_space(space);
    if (c) return std::move(*c);
    SourceDiagnostic d = at(s.span, c.error().message(), c.error().hints());
    // The last hint points at the space argument that asked for the space.
    if (hinted) d.spanned_hint("gradient color mixing space specified here", key.space->span);
    return Diagnostics{std::move(d)};
  };

  ProcessedStops out{{}, space};
  bool any_offset = false;
  for (const auto& s : stops) any_offset |= s.v.offset.has_value();
  if (!any_offset) {
    double n = double(stops.size());
    for (size_t i = 0; i < stops.size(); ++i) {
      CV_TRY(Color c, convert(stops[i]));
      // Spreads the stops evenly: five get 0, 0.25, 0.5, 0.75 and 1. A single stop gives 0/0, a
      // NaN, which becomes 0.
      double t = double(i) / (n - 1.0);
      out.stops.push_back({std::move(c), Ratio::of(std::isnan(t) ? 0.0 : t)});
    }
    return out;
  }

  // Starting below every finite number lets the first stop pass; its range is checked later. Equal
  // neighbours pass too, since only a smaller offset is refused, and two stops at one offset make
  // a hard edge.
  double last = -INFINITY;
  for (const auto& s : stops) {
    if (!s.v.offset) {
      return Diagnostics{at(s.span, "either all stops must have an offset or none of them can",
                            {"try adding an offset to all stops"})};
    }
    if (s.v.offset->get() < last) return Diagnostics{at(s.span, "offsets must be in monotonic order")};
    last = s.v.offset->get();
  }
  for (const auto& s : stops) {
    CV_TRY(Color c, convert(s));
    double o = s.v.offset->get();
    if (o > 1.0 || o < 0.0) return Diagnostics{at(s.span, "offset must be between 0 and 1")};
    out.stops.push_back({std::move(c), *s.v.offset});
  }
  // There is at least one stop here, because some stop had an offset, so `front` and `back` are
  // valid. `sample_stops` relies on the ends lying at exactly 0 and 1.
  if (out.stops.front().offset.get() != 0.0) {
    return Diagnostics{
        at(stops.front().span, "first stop must have an offset of 0", {"try setting this stop to `0%`"})};
  }
  if (out.stops.back().offset.get() != 1.0) {
    return Diagnostics{
        at(stops.back().span, "last stop must have an offset of 100%", {"try setting this stop to `100%`"})};
  }
  return out;
}

}  // namespace

diag::SourceResult<ProcessedStops> process_stops(std::span<const Spanned<GradientStop>> stops,
                                                 const Spanned<Smart<ColorSpace>>& space) {
  // One cache serves all calls. Its value type is the whole result, errors included, which is why
  // the spans belong to the key.
  static lanyx_utils::memo::Cache<diag::SourceResult<ProcessedStops>, const StopsKey&> cache("process_stops");
  return cache.call(process, StopsKey{stops, &space});
}

// ---- Sampling.

Color sample_stops(std::span<const ColorStop> stops, const ColorSpace& space, double t) {
  // Expects at least one stop, offsets in ascending order, and the last at 1.
  t = std::clamp(t, 0.0, 1.0);
  size_t n = stops.size();
  size_t base = 0, size = n;
  // Binary search for the last stop whose offset lies below `t`, or index 0 if there is none.
  // Example: offsets 0, 0.5, 1 and t = 0.7 end with base = 1, so h = 2, and f = 0.2 / 0.5 = 0.4.
  while (size > 1) {
    size_t half = size / 2, mid = base + half;
    if (stops[mid].offset.get() < t) base = mid;
    size -= half;
  }
  size_t h = base + (stops[base].offset.get() < t ? 1 : 0);
  // No stop lies below `t`, which with a first offset of 0 means t = 0. Among several stops at 0
  // the last one's colour is taken.
  if (h == 0) {
    size_t j = 1;
    while (j < n && stops[j].offset.get() == 0.0) ++j;
    return stops[j - 1].color;
  }
  const ColorStop &l = stops[h - 1], &r = stops[h];
  // The divisor cannot be 0: `l` lies strictly below `t` and `r` at or above it. With two stops at
  // one offset and `t` exactly there, `r` is the earlier one and f is 1, so its colour wins.
  double f = (t - l.offset.get()) / (r.offset.get() - l.offset.get());
  const WeightedColor pair[2] = {{l.color, 1.0 - f}, {r.color, f}};
  auto mixed = Color::mix(pair, space);
  // Stored stops are in the space and their weights sum to 1: mixing them
  // cannot fail.
  if (!mixed) std::abort();
  return std::move(*mixed);
}

Color sample(const foundations::Gradient& g, RatioOrAngle at) {
  double t;
  if (const Ratio* r = std::get_if<Ratio>(&at.v)) {
    t = r->get();
  } else {
    // An angle wraps around: 450deg counts as 90deg and gives 0.25. A ratio does not: 150% is
    // clamped to 1 below.
    t = reduced(std::get<Angle>(at.v)) / kTau;
  }
  // The NaN test comes first because `clamp` would pass a NaN through.
  t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
  const GradientFields& f = fields_of(g);
  return sample_stops(f.stops, f.space, t);
}

}  // namespace lanyx_library::visualize

namespace lanyx_library::foundations {

CastInfo Cast<visualize::RelativeTo>::input() {
  return CastInfo::value(Value::str(Str("self")), "Relative to itself (its own bounding box).") +
         CastInfo::value(Value::str(Str("parent")), "Relative to its parent (the parent's bounding box).");
}

bool Cast<visualize::RelativeTo>::castable(const Value& v) {
  return v.is(Kind::Str) && (v.as_str().view() == "self" || v.as_str().view() == "parent");
}

HintedResult<visualize::RelativeTo> Cast<visualize::RelativeTo>::from_value(Value v) {
  // After this test the text is one of the two words, so anything but "self" is "parent".
  if (!castable(v)) return input().error(v);
  return v.as_str().view() == "self" ? visualize::RelativeTo::Self_ : visualize::RelativeTo::Parent;
}

HintedResult<visualize::GradientStop> Cast<visualize::GradientStop>::from_value(Value v) {
  // A bare colour leaves its offset open; `process` later fills it in or refuses the mixture.
  if (v.is(Kind::Color)) return visualize::GradientStop{v.as_color(), std::nullopt};
  if (!v.is(Kind::Array)) return input().error(v);
  const Array& items = v.as_array();
  if (items.size() != 2) return HintedString("a color stop must contain exactly two entries");
  if (!items[0].is(Kind::Color)) return CastInfo::type(types::kColor).error(items[0]);
  CV_TRY(Ratio offset, Cast<Ratio>::from_value(items[1]));
  return visualize::GradientStop{items[0].as_color(), offset};
}

HintedResult<visualize::RatioOrAngle> Cast<visualize::RatioOrAngle>::from_value(Value v) {
  if (v.is(Kind::Angle)) return visualize::RatioOrAngle{v.as_angle()};
  if (v.is(Kind::Ratio)) return visualize::RatioOrAngle{v.as_ratio()};
  return input().error(v);
}

}  // namespace lanyx_library::foundations
