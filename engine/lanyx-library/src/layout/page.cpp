// The page element (stand-in, see the header).
#include "lanyx_library/layout/page.hpp"

#include "lanyx_library/foundations/element_impl.hpp"

namespace lanyx_library::layout {

using namespace foundations;

LANYX_ELEMENT_DEFINE(PageElem, LANYX_PAGE_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(PageElem, .name = "page", .title = "Page", .docs = "Layouts its child onto one or multiple pages.",
                     .file = __FILE__, .type_name = "PageElem", .construct = &construct_refused,
                     .set = &set_nothing);

}  // namespace lanyx_library::layout
