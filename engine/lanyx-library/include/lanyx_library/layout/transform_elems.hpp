// The transform elements: `move`, `rotate`, `scale` and `skew` draw their
// body displaced, rotated, scaled or skewed about an origin. By default the
// surrounding layout sees the untransformed body; rotate, scale and skew use
// the transformed bounds when `reflow` is true. Their layout computes the
// matrix; this module stores the fields. `origin` folds (a one-axis origin
// keeps the other axis from outside). Immutable values; any thread.
#pragma once

#include <string>
#include <variant>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/align.hpp"
#include "lanyx_library/layout/units.hpp"

namespace lanyx_library::layout {

// Angles as field values.
inline foundations::Value into_value(Angle a) { return foundations::Value::angle(a); }
// Forwards to the units' developer text, so a quarter turn reads 90.0deg here, where repr gives
// 90deg.
inline std::string debug_text(Angle a) { return debug(a); }

// A scale factor: a ratio, or a length the body's extent is scaled to.
struct ScaleAmount {
  // The order is part of the contract: the accessors fetch by index and the hash writes that
  // index. A default-constructed amount holds the first alternative, a ratio of 0 and not of 100%.
  std::variant<Ratio, Length> v;

  // Null when a length is held. The pointer refers into this object, so it must not outlive it.
  const Ratio* as_ratio() const { return std::get_if<0>(&v); }
  const Length* as_length() const { return std::get_if<1>(&v); }
  // The held alternative is compared before its value, so a ratio of 1.0 never equals a length of
  // one raw unit. Lengths compare part by part: 12pt and 1em differ, even where the font size is
  // 12pt.
  friend bool operator==(const ScaleAmount&, const ScaleAmount&) = default;
  template <class H>
  void hash_into(H& h) const {
    // The index goes in first because the payloads differ in size. Without it, a ratio of 0.5
    // followed by a zero float from the next field would feed the same data as a length of 0.5 raw
    // units and 0em.
    h.write_discriminant(v.index());
    // Feeds one float for a ratio, and the absolute then the em part for a length. A further
    // alternative would need its own hash_into to compile here.
    std::visit([&](const auto& x) { x.hash_into(h); }, v);
  }
};
foundations::Value into_value(const ScaleAmount& s);
std::string debug_text(const ScaleAmount& s);

// A field list: F is invoked once per field, in order, with E handed through unchanged. The
// required body has no default, so an underscore fills that slot. Unlike the other three lists
// this one has no origin, since a displacement is the same about every point.
#define LANYX_MOVE_ELEM_FIELDS(F, E)                                                               \
  F(E, SETTABLE, dx, "dx", ::lanyx_library::foundations::Rel, ::lanyx_library::foundations::Rel(), \
    "The horizontal displacement of the content.")                                                 \
  F(E, SETTABLE, dy, "dy", ::lanyx_library::foundations::Rel, ::lanyx_library::foundations::Rel(), \
    "The vertical displacement of the content.")                                                   \
  F(E, REQUIRED, body, "body", ::lanyx_library::foundations::Content, _, "The content to move.")
struct MoveElem {
  // Takes the list by its macro name, so the list has to be defined above this line.
  LANYX_ELEMENT_PAYLOAD(MoveElem, LANYX_MOVE_ELEM_FIELDS)
};

// The angle defaults to 0, which turns nothing. The origin's default is an unqualified call,
// unlike the types, so the list must be expanded where lookup finds that function.
#define LANYX_ROTATE_ELEM_FIELDS(F, E)                                                         \
  F(E, POSITIONAL_SETTABLE, angle, "angle", ::lanyx_library::layout::Angle,                    \
    ::lanyx_library::layout::Angle(), "The amount of rotation.")                               \
  F(E, SETTABLE_FOLDED, origin, "origin", ::lanyx_library::layout::Alignment,                  \
    default_transform_origin(), "The point of the body that stays in place.")                  \
  F(E, SETTABLE, reflow, "reflow", bool, false, "Whether the layout sees the rotated bounds.") \
  F(E, REQUIRED, body, "body", ::lanyx_library::foundations::Content, _, "The content to rotate.")
struct RotateElem {
  LANYX_ELEMENT_PAYLOAD(RotateElem, LANYX_ROTATE_ELEM_FIELDS)
};

// The three factors share one type and one default expression; keep them in step when changing
// either. As an example of mirroring, ratios of -1.0 for x and 1.0 for y take a point (3, 2),
// measured from the origin, to (-3, 2).
#define LANYX_SCALE_ELEM_FIELDS(F, E)                                                       \
  F(E, EXTERNAL, factor, "factor",                                                          \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::ScaleAmount>,              \
    default_scale_amount(), "The factor of both axes.")                                     \
  F(E, SETTABLE, x, "x",                                                                    \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::ScaleAmount>,              \
    default_scale_amount(), "The horizontal factor; a negative factor mirrors.")            \
  F(E, SETTABLE, y, "y",                                                                    \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::ScaleAmount>,              \
    default_scale_amount(), "The vertical factor; a negative factor mirrors.")              \
  F(E, SETTABLE_FOLDED, origin, "origin", ::lanyx_library::layout::Alignment,               \
    default_transform_origin(), "The point of the body that stays in place.")               \
  F(E, SETTABLE, reflow, "reflow", bool, false, "Whether the layout sees the scaled size.") \
  F(E, REQUIRED, body, "body", ::lanyx_library::foundations::Content, _, "The content to scale.")
struct ScaleElem {
  LANYX_ELEMENT_PAYLOAD(ScaleElem, LANYX_SCALE_ELEM_FIELDS)
};

// Both angles default to 0, so giving just one slants the body along a single axis.
#define LANYX_SKEW_ELEM_FIELDS(F, E)                                                          \
  F(E, SETTABLE, ax, "ax", ::lanyx_library::layout::Angle, ::lanyx_library::layout::Angle(),  \
    "The horizontal skewing angle.")                                                          \
  F(E, SETTABLE, ay, "ay", ::lanyx_library::layout::Angle, ::lanyx_library::layout::Angle(),  \
    "The vertical skewing angle.")                                                            \
  F(E, SETTABLE_FOLDED, origin, "origin", ::lanyx_library::layout::Alignment,                 \
    default_transform_origin(), "The point of the body that stays in place.")                 \
  F(E, SETTABLE, reflow, "reflow", bool, false, "Whether the layout sees the skewed bounds.") \
  F(E, REQUIRED, body, "body", ::lanyx_library::foundations::Content, _, "The content to skew.")
struct SkewElem {
  LANYX_ELEMENT_PAYLOAD(SkewElem, LANYX_SKEW_ELEM_FIELDS)
};

}  // namespace lanyx_library::layout

namespace lanyx_library::foundations {
LANYX_DECLARE_CAST(layout::ScaleAmount);
}  // namespace lanyx_library::foundations
