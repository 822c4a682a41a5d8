// The `align` element's table: its fields read the alignment from the first
// positional argument that is one, wherever it stands, and the body from the
// next; the set rule reads only the alignment.
#include "lanyx_library/layout/align_elem.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::layout {

LANYX_ELEMENT_DEFINE(AlignElem, LANYX_ALIGN_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(
    AlignElem, .name = "align", .title = "Align",
    .docs = "Aligns content horizontally and vertically.\n\n"
            "The alignment is a horizontal alignment (`start`, `left`, `center`, `right`, `end`), a vertical "
            "one (`top`, `horizon`, `bottom`), or one of each combined with `+`. Nested alignments combine: "
            "an inner horizontal alignment keeps the vertical alignment set outside, and the reverse. The "
            "element aligns whole blocks; to align text within a paragraph, align the paragraph.",
    .file = __FILE__, .type_name = "AlignElem");

}  // namespace lanyx_library::layout
