// The curve element: a free-form path drawn like a pen with a current point,
// from components made by `curve.move`, `curve.line`, `curve.quad`,
// `curve.cubic` and `curve.close`.
//
// Points are measured from the curve's origin, or from the current point
// when a component is `relative`. The elements only hold their fields; the
// layout of shapes turns them into a frame curve. Immutable once built.
#pragma once

#include <optional>
#include <vector>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/visualize/line.hpp"
#include "lanyx_library/visualize/polygon.hpp"

namespace lanyx_library::visualize {

// How `curve.close` draws back to the start of its subpath.
enum class CloseMode : uint8_t { Smooth, Straight };
std::string debug_text(CloseMode m);
foundations::Value into_value(CloseMode m);

#define LANYX_CURVE_MOVE_FIELDS(F, E)                                                   \
  F(E, REQUIRED, start, "start", RelPoint, _, "The starting point of the new subpath.") \
  F(E, SETTABLE, relative, "relative", bool, false,                                     \
    "Whether `start` is relative to the current point.")
struct CurveMove {
  LANYX_ELEMENT_PAYLOAD(CurveMove, LANYX_CURVE_MOVE_FIELDS)
};

#define LANYX_CURVE_LINE_FIELDS(F, E)                                                   \
  F(E, REQUIRED, end, "end", RelPoint, _, "The point where the straight segment ends.") \
  F(E, SETTABLE, relative, "relative", bool, false,                                     \
    "Whether `end` is relative to the current point.")
struct CurveLine {
  LANYX_ELEMENT_PAYLOAD(CurveLine, LANYX_CURVE_LINE_FIELDS)
};

// none: the control point is the end (a straight segment); auto: the mirror
// of the previous quadratic segment's control point.
using QuadControl = Smart<std::optional<RelPoint>>;

#define LANYX_CURVE_QUAD_FIELDS(F, E)                                          \
  F(E, REQUIRED, control, "control", QuadControl, _, "The control point.")     \
  F(E, REQUIRED, end, "end", RelPoint, _, "The point where the segment ends.") \
  F(E, SETTABLE, relative, "relative", bool, false,                            \
    "Whether `control` and `end` are relative to the current point.")
struct CurveQuad {
  LANYX_ELEMENT_PAYLOAD(CurveQuad, LANYX_CURVE_QUAD_FIELDS)
};

// none: no control point (the segment's own start); auto: the mirror of the
// previous cubic segment's last control point.
using CubicStartControl = std::optional<Smart<RelPoint>>;

#define LANYX_CURVE_CUBIC_FIELDS(F, E)                                         \
  F(E, REQUIRED, control_start, "control-start", CubicStartControl, _,         \
    "The control point leaving the current point.")                            \
  F(E, REQUIRED, control_end, "control-end", std::optional<RelPoint>, _,       \
    "The control point entering `end`.")                                       \
  F(E, REQUIRED, end, "end", RelPoint, _, "The point where the segment ends.") \
  F(E, SETTABLE, relative, "relative", bool, false,                            \
    "Whether the control points and `end` are relative to the current point.")
struct CurveCubic {
  LANYX_ELEMENT_PAYLOAD(CurveCubic, LANYX_CURVE_CUBIC_FIELDS)
};

#define LANYX_CURVE_CLOSE_FIELDS(F, E) \
  F(E, SETTABLE, mode, "mode", CloseMode, CloseMode::Smooth, "How the closing segment is drawn.")
struct CurveClose {
  LANYX_ELEMENT_PAYLOAD(CurveClose, LANYX_CURVE_CLOSE_FIELDS)
};

// One component: the component element, and which of the five it is.
struct CurveComponent {
  enum class Kind : uint8_t { Move, Line, Quad, Cubic, Close };
  Kind kind = Kind::Move;
  foundations::Content elem;

  friend bool operator==(const CurveComponent&, const CurveComponent&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(uint64_t(kind));
    lanyx_utils::hash::feed(h, elem);
  }
};
using CurveComponents = std::vector<CurveComponent>;
foundations::Value into_value(const CurveComponents& c);
std::string debug_text(const CurveComponents& c);

#define LANYX_CURVE_FIELDS(F, E)                                                              \
  F(E, SETTABLE, fill, "fill", std::optional<Paint>, std::nullopt, "How to fill the curve.")  \
  F(E, SETTABLE, fill_rule, "fill-rule", FillRule, FillRule::NonZero,                         \
    "The rule that decides which regions are inside.")                                        \
  F(E, SETTABLE_FOLDED, stroke, "stroke", AutoStroke, AutoStroke(),                           \
    "How to stroke the curve; `auto` is a 1pt black stroke if and only if no fill is given.") \
  F(E, VARIADIC, components, "components", CurveComponents, _,                                \
    "The components of the curve, in order.")
struct CurveElem {
  LANYX_ELEMENT_PAYLOAD(CurveElem, LANYX_CURVE_FIELDS)
};

}  // namespace lanyx_library::visualize

namespace lanyx_library::foundations {

LANYX_DECLARE_CAST(visualize::CloseMode);
LANYX_DECLARE_CAST(visualize::CurveComponent);

}  // namespace lanyx_library::foundations
