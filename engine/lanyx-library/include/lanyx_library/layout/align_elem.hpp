// The `align` element: puts its body at an alignment; as a set rule it sets
// the alignment for everything that follows. The alignment folds over
// nested styles, so a horizontal alignment set inside keeps the vertical one
// set outside.
#pragma once

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/align.hpp"

namespace lanyx_library::layout {

#define LANYX_ALIGN_ELEM_FIELDS(F, E)                                                                    \
  F(E, POSITIONAL_SETTABLE_FOLDED, alignment, "alignment", ::lanyx_library::layout::Alignment,           \
    (::lanyx_library::layout::Alignment::both(::lanyx_library::layout::HAlignment::Start,                 \
                                              ::lanyx_library::layout::VAlignment::Top)),                \
    "The alignment along both axes: a horizontal or a vertical alignment, or one of each added with `+`.") \
  F(E, REQUIRED, body, "body", ::lanyx_library::foundations::Content, _, "The content to align.")
struct AlignElem {
  LANYX_ELEMENT_PAYLOAD(AlignElem, LANYX_ALIGN_ELEM_FIELDS)
};

}  // namespace lanyx_library::layout
