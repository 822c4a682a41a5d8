// The equation: a piece of math set inline or as a block, optionally
// numbered, referable and listed in outlines. Besides its script fields its
// property table holds the internal styles every math element below it
// reads: size, alphabet variant, crampedness, weight, slant and the script
// scale-down of the math font. Scripts never set those directly.
//
// Realization synthesizes each equation once: the supplement becomes content
// and the locale in force is stored (not a field: scripts cannot read it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/align.hpp"
#include "lanyx_library/math/style.hpp"
#include "lanyx_library/model/numbering.hpp"
#include "lanyx_library/model/reference.hpp"
#include "lanyx_library/text/lang.hpp"

namespace lanyx_library::layout {
// The equation's number alignment reads back as a plain alignment.
foundations::Value into_value(const EquationNumberAlign& a);
std::string debug_text(const EquationNumberAlign& a);
}  // namespace lanyx_library::layout

namespace lanyx_library::math {

using foundations::Content;
using foundations::Smart;

// End, horizon: numbers sit at the end of the line, vertically centred.
inline constexpr layout::EquationNumberAlign kEquationNumberAlign{
    layout::Alignment::Tag::Both, layout::OuterHAlignment::End, layout::VAlignment::Horizon};

// The script and script-script scale-down percentages of the math font.
struct ScriptScale {
  uint16_t script = 70;
  uint16_t script_script = 50;
  // From the font's two constants; a value of 0 or above 100 counts as
  // absent and gives the usual 70 or 50.
  static ScriptScale from_font(int64_t script, int64_t script_script);
  friend bool operator==(const ScriptScale&, const ScriptScale&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_u16(script);
    h.write_u16(script_script);
  }
};
std::string debug_text(const ScriptScale& v);

#define LANYX_EQUATION_FIELDS(F, E)                                                                      \
  F(E, SETTABLE, block, "block", bool, false, "Whether the equation is displayed as a separate block.")  \
  F(E, SETTABLE, numbering, "numbering", std::optional<::lanyx_library::model::Numbering>, std::nullopt, \
    "How to number block-level equations.")                                                              \
  F(E, SETTABLE, number_align, "number-align", ::lanyx_library::layout::EquationNumberAlign,             \
    ::lanyx_library::math::kEquationNumberAlign, "The alignment of the equation numbering.")             \
  F(E, SETTABLE, supplement, "supplement", ::lanyx_library::model::SupplementField,                      \
    ::lanyx_library::model::SupplementField(), "A supplement for the equation.")                         \
  F(E, SETTABLE, alt, "alt", std::optional<lanyx_utils::Str>, std::nullopt,                              \
    "An alternative description of the mathematical equation.")                                          \
  F(E, REQUIRED, body, "body", Content, _, "The contents of the equation.")

struct EquationElem {
  LANYX_ELEMENT_PAYLOAD(EquationElem, LANYX_EQUATION_FIELDS)
  // The locale in force, filled by synthesis.
  std::optional<text::Locale> locale;

  // The internal style properties, after the six fields.
  static constexpr uint8_t kSizeProperty = 6;
  static constexpr uint8_t kVariantProperty = 7;
  static constexpr uint8_t kCrampedProperty = 8;
  static constexpr uint8_t kBoldProperty = 9;
  static constexpr uint8_t kItalicProperty = 10;
  static constexpr uint8_t kScriptScaleProperty = 11;
  static MathSize size_in(const foundations::StyleChain& styles);
  static std::optional<AlphabetVariant> variant_in(const foundations::StyleChain& styles);
  static bool cramped_in(const foundations::StyleChain& styles);
  static bool bold_in(const foundations::StyleChain& styles);
  static std::optional<bool> italic_in(const foundations::StyleChain& styles);
  static ScriptScale script_scale_in(const foundations::StyleChain& styles);
  static void set_size(foundations::Styles& styles, MathSize v);
  static void set_variant(foundations::Styles& styles, std::optional<AlphabetVariant> v);
  static void set_cramped(foundations::Styles& styles, bool v);
  static void set_bold(foundations::Styles& styles, bool v);
  static void set_italic(foundations::Styles& styles, std::optional<bool> v);
  static void set_script_scale(foundations::Styles& styles, ScriptScale v);
};

}  // namespace lanyx_library::math
