// Accents: a base with one accent character attached. Spacing forms of the
// combining marks (a hat, a tilde, an arrow) are normalised to the marks,
// and calling a symbol that is such a form in math puts that accent on the
// argument.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/math/math.hpp"

namespace lanyx_library::math {

using foundations::Content;

// One accent character; after a cast, the combining mark when the input was
// one of the mark's spacing forms.
struct Accent {
  char32_t c = 0;
  // The combining mark whose row holds the text, if any.
  static std::optional<char32_t> combining(std::string_view text);
  friend bool operator==(const Accent&, const Accent&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_u32(uint32_t(c));
  }
};
foundations::Value into_value(const Accent& a);
std::string debug_text(const Accent& a);

#define LANYX_MATH_ACCENT_FIELDS(F, E)                                                                   \
  F(E, REQUIRED, base, "base", Content, _, "The base to which the accent is applied.")                   \
  F(E, REQUIRED, accent, "accent", ::lanyx_library::math::Accent, _, "The accent to apply to the base.") \
  F(E, SETTABLE, size, "size", ::lanyx_library::math::MathRel, ::lanyx_library::math::full_rel(),        \
    "The size of the accent, relative to the width of the base.")                                        \
  F(E, SETTABLE, dotless, "dotless", bool, true,                                                         \
    "Whether to remove the dot on top of lowercase i and j when adding a top accent.")
struct AccentElem {
  LANYX_ELEMENT_PAYLOAD(AccentElem, LANYX_MATH_ACCENT_FIELDS)
};

// The accent function a symbol with this text stands for when called: one
// of the 19 generated functions, none for any other text.
std::optional<foundations::Func> get_accent_func(std::string_view text);

}  // namespace lanyx_library::math

namespace lanyx_library::foundations {
using math::debug_text;
using math::into_value;
LANYX_DECLARE_CAST(math::Accent);
}  // namespace lanyx_library::foundations
