// The line element: a straight line from a start point to an end point, or
// for a length in a direction.
#pragma once

#include <optional>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/geom.hpp"
#include "lanyx_library/visualize/stroke.hpp"

namespace lanyx_library::visualize {

using RelPoint = layout::Axes<layout::Rel<Length>>;
using RelLength = layout::Rel<Length>;

// 30pt, the length of a line without an end point.
RelLength default_line_length();

// Whether every part is finite. Shape constructors refuse other values at
// the call, so that no infinite coordinate reaches a frame.
bool is_finite(const RelLength& l);
bool is_finite(const RelPoint& p);
// The refusal, at the call's span.
diag::SourceDiagnostic non_finite_error(lanyx_syntax::Span span, std::string_view what);

#define LANYX_LINE_FIELDS(F, E)                                                                              \
  F(E, SETTABLE, start, "start", RelPoint, RelPoint{}, "The start point of the line.")                      \
  F(E, SETTABLE, end, "end", std::optional<RelPoint>, std::nullopt,                                          \
    "The point where the line ends; `length` and `angle` are then ignored.")                                 \
  F(E, SETTABLE, length, "length", RelLength, default_line_length(),                                        \
    "The line's length; only respected when `end` is `none`.")                                               \
  F(E, SETTABLE, angle, "angle", Angle, Angle(), "The angle of the line; only respected when `end` is `none`.") \
  F(E, SETTABLE_FOLDED, stroke, "stroke", Stroke<Length>, Stroke<Length>(), "How to stroke the line.")
struct LineElem {
  LANYX_ELEMENT_PAYLOAD(LineElem, LANYX_LINE_FIELDS)
};

}  // namespace lanyx_library::visualize
