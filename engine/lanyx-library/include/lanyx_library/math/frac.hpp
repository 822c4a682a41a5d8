// Fractions and binomials.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "lanyx_library/foundations/element_decl.hpp"

namespace lanyx_library::math {

using foundations::Content;

// How a fraction is laid out.
enum class FracStyle : uint8_t { Vertical, Skewed, Horizontal };
foundations::Value into_value(FracStyle v);
std::string debug_text(FracStyle v);
template <class H>
void hash_into(H& h, FracStyle v) {
  h.write_u8(uint8_t(v));
}

#define LANYX_MATH_FRAC_FIELDS(F, E)                                                                           \
  F(E, REQUIRED, num, "num", Content, _, "The fraction's numerator.")                                          \
  F(E, REQUIRED, denom, "denom", Content, _, "The fraction's denominator.")                                    \
  F(E, SETTABLE, style, "style", ::lanyx_library::math::FracStyle, ::lanyx_library::math::FracStyle::Vertical, \
    "How the fraction should be laid out.")
struct FracElem {
  LANYX_ELEMENT_PAYLOAD(FracElem, LANYX_MATH_FRAC_FIELDS)
  // Whether the slash syntax removed grouping parentheses around the
  // numerator or the denominator: properties 3 and 4, after the public
  // fields. Only the evaluator sets them, and scripts can neither read nor
  // set them by name.
  foundations::Settable<bool> num_deparenthesized;
  foundations::Settable<bool> denom_deparenthesized;
  static constexpr uint8_t kNumDeparenthesizedProperty = 3;
  static constexpr uint8_t kDenomDeparenthesizedProperty = 4;
  // The element's own flag, else the innermost style property, else false.
  bool get_num_deparenthesized(const foundations::StyleChain& styles) const;
  bool get_denom_deparenthesized(const foundations::StyleChain& styles) const;
};

#define LANYX_MATH_BINOM_FIELDS(F, E)                                       \
  F(E, REQUIRED, upper, "upper", Content, _, "The binomial's upper index.") \
  F(E, VARIADIC, lower, "lower", std::vector<Content>, _, "The binomial's lower index.")
struct BinomElem {
  LANYX_ELEMENT_PAYLOAD(BinomElem, LANYX_MATH_BINOM_FIELDS)
};

}  // namespace lanyx_library::math

namespace lanyx_library::foundations {
using math::debug_text;
using math::into_value;
LANYX_DECLARE_CAST(math::FracStyle);
}  // namespace lanyx_library::foundations
