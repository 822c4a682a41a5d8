// The elements realization groups, filters and collapses, as far as it reads
// them.
//
// stand-in: each holds only the fields realization and evaluation read (and,
// of the equation, its numbering, which counters read, and the two internal
// properties text styling reads: the math size and the script scale); the
// subsystem that defines the real element
// replaces it: bibliography (citation, citation group) and math (equation).
// The evaluator builds these same elements, so realization recognises what
// markup makes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/model/numbering.hpp"
#include "lanyx_library/text/smartquote.hpp"

namespace lanyx_library::foundations {

#define LANYX_NO_FIELDS(F, E)

// The smart quote lives with the other inline text elements.
using text::SmartQuoteElem;

#define LANYX_CITE_FIELDS(F, E)                           \
  F(E, REQUIRED, key, "key", Str, _, "The citation key.") \
  F(E, SETTABLE, supplement, "supplement", std::optional<Content>, std::nullopt, "A supplement for the citation.")
struct CiteElem {
  LANYX_ELEMENT_PAYLOAD(CiteElem, LANYX_CITE_FIELDS)
};
#define LANYX_CITE_GROUP_FIELDS(F, E) F(E, VARIADIC, children, "children", std::vector<Content>, _, "The citations.")
struct CiteGroup {
  LANYX_ELEMENT_PAYLOAD(CiteGroup, LANYX_CITE_GROUP_FIELDS)
};

#define LANYX_EQUATION_FIELDS(F, E)                                                                     \
  F(E, SETTABLE, block, "block", bool, false, "Whether the equation is displayed as a separate block.") \
  F(E, SETTABLE, numbering, "numbering", std::optional<::lanyx_library::model::Numbering>, std::nullopt, \
    "How to number block-level equations.")                                                            \
  F(E, REQUIRED, body, "body", Content, _, "The contents of the equation.")

// The size math is set at, smallest first: the numeric order is the size
// order. Text styling reads it for the script-size feature and font size.
enum class MathSize : uint8_t { ScriptScript, Script, Text, Display };
std::string debug_text(MathSize v);
template <class H>
void hash_into(H& h, MathSize v) {
  h.write_u8(uint8_t(v));
}

// The script and script-script scale-down percentages of the math font.
struct ScriptScale {
  int16_t script = 70;
  int16_t script_script = 50;
  friend bool operator==(const ScriptScale&, const ScriptScale&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_i16(script);
    h.write_i16(script_script);
  }
};
std::string debug_text(const ScriptScale& v);

class StyleChain;

struct EquationElem {
  LANYX_ELEMENT_PAYLOAD(EquationElem, LANYX_EQUATION_FIELDS)

  // Internal style properties: set by math layout, never by scripts.
  static constexpr uint8_t kSizeProperty = 6;
  static constexpr uint8_t kScriptScaleProperty = 11;
  static MathSize size_in(const StyleChain& styles);
  static ScriptScale script_scale_in(const StyleChain& styles);
  static void set_size(Styles& styles, MathSize v);
  static void set_script_scale(Styles& styles, ScriptScale v);
};

}  // namespace lanyx_library::foundations
