// The box-like shapes: `rect`, `square`, `ellipse` and `circle`, each with an
// optional fill, a stroke, an inset and outset for its content and an
// optional body.
//
// The elements only hold their fields; the layout of shapes turns them into
// frames (default sizes, the automatic stroke, corner clamping). Rectangles
// and squares take a stroke per side and a radius per corner; ellipses and
// circles one stroke for the whole outline. A square's `size` and a
// circle's `radius` are never stored: they become `width` and `height`.
// Immutable once built; the defaults are built once.
#pragma once

#include <optional>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/visualize/polygon.hpp"
#include "lanyx_library/visualize/stroke_sides.hpp"

namespace lanyx_library::visualize {

using ShapeWidth = Smart<RelLength>;
using RelSides = layout::Sides<std::optional<RelLength>>;
using RelCorners = layout::Corners<std::optional<RelLength>>;

// 5pt on every side.
RelSides default_shape_inset();

#define LANYX_SHAPE_BOX_FIELDS(F, E)                                 \
  F(E, SETTABLE, width, "width", ShapeWidth, ShapeWidth(),           \
    "The width, relative to the parent container's.")                \
  F(E, SETTABLE, height, "height", layout::Sizing, layout::Sizing(), \
    "The height, relative to the parent container's.")               \
  F(E, SETTABLE, fill, "fill", std::optional<Paint>, std::nullopt,   \
    "How to fill the shape; a fill removes the automatic stroke.")

#define LANYX_SHAPE_CONTENT_FIELDS(F, E)                                                     \
  F(E, SETTABLE_FOLDED, inset, "inset", RelSides, default_shape_inset(),                     \
    "How much to pad the content from the shape's edges.")                                   \
  F(E, SETTABLE_FOLDED, outset, "outset", RelSides, RelSides(),                              \
    "How much to expand the drawn shape beyond its layout size.")                            \
  F(E, POSITIONAL_SETTABLE, body, "body", std::optional<foundations::Content>, std::nullopt, \
    "The content to place inside the shape.")

#define LANYX_RECT_FIELDS(F, E)                                                                  \
  LANYX_SHAPE_BOX_FIELDS(F, E)                                                                   \
  F(E, SETTABLE_FOLDED, stroke, "stroke", AutoStrokeSides, AutoStrokeSides(),                    \
    "How to stroke the shape, per side; `auto` is a 1pt black stroke if and only if no fill is " \
    "given.")                                                                                    \
  F(E, SETTABLE_FOLDED, radius, "radius", RelCorners, RelCorners(),                              \
    "How much to round the corners.")                                                            \
  LANYX_SHAPE_CONTENT_FIELDS(F, E)
struct RectElem {
  LANYX_ELEMENT_PAYLOAD(RectElem, LANYX_RECT_FIELDS)
};

#define LANYX_SQUARE_FIELDS(F, E)                              \
  F(E, EXTERNAL, size, "size", Smart<Length>, Smart<Length>(), \
    "The side length; sets width and height.")                 \
  LANYX_RECT_FIELDS(F, E)
struct SquareElem {
  LANYX_ELEMENT_PAYLOAD(SquareElem, LANYX_SQUARE_FIELDS)
};

#define LANYX_ELLIPSE_FIELDS(F, E)                                                              \
  LANYX_SHAPE_BOX_FIELDS(F, E)                                                                  \
  F(E, SETTABLE_FOLDED, stroke, "stroke", AutoStroke, AutoStroke(),                             \
    "How to stroke the outline; `auto` is a 1pt black stroke if and only if no fill is given.") \
  LANYX_SHAPE_CONTENT_FIELDS(F, E)
struct EllipseElem {
  LANYX_ELEMENT_PAYLOAD(EllipseElem, LANYX_ELLIPSE_FIELDS)
};

#define LANYX_CIRCLE_FIELDS(F, E)                     \
  F(E, EXTERNAL, radius, "radius", Length, Length(),  \
    "The radius; sets width and height to twice it.") \
  LANYX_ELLIPSE_FIELDS(F, E)
struct CircleElem {
  LANYX_ELEMENT_PAYLOAD(CircleElem, LANYX_CIRCLE_FIELDS)
};

}  // namespace lanyx_library::visualize
