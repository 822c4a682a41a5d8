// Placement outside the normal flow: `place` puts its body at an alignment
// in its container, overlaid or floating to the top or bottom, and `flush`
// (bound in the scope of `place`) asks for every pending float to be placed
// before what follows. Flow layout positions placed content and checks the
// combination of `float`, `alignment` and `scope`; this module only stores
// them. Immutable values; any thread.
#pragma once

#include <string>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/align.hpp"
#include "lanyx_library/layout/units.hpp"

namespace lanyx_library::layout {

// Relative to which container content is placed.
enum class PlacementScope : uint8_t { Column, Parent };
foundations::Value into_value(PlacementScope s);
std::string debug_text(PlacementScope s);

#define LANYX_PLACE_ELEM_FIELDS(F, E)                                                              \
  F(E, POSITIONAL_SETTABLE, alignment, "alignment",                                                \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Alignment>,                       \
    default_place_alignment(),                                                                     \
    "Where in the container the content is placed; auto (floating only) picks top or bottom.")     \
  F(E, SETTABLE, scope, "scope", ::lanyx_library::layout::PlacementScope,                          \
    ::lanyx_library::layout::PlacementScope::Column, "The container the content is placed in.")    \
  F(E, SETTABLE, float_, "float", bool, false,                                                     \
    "Whether the content floats, displacing in-flow content.")                                     \
  F(E, SETTABLE, clearance, "clearance", ::lanyx_library::layout::Length,                          \
    default_place_clearance(),                                                                     \
    "The space between a floating element and the in-flow content next to it.")                    \
  F(E, SETTABLE, dx, "dx", ::lanyx_library::foundations::Rel, ::lanyx_library::foundations::Rel(), \
    "The horizontal displacement of the placed content.")                                          \
  F(E, SETTABLE, dy, "dy", ::lanyx_library::foundations::Rel, ::lanyx_library::foundations::Rel(), \
    "The vertical displacement of the placed content.")                                            \
  F(E, REQUIRED, body, "body", ::lanyx_library::foundations::Content, _, "The content to place.")
struct PlaceElem {
  LANYX_ELEMENT_PAYLOAD(PlaceElem, LANYX_PLACE_ELEM_FIELDS)
};

#define LANYX_FLUSH_ELEM_FIELDS(F, E)
struct FlushElem {
  LANYX_ELEMENT_PAYLOAD(FlushElem, LANYX_FLUSH_ELEM_FIELDS)
};

}  // namespace lanyx_library::layout

namespace lanyx_library::foundations {
LANYX_DECLARE_CAST(layout::PlacementScope);
}  // namespace lanyx_library::foundations
