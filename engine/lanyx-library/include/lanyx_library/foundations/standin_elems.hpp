// The elements realization groups, filters and collapses that live with
// their own subsystems, under the names realization reads them by.
#pragma once

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/model/numbering.hpp"
#include "lanyx_library/text/smartquote.hpp"

namespace lanyx_library::foundations {

#define LANYX_NO_FIELDS(F, E)

// The smart quote lives with the other inline text elements.
using text::SmartQuoteElem;

}  // namespace lanyx_library::foundations
