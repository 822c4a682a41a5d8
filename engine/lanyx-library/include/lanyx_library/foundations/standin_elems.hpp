// The elements realization groups, filters and collapses, as far as it reads
// them.
//
// stand-in: each holds only the fields realization and evaluation read; the
// subsystem that defines the real element replaces it: inline text (smart
// quote), document model (paragraph, paragraph break, list, enum and term items and
// lists), bibliography (citation, citation group) and math (equation). The
// evaluator builds these same elements, so realization recognises what
// markup makes.
#pragma once

#include <vector>

#include "lanyx_library/foundations/element_decl.hpp"

namespace lanyx_library::foundations {

#define LANYX_NO_FIELDS(F, E)
struct ParbreakElem {
  LANYX_ELEMENT_PAYLOAD(ParbreakElem, LANYX_NO_FIELDS)
};

#define LANYX_SMARTQUOTE_FIELDS(F, E) F(E, SETTABLE, double_, "double", bool, true, "Whether this should be a double quote.")
struct SmartQuoteElem {
  LANYX_ELEMENT_PAYLOAD(SmartQuoteElem, LANYX_SMARTQUOTE_FIELDS)
};

#define LANYX_BODY_FIELDS(F, E) F(E, REQUIRED, body, "body", Content, _, "The body.")
struct ParElem {
  LANYX_ELEMENT_PAYLOAD(ParElem, LANYX_BODY_FIELDS)
};
struct ListItem {
  LANYX_ELEMENT_PAYLOAD(ListItem, LANYX_BODY_FIELDS)
};
struct EnumItem {
  LANYX_ELEMENT_PAYLOAD(EnumItem, LANYX_BODY_FIELDS)
};
#define LANYX_TERM_ITEM_FIELDS(F, E)                                  \
  F(E, REQUIRED, term, "term", Content, _, "The term described by the list item.") \
  F(E, REQUIRED, description, "description", Content, _, "The description of the term.")
struct TermItem {
  LANYX_ELEMENT_PAYLOAD(TermItem, LANYX_TERM_ITEM_FIELDS)
};

#define LANYX_LIST_FIELDS(F, E)                                                   \
  F(E, VARIADIC, children, "children", std::vector<Content>, _, "The items.") \
  F(E, SETTABLE, tight, "tight", bool, true, "Whether the items are set with tight spacing.")
struct ListElem {
  LANYX_ELEMENT_PAYLOAD(ListElem, LANYX_LIST_FIELDS)
};
struct EnumElem {
  LANYX_ELEMENT_PAYLOAD(EnumElem, LANYX_LIST_FIELDS)
};
struct TermsElem {
  LANYX_ELEMENT_PAYLOAD(TermsElem, LANYX_LIST_FIELDS)
};

#define LANYX_CITE_FIELDS(F, E) F(E, REQUIRED, key, "key", Str, _, "The citation key.")
struct CiteElem {
  LANYX_ELEMENT_PAYLOAD(CiteElem, LANYX_CITE_FIELDS)
};
#define LANYX_CITE_GROUP_FIELDS(F, E) F(E, VARIADIC, children, "children", std::vector<Content>, _, "The citations.")
struct CiteGroup {
  LANYX_ELEMENT_PAYLOAD(CiteGroup, LANYX_CITE_GROUP_FIELDS)
};

#define LANYX_EQUATION_FIELDS(F, E)                                                                  \
  F(E, SETTABLE, block, "block", bool, false, "Whether the equation is displayed as a separate block.") \
  F(E, REQUIRED, body, "body", Content, _, "The contents of the equation.")
struct EquationElem {
  LANYX_ELEMENT_PAYLOAD(EquationElem, LANYX_EQUATION_FIELDS)
};

// A list-like item with `styles` applied to its body (what grouping does to
// each item that sits deeper in the styles than the list).
Content list_item_styled(const Content& item, Styles styles);

}  // namespace lanyx_library::foundations
