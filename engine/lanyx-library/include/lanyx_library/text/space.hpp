// The `space` element: one word space, what each run of whitespace between
// words in markup becomes.
//
// Markup makes spaces in great numbers, so there is one shared instance,
// built once on first use, that the evaluator clones (giving each clone the
// span of its syntax node). A space never takes a label: a label after it
// belongs to the element before. Its plain text is " ", its repr "[ ]".
#pragma once

#include "lanyx_library/foundations/element_decl.hpp"

namespace lanyx_library::text::space {

#define LANYX_SPACE_ELEM_FIELDS(F, E)
struct SpaceElem {
  LANYX_ELEMENT_PAYLOAD(SpaceElem, LANYX_SPACE_ELEM_FIELDS)
  // The shared space (detached span), alive for the whole process.
  static const foundations::Content& shared();
};

}  // namespace lanyx_library::text::space
