// Cancellation.
#include "lanyx_library/math/cancel.hpp"

#include <cmath>

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/math/math.hpp"

namespace lanyx_library::math {

using foundations::Value;

// The alternatives are compared first because std::get throws if b holds the other one. Functions
// are wrapped in Value so that Value's own equality decides.
bool operator==(const CancelAngle& a, const CancelAngle& b) {
  if (a.v.index() != b.v.index()) return false;
  if (const auto* x = std::get_if<layout::Angle>(&a.v)) return *x == std::get<layout::Angle>(b.v);
  return foundations::Value::func(std::get<foundations::Func>(a.v)) ==
         foundations::Value::func(std::get<foundations::Func>(b.v));
}
void CancelAngle::hash_into(foundations::DynSink& h) const {
  // Writing the index first keeps an angle and a function apart in the hash, whatever bytes
  // follow.
  h.write_discriminant(v.index());
  if (const auto* x = std::get_if<layout::Angle>(&v)) {
    // Feeds the 64 bits of the floating-point number unchanged, with no rounding.
    h.write_u64(std::bit_cast<uint64_t>(x->get()));
  } else {
    foundations::hash_func(std::get<foundations::Func>(v), h);
  }
}
Value into_value(const CancelAngle& a) {
  if (const auto* x = std::get_if<layout::Angle>(&a.v)) return Value::angle(*x);
  return Value::func(std::get<foundations::Func>(a.v));
}
std::string debug_text(const CancelAngle& a) {
  if (const auto* x = std::get_if<layout::Angle>(&a.v)) {
    // Shows the angle in degrees, whereas the hash uses the raw value from get().
    return "Angle(" + foundations::format_float(x->to_deg(), std::nullopt, true, "deg") + ")";
  }
  return "Func(" + foundations::debug_text(Value::func(std::get<foundations::Func>(a.v))) + ")";
}

// The full reference length plus 0.3em. With a reference of 20pt and a font size of 10pt this
// comes to 23pt.
MathRel default_cancel_length() {
  return MathRel{layout::Rel<layout::Length>{layout::Ratio::one(), layout::Length::ems(0.3)}};
}
// Sets the thickness alone and leaves the other stroke properties as default construction made
// them. At a 10pt font size, 0.05em is 0.5pt.
visualize::Stroke<layout::Length> default_cancel_stroke() {
  visualize::Stroke<layout::Length> s;
  s.thickness = foundations::Smart<layout::Length>::custom(layout::Length::ems(0.05));
  return s;
}

LANYX_ELEMENT_DEFINE(CancelElem, LANYX_MATH_CANCEL_FIELDS)
LANYX_ELEMENT_VTABLE(CancelElem, .name = "cancel", .title = "Cancel",
                     .docs = "Displays a diagonal line over a part of an equation.", .file = __FILE__,
                     .type_name = "CancelElem", .capabilities = kMathCaps);

}  // namespace lanyx_library::math

namespace lanyx_library::foundations {

CastInfo Cast<math::CancelAngle>::input() { return CastInfo::type(types::kAngle) + CastInfo::type(types::kFunc); }
// Symbols and types are let through as well as functions, because from_value hands them to the
// Func cast. That cast can still fail, and its error is then returned.
bool Cast<math::CancelAngle>::castable(const Value& v) {
  return v.is(Kind::Angle) || v.is(Kind::Func) || v.is(Kind::Symbol) || v.is(Kind::Type);
}
HintedResult<math::CancelAngle> Cast<math::CancelAngle>::from_value(Value v) {
  if (v.is(Kind::Angle)) {
    layout::Angle a = v.as_angle();
    // Keeps NaN and the infinities out of a CancelAngle built from a value.
    if (!std::isfinite(a.get())) return HintedString("the angle must be finite");
    return math::CancelAngle{a};
  }
  if (v.is(Kind::Func) || v.is(Kind::Symbol) || v.is(Kind::Type)) {
    auto f = Cast<Func>::from_value(std::move(v));
    if (!f) return std::move(f).error();
    return math::CancelAngle{std::move(*f)};
  }
  return error(v);
}

}  // namespace lanyx_library::foundations
