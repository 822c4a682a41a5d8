// Under and over elements.
#include "lanyx_library/math/underover.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/math/math.hpp"

namespace lanyx_library::math {

// Defines the elements that put a line, brace, bracket, parenthesis or shell under or over
// content. A single macro generates the field definitions and the vtable for each, so they share
// their capabilities and differ in names, docs and field list. No layout happens here; the
// elements just carry their fields. The expansion ends in its own semicolon, so the uses below go
// without one, and `#E` turns the C++ class name into the registered type name.
#define LANYX_MATH_UO(E, FIELDS, NAME, TITLE, DOCS)                                                      \
  LANYX_ELEMENT_DEFINE(E, FIELDS)                                                                        \
  LANYX_ELEMENT_VTABLE(E, .name = NAME, .title = TITLE, .docs = DOCS, .file = __FILE__, .type_name = #E, \
                       .capabilities = kMathCaps);

// The two line elements take the line field list, while the remaining ones take the under/over
// list, whose docs mention an optional annotation. A new element has to pick the list that fits
// the fields its class declares, because the definition and the class are tied together by that
// list.
LANYX_MATH_UO(UnderlineElem, LANYX_MATH_LINE_FIELDS, "underline", "Underline",
              "A horizontal line under content.\n\n$ underline(1 + 2 + ... + 5) $")
LANYX_MATH_UO(OverlineElem, LANYX_MATH_LINE_FIELDS, "overline", "Overline",
              "A horizontal line over content.\n\n$ overline(1 + 2 + ... + 5) $")
LANYX_MATH_UO(UnderbraceElem, LANYX_MATH_UNDEROVER_FIELDS, "underbrace", "Underbrace",
              "A horizontal brace under content, with an optional annotation below.\n\n$ underbrace(1 + 2, \"two\") $")
LANYX_MATH_UO(OverbraceElem, LANYX_MATH_UNDEROVER_FIELDS, "overbrace", "Overbrace",
              "A horizontal brace over content, with an optional annotation above.\n\n$ overbrace(1 + 2, \"two\") $")
LANYX_MATH_UO(UnderbracketElem, LANYX_MATH_UNDEROVER_FIELDS, "underbracket", "Underbracket",
              "A horizontal bracket under content, with an optional annotation below.\n\n"
              "$ underbracket(1 + 2, \"two\") $")
LANYX_MATH_UO(OverbracketElem, LANYX_MATH_UNDEROVER_FIELDS, "overbracket", "Overbracket",
              "A horizontal bracket over content, with an optional annotation above.\n\n"
              "$ overbracket(1 + 2, \"two\") $")
LANYX_MATH_UO(UnderparenElem, LANYX_MATH_UNDEROVER_FIELDS, "underparen", "Underparen",
              "A horizontal parenthesis under content, with an optional annotation below.\n\n"
              "$ underparen(1 + 2, \"two\") $")
LANYX_MATH_UO(OverparenElem, LANYX_MATH_UNDEROVER_FIELDS, "overparen", "Overparen",
              "A horizontal parenthesis over content, with an optional annotation above.\n\n"
              "$ overparen(1 + 2, \"two\") $")
LANYX_MATH_UO(UndershellElem, LANYX_MATH_UNDEROVER_FIELDS, "undershell", "Undershell",
              "A horizontal tortoise shell bracket under content, with an optional annotation below.\n\n"
              "$ undershell(1 + 2, \"two\") $")
LANYX_MATH_UO(OvershellElem, LANYX_MATH_UNDEROVER_FIELDS, "overshell", "Overshell",
              "A horizontal tortoise shell bracket over content, with an optional annotation above.\n\n"
              "$ overshell(1 + 2, \"two\") $")

#undef LANYX_MATH_UO

}  // namespace lanyx_library::math
