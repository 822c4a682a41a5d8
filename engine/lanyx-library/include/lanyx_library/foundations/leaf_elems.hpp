// The leaf elements the value model makes content of: text (from strings),
// symbols and raw code (the display form of values without one of their own).
#pragma once

#include <optional>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/raw.hpp"
#include "lanyx_library/introspection/tag.hpp"

namespace lanyx_library::foundations {

// The text element lives with the text properties.
using text::TextElem;

#define LANYX_SYMBOL_ELEM_FIELDS(F, E) F(E, REQUIRED, text, "text", Str, _, "The symbol's value.")
// One symbol's current text as content; set rules on it set nothing.
struct SymbolElem {
  LANYX_ELEMENT_PAYLOAD(SymbolElem, LANYX_SYMBOL_ELEM_FIELDS)

  // Content holding a new symbol element (detached span).
  static Content packed(Str text);
  static Content packed(char32_t c);
};

// The raw element lives with the inline text elements.
using text::RawElem;

// The tag element lives with the other introspection markers.
using introspection::TagElem;

namespace leaf {
Content text(Str s);
Content symbol(Str s);
// Inline raw code in the language "lnxc", as values without a display form show.
Content raw_inline_code(Str text);
}  // namespace leaf

}  // namespace lanyx_library::foundations
