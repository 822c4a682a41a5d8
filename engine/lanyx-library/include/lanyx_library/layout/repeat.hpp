// The `repeat` element: its body laid out once and repeated side by side to
// fill the available width, with `gap` between copies, widened to fill the
// width exactly when `justify` is true. Repeated content is decoration: the
// element is tagged so that tagged PDF marks it as an artifact. Immutable
// values; any thread.
#pragma once

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/units.hpp"

namespace lanyx_library::layout {

#define LANYX_REPEAT_ELEM_FIELDS(F, E)                                                             \
  F(E, REQUIRED, body, "body", ::lanyx_library::foundations::Content, _, "The content to repeat.") \
  F(E, SETTABLE, gap, "gap", ::lanyx_library::layout::Length, ::lanyx_library::layout::Length(),   \
    "The gap between two neighbouring copies of the body.")                                        \
  F(E, SETTABLE, justify, "justify", bool, true,                                                   \
    "Whether to widen the gaps so that the copies fill the available width exactly.")
struct RepeatElem {
  LANYX_ELEMENT_PAYLOAD(RepeatElem, LANYX_REPEAT_ELEM_FIELDS)
};

}  // namespace lanyx_library::layout
