// The `linebreak` element: ends a line inside a paragraph. Markup writes it
// as a backslash followed by whitespace; scripts call `linebreak()`.
//
// `justify` says whether the line before the break is justified; unset, it
// is read from the style chain (false when nothing sets it). Markup line
// breaks are clones of one shared instance with `justify` unset.
#pragma once

#include "lanyx_library/foundations/element_decl.hpp"

namespace lanyx_library::text::linebreak {

#define LANYX_LINEBREAK_ELEM_FIELDS(F, E) \
  F(E, SETTABLE, justify, "justify", bool, false, "Whether to justify the line before the break.")
struct LinebreakElem {
  LANYX_ELEMENT_PAYLOAD(LinebreakElem, LANYX_LINEBREAK_ELEM_FIELDS)
  // The shared line break (`justify` unset, detached span).
  static const foundations::Content& shared();
};

}  // namespace lanyx_library::text::linebreak
