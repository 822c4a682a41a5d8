// Emphasis, strong emphasis and the divider.
//
// `emph` toggles italics and `strong` raises the font weight by `delta`
// (their paged presentation turns them into text properties); `divider` is a
// thematic break shown as a full-width thin line with space around it.
#pragma once

#include <cstdint>

#include "lanyx_library/foundations/element_decl.hpp"

namespace lanyx_library::model {

using foundations::Content;

#define LANYX_EMPH_FIELDS(F, E) \
  F(E, REQUIRED, body, "body", Content, _, "The content to emphasize.")
struct EmphElem {
  LANYX_ELEMENT_PAYLOAD(EmphElem, LANYX_EMPH_FIELDS)
};

#define LANYX_STRONG_FIELDS(F, E)                                                        \
  F(E, SETTABLE, delta, "delta", int64_t, 300, "The delta to apply on the font weight.") \
  F(E, REQUIRED, body, "body", Content, _, "The content to strongly emphasize.")
struct StrongElem {
  LANYX_ELEMENT_PAYLOAD(StrongElem, LANYX_STRONG_FIELDS)
};

#define LANYX_DIVIDER_FIELDS(F, E)
struct DividerElem {
  LANYX_ELEMENT_PAYLOAD(DividerElem, LANYX_DIVIDER_FIELDS)
};

}  // namespace lanyx_library::model
