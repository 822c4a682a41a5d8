// Lines and stretched horizontal delimiters under or over math, the
// delimiters with an optional annotation on their far side.
#pragma once

#include <optional>

#include "lanyx_library/foundations/element_decl.hpp"

namespace lanyx_library::math {

using foundations::Content;

#define LANYX_MATH_LINE_FIELDS(F, E) F(E, REQUIRED, body, "body", Content, _, "The content the line goes with.")
// The math line elements; the text decorations of the same names are
// separate elements.
struct UnderlineElem {
  LANYX_ELEMENT_PAYLOAD(UnderlineElem, LANYX_MATH_LINE_FIELDS)
};
struct OverlineElem {
  LANYX_ELEMENT_PAYLOAD(OverlineElem, LANYX_MATH_LINE_FIELDS)
};

#define LANYX_MATH_UNDEROVER_FIELDS(F, E)                                                   \
  F(E, REQUIRED, body, "body", Content, _, "The content the delimiter spans.")              \
  F(E, POSITIONAL_SETTABLE, annotation, "annotation", std::optional<Content>, std::nullopt, \
    "The optional content on the far side of the delimiter.")
#define LANYX_MATH_UNDEROVER(E)                           \
  struct E {                                              \
    LANYX_ELEMENT_PAYLOAD(E, LANYX_MATH_UNDEROVER_FIELDS) \
  };
LANYX_MATH_UNDEROVER(UnderbraceElem)
LANYX_MATH_UNDEROVER(OverbraceElem)
LANYX_MATH_UNDEROVER(UnderbracketElem)
LANYX_MATH_UNDEROVER(OverbracketElem)
LANYX_MATH_UNDEROVER(UnderparenElem)
LANYX_MATH_UNDEROVER(OverparenElem)
LANYX_MATH_UNDEROVER(UndershellElem)
LANYX_MATH_UNDEROVER(OvershellElem)
#undef LANYX_MATH_UNDEROVER

}  // namespace lanyx_library::math
