// The page element, as far as counters need it.
//
// stand-in: only the element's identity (its element function names the page
// counter); the layout elements replace this with the real page element and
// its fields.
#pragma once

#include "lanyx_library/foundations/element_decl.hpp"

namespace lanyx_library::layout {

#define LANYX_PAGE_ELEM_FIELDS(F, E)
struct PageElem {
  LANYX_ELEMENT_PAYLOAD(PageElem, LANYX_PAGE_ELEM_FIELDS)
};

}  // namespace lanyx_library::layout
