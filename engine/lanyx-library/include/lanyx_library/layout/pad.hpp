// The `pad` element: content with space added on each side. The four sides
// are stored; `x`, `y`, `rest` and a positional amount are shorthands that
// only fill them in (a side's own name, then its axis, then `rest`, then the
// positional amount). Immutable values; any thread.
#pragma once

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/units.hpp"

namespace lanyx_library::layout {

#define LANYX_PAD_ELEM_FIELDS(F, E)                                                              \
  F(E, SETTABLE, left, "left", ::lanyx_library::foundations::Rel,                                \
    ::lanyx_library::foundations::Rel(), "The padding at the left side.")                        \
  F(E, SETTABLE, top, "top", ::lanyx_library::foundations::Rel,                                  \
    ::lanyx_library::foundations::Rel(), "The padding at the top side.")                         \
  F(E, SETTABLE, right, "right", ::lanyx_library::foundations::Rel,                              \
    ::lanyx_library::foundations::Rel(), "The padding at the right side.")                       \
  F(E, SETTABLE, bottom, "bottom", ::lanyx_library::foundations::Rel,                            \
    ::lanyx_library::foundations::Rel(), "The padding at the bottom side.")                      \
  F(E, EXTERNAL, x, "x", ::lanyx_library::foundations::Rel, ::lanyx_library::foundations::Rel(), \
    "The padding of the left and right sides.")                                                  \
  F(E, EXTERNAL, y, "y", ::lanyx_library::foundations::Rel, ::lanyx_library::foundations::Rel(), \
    "The padding of the top and bottom sides.")                                                  \
  F(E, EXTERNAL, rest, "rest", ::lanyx_library::foundations::Rel,                                \
    ::lanyx_library::foundations::Rel(), "The padding of every side.")                           \
  F(E, REQUIRED, body, "body", ::lanyx_library::foundations::Content, _, "The content to pad.")
struct PadElem {
  LANYX_ELEMENT_PAYLOAD(PadElem, LANYX_PAD_ELEM_FIELDS)
};

}  // namespace lanyx_library::layout
