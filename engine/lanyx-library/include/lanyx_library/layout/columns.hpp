// Columns: the `columns` element, which flows its body through equally wide
// columns (not balanced), and `colbreak`, which ends the current column.
// Page-level columns are a page property, not this element. Flow layout does
// the work; this module stores the fields. Immutable values; any thread.
#pragma once

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/page.hpp"
#include "lanyx_library/layout/units.hpp"

namespace lanyx_library::layout {

#define LANYX_COLUMNS_ELEM_FIELDS(F, E)                                                        \
  F(E, POSITIONAL_SETTABLE, count, "count", ::lanyx_library::foundations::NonZero<uint64_t>,   \
    default_column_count(), "The number of columns.")                                          \
  F(E, SETTABLE, gutter, "gutter", ::lanyx_library::foundations::Rel, default_column_gutter(), \
    "The gap between two adjacent columns.")                                                   \
  F(E, REQUIRED, body, "body", ::lanyx_library::foundations::Content, _,                       \
    "The content to flow through the columns.")
struct ColumnsElem {
  LANYX_ELEMENT_PAYLOAD(ColumnsElem, LANYX_COLUMNS_ELEM_FIELDS)
};

#define LANYX_COLBREAK_ELEM_FIELDS(F, E)    \
  F(E, SETTABLE, weak, "weak", bool, false, \
    "Whether the break is skipped when the column is still empty.")
struct ColbreakElem {
  LANYX_ELEMENT_PAYLOAD(ColbreakElem, LANYX_COLBREAK_ELEM_FIELDS)
};

}  // namespace lanyx_library::layout
