// The columns and column-break elements.
#include "lanyx_library/layout/columns.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::layout {

using namespace foundations;

namespace {
// Two columns when no count is given. The NonZero type rules out a count of zero, so code that
// divides by the count needs no check for it.
NonZero<uint64_t> default_column_count() { return NonZero<uint64_t>{2}; }
// The gutter is purely relative: 4% of the length it is resolved against, with no absolute part.
// Against 500pt that makes 20pt, and it shrinks along with narrower containers.
Rel<Length> default_column_gutter() { return Rel<Length>{Ratio::of(0.04), Length::zero()}; }
}  // namespace

LANYX_ELEMENT_DEFINE(ColumnsElem, LANYX_COLUMNS_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(
    ColumnsElem, .name = "columns", .title = "Columns",
    .docs =
        "Separates a region into multiple equally sized columns.\n\n"
        "The body flows through the columns, which are not balanced: they take the height "
        "of their container or what is left of the page.",
    .file = __FILE__, .type_name = "ColumnsElem");

LANYX_ELEMENT_DEFINE(ColbreakElem, LANYX_COLBREAK_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(
    ColbreakElem, .name = "colbreak", .title = "Column Break",
    .docs =
        "Forces a column break.\n\n"
        "In a single-column layout or in the last column of a page it breaks the page.",
    .file = __FILE__, .type_name = "ColbreakElem");

}  // namespace lanyx_library::layout
