// The small-capitals element.
#include "lanyx_library/text/smallcaps.hpp"

#include "lanyx_library/foundations/element_impl.hpp"

namespace lanyx_library::text {

// Gives Smallcaps values their debug names, with anything other than Minuscules printing as "All",
// and defines the smallcaps element from its field list and vtable entry.
std::string debug_text(Smallcaps v) { return v == Smallcaps::Minuscules ? "Minuscules" : "All"; }

LANYX_ELEMENT_DEFINE(SmallcapsElem, LANYX_SMALLCAPS_FIELDS)
LANYX_ELEMENT_VTABLE(SmallcapsElem, .name = "smallcaps", .title = "Small Capitals",
                     .docs = "Displays text in small capitals.", .file = __FILE__,
                     .type_name = "SmallcapsElem");

}  // namespace lanyx_library::text
