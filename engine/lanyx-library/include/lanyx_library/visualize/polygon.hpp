// The polygon element: a closed polygon through its vertices, filled and
// stroked; `polygon.regular` computes the vertices of a regular polygon.
#pragma once

#include <optional>
#include <vector>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/visualize/line.hpp"
#include "lanyx_library/visualize/shape.hpp"

namespace lanyx_library::visualize {

using AutoStroke = Smart<std::optional<Stroke<Length>>>;
using Vertices = std::vector<RelPoint>;

// Found by argument lookup when a polygon's stroke is hashed.
template <class H>
void hash_into(H& h, const AutoStroke& s) {
  h.write_discriminant(s.is_auto() ? 0 : 1);
  if (s.is_custom()) lanyx_utils::hash::feed(h, s.custom_value());
}

#define LANYX_POLYGON_FIELDS(F, E)                                                                        \
  F(E, SETTABLE, fill, "fill", std::optional<Paint>, std::nullopt,                                        \
    "How to fill the polygon; a fill makes the default stroke disappear.")                                \
  F(E, SETTABLE, fill_rule, "fill-rule", FillRule, FillRule::NonZero, "The rule that decides what is inside.") \
  F(E, SETTABLE_FOLDED, stroke, "stroke", AutoStroke, AutoStroke(),                                       \
    "How to stroke the polygon; `auto` is a 1pt black stroke if and only if no fill is given.")           \
  F(E, VARIADIC, vertices, "vertices", Vertices, _, "The vertices of the polygon, each an (x, y) pair.")
struct PolygonElem {
  LANYX_ELEMENT_PAYLOAD(PolygonElem, LANYX_POLYGON_FIELDS)
};

// The most corners `polygon.regular` computes; more fail at the call rather
// than allocating without bound.
inline constexpr uint64_t kMaxRegularVertices = 100'000;

// The vertices of a regular polygon of `n` corners inscribed in a circle of
// diameter `size`: n + 1 points (the last repeats the first), clockwise from
// the bottom edge, touching the left and top of the box.
Vertices regular_vertices(Length size, uint64_t n);

}  // namespace lanyx_library::visualize
