// The elements realization groups, filters and collapses, as far as it reads
// them.
//
// stand-in: the citation elements hold only the fields realization and
// evaluation read; the bibliography subsystem replaces them. The evaluator
// builds these same elements, so realization recognises what markup makes.
#pragma once

#include <optional>
#include <vector>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/model/numbering.hpp"
#include "lanyx_library/text/smartquote.hpp"

namespace lanyx_library::foundations {

#define LANYX_NO_FIELDS(F, E)

// The smart quote lives with the other inline text elements.
using text::SmartQuoteElem;

#define LANYX_CITE_FIELDS(F, E)                           \
  F(E, REQUIRED, key, "key", Str, _, "The citation key.") \
  F(E, SETTABLE, supplement, "supplement", std::optional<Content>, std::nullopt, "A supplement for the citation.")
struct CiteElem {
  LANYX_ELEMENT_PAYLOAD(CiteElem, LANYX_CITE_FIELDS)
};
#define LANYX_CITE_GROUP_FIELDS(F, E) F(E, VARIADIC, children, "children", std::vector<Content>, _, "The citations.")
struct CiteGroup {
  LANYX_ELEMENT_PAYLOAD(CiteGroup, LANYX_CITE_GROUP_FIELDS)
};

}  // namespace lanyx_library::foundations
