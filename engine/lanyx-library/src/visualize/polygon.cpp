// The polygon element and `polygon.regular`.
#include "lanyx_library/visualize/polygon.hpp"

#include <cmath>

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::foundations {
// The debug text of the stored vertices (the element's debug form names it
// in this namespace).
static std::string debug_text(const std::vector<layout::Axes<layout::Rel<Length>>>& v) {
  // The separator goes before each entry but the first, so an empty list gives "[]".
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + std::string("Axes(") + debug(v[i].x) + ", " + debug(v[i].y) + ")";
  return out + "]";
}
}  // namespace lanyx_library::foundations

namespace lanyx_library::visualize {

static std::string debug_text(FillRule r) { return r == FillRule::NonZero ? "NonZero" : "EvenOdd"; }

namespace {

constexpr double kPi = 3.141592653589793;

// A length keeps its absolute and em parts apart, so these helpers work on each part by itself and
// need no font size.
Length scaled(const Length& l, double f) { return Length{Abs::of(l.abs.get() * f), layout::Em::of(l.em.get() * f)}; }
Length plus(const Length& a, const Length& b) { return Length{a.abs + b.abs, layout::Em::of(a.em.get() + b.em.get())}; }
Length minus(const Length& a, const Length& b) { return Length{a.abs - b.abs, layout::Em::of(a.em.get() - b.em.get())}; }

// Whether `a` is smaller than `b`; lengths with both parts in play do not
// compare and count as not smaller.
bool smaller(const Length& a, const Length& b) {
  if (a.em.is_zero() && b.em.is_zero()) return a.abs.get() < b.abs.get();
  if (a.abs.is_zero() && b.abs.is_zero()) return a.em.get() < b.em.get();
  return false;
}

}  // namespace

// Places points on a circle of radius size/2 around (r, r), then shifts them so that they start at
// zero. For 1em and n = 3 the angles are 30, 150, 270 and 390 degrees; the points come out near
// (0.866, 0.75), (0, 0.75), (0.433, 0) and (0.866, 0.75) em.
Vertices regular_vertices(Length size, uint64_t n) {
  Length r = scaled(size, 0.5);
  std::vector<std::pair<Length, Length>> points;
  points.reserve(n + 1);
  // The bound is inclusive: the last point lies a full turn after the first and repeats it, up to
  // rounding.
  for (uint64_t i = 0; i <= n; ++i) {
    double frac = double(i) / double(n);
    if (std::isnan(frac)) frac = 0;
    // The starting angle puts the first two points at equal height for n of 2 or more, so the
    // polygon rests on a flat edge: 30 and 150 degrees for a triangle, 45 and 135 for a square.
    double theta = kPi * (0.5 - 1.0 / double(n)) + 2 * kPi * frac;
    if (std::isnan(theta)) theta = 0;
    points.push_back({plus(r, scaled(r, std::cos(theta))), plus(r, scaled(r, std::sin(theta)))});
  }
  // The search for the least x and y starts from the centre. For a size in a single unit, the
  // smaller value replaces the running one, and ties change nothing.
  Length ox = r, oy = r;
  for (const auto& [x, y] : points) {
    if (!smaller(ox, x)) ox = x;
    if (!smaller(oy, y)) oy = y;
  }
  Vertices out;
  out.reserve(points.size());
  for (const auto& [x, y] : points) {
    out.push_back(RelPoint{RelLength{Ratio::zero(), minus(x, ox)}, RelLength{Ratio::zero(), minus(y, oy)}});
  }
  return out;
}

namespace {

// For `fill`, the outer optional tells whether the argument was given and the inner one whether it
// holds a paint. Omitted arguments leave their fields unset.
diag::SourceResult<foundations::Content> regular(Span call,
                                                 std::optional<std::optional<Paint>> fill,
                                                 std::optional<AutoStroke> stroke, Length size,
                                                 uint64_t vertices) {
  // Checked before any vertex is built, since `regular_vertices` reserves and fills n + 1 points.
  if (vertices > kMaxRegularVertices) {
    return diag::Diagnostics{diag::SourceDiagnostic::error(
        call, "number of vertices must be at most " + std::to_string(kMaxRegularVertices))};
  }
  // The element is assembled directly here, without passing through `construct_polygon`, so the
  // size gets its own check. It is wrapped with a zero ratio because `is_finite` takes relative
  // lengths.
  if (!is_finite(RelLength{Ratio::zero(), size}))
    return diag::Diagnostics{non_finite_error(call, "polygon size")};
  PolygonElem e;
  e.vertices = regular_vertices(size, vertices);
  if (fill) e.fill.set(*fill);
  if (stroke) e.stroke.set(*stroke);
  return std::move(e).pack().spanned(call);
}

foundations::Value one_em() { return foundations::Value::length(Length::ems(1)); }
foundations::Value three() { return foundations::Value::integer(3); }
foundations::CastInfo content_out() { return foundations::CastInfo::type(foundations::types::kContent); }

// The entries stand in the order of `regular`'s parameters after `call`. `fill` and `stroke` carry
// no default, which is why they arrive there as optionals.
constexpr foundations::NativeParam kRegularParams[] = {
    foundations::native::named("fill", "How to fill the polygon."),
    foundations::native::named("stroke", "How to stroke the polygon."),
    foundations::native::named("size", "The diameter of the circumscribed circle.", one_em),
    foundations::native::named("vertices", "The number of vertices.", three),
};

}  // namespace

LANYX_NATIVE(kRegular, regular, kRegularParams, .file = "visualize/polygon", .name = "regular",
             .title = "Regular Polygon", .docs = "A regular polygon, inscribed in a circle of the given diameter.",
             .qualified_name = "PolygonElem::regular", .build_returns = content_out);

namespace {
void polygon_scope(foundations::Scope& s) { s.define(&kRegular); }

diag::SourceResult<foundations::Content> construct_polygon(Engine&, foundations::Args& args) {
  auto r = PolygonElem::construct_fields(args);
  if (!r) return std::move(r).error();
  // The first non-finite vertex ends construction, with the error placed on the arguments as a
  // whole; an empty list passes.
  for (const RelPoint& v : r->vertices) {
    if (!is_finite(v)) return diag::Diagnostics{non_finite_error(args.span, "polygon vertices")};
  }
  return foundations::Content::make(std::move(*r));
}
}  // namespace

LANYX_ELEMENT_DEFINE(PolygonElem, LANYX_POLYGON_FIELDS)
LANYX_ELEMENT_VTABLE(PolygonElem, .name = "polygon", .title = "Polygon",
                     .docs = "A closed polygon through its vertices.", .file = __FILE__,
                     .type_name = "PolygonElem", .construct = construct_polygon,
                     .build_scope = polygon_scope);

}  // namespace lanyx_library::visualize
