// The repeat element.
#include "lanyx_library/layout/repeat.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::layout {

using namespace foundations;

namespace {
// Registers the repeat element: the field-list macro generates its accessors, and the vtable ties
// name, docs and source file to this capability table, whose single entry marks the element as
// Taggable with a null second member.
constexpr CapabilityEntry kRepeatCaps[] = {{&caps::Taggable, nullptr}};
}  // namespace

LANYX_ELEMENT_DEFINE(RepeatElem, LANYX_REPEAT_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(
    RepeatElem, .name = "repeat", .title = "Repeat",
    .docs =
        "Repeats content to the available space.\n\n"
        "Useful for rows of dots in an index or a table of contents, or a signature line.",
    .file = __FILE__, .type_name = "RepeatElem", .capabilities = kRepeatCaps);

}  // namespace lanyx_library::layout
