// Cancellation: a diagonal line, or two crossing lines, over part of an
// equation.
#pragma once

#include <string>
#include <variant>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/math/math.hpp"
#include "lanyx_library/visualize/stroke.hpp"

namespace lanyx_library::math {

using foundations::Content;

// How the line is rotated: a fixed angle, or a function of the default one.
struct CancelAngle {
  // The field's default is not a third alternative: it lives in the `Smart` wrapper of the `angle`
  // field, so code that has unwrapped it handles just these two cases.
  std::variant<layout::Angle, foundations::Func> v;
  // Must agree with `hash_into`: angles that compare equal have to feed the same data to the sink.
  friend bool operator==(const CancelAngle& a, const CancelAngle& b);
  void hash_into(foundations::DynSink& h) const;
  template <class H>
  void hash_into(H& h) const {
    lanyx_utils::hash::DynSinkOf<H> d(h);
    // The cast selects the non-template overload. Passing `d` itself would match the template
    // exactly and instantiate it again with a wrapper around the wrapper, without end.
    hash_into(static_cast<foundations::DynSink&>(d));
  }
};
foundations::Value into_value(const CancelAngle& a);
std::string debug_text(const CancelAngle& a);

// 100% + 0.3em, thickness 0.05em.
MathRel default_cancel_length();
// The thickness follows the text size: 0.05em is 0.5pt in 10pt text.
visualize::Stroke<layout::Length> default_cancel_stroke();

// With the default length, a 40pt diagonal in 10pt text gives a line of 40pt + 3pt = 43pt.
#define LANYX_MATH_CANCEL_FIELDS(F, E)                                                                                \
  F(E, REQUIRED, body, "body", Content, _, "The content over which the line should be placed.")                       \
  F(E, SETTABLE, length, "length", ::lanyx_library::math::MathRel, ::lanyx_library::math::default_cancel_length(),    \
    "The length of the line, relative to the length of the diagonal spanning the whole element.")                     \
  F(E, SETTABLE, inverted, "inverted", bool, false, "Whether the cancel line should be inverted.")                    \
  F(E, SETTABLE, cross, "cross", bool, false, "Whether two opposing cancel lines should be drawn.")                   \
  F(E, SETTABLE, angle, "angle", ::lanyx_library::foundations::Smart<::lanyx_library::math::CancelAngle>,             \
    ::lanyx_library::foundations::Smart<::lanyx_library::math::CancelAngle>(), "How much to rotate the cancel line.") \
  F(E, SETTABLE_FOLDED, stroke, "stroke", ::lanyx_library::visualize::Stroke<::lanyx_library::layout::Length>,        \
    ::lanyx_library::math::default_cancel_stroke(), "How to stroke the cancel line.")
// In `CancelItem` the length is `Rel<Abs>` and the stroke is fixed, so em parts are resolved by
// then, while the angle keeps this type and may still hold a function.
struct CancelElem {
  LANYX_ELEMENT_PAYLOAD(CancelElem, LANYX_MATH_CANCEL_FIELDS)
};

}  // namespace lanyx_library::math

namespace lanyx_library::foundations {
using math::debug_text;
using math::into_value;
LANYX_DECLARE_CAST(math::CancelAngle);
}  // namespace lanyx_library::foundations
