// The stand-in elements of realization (see the header).
#include "lanyx_library/foundations/standin_elems.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/style.hpp"

namespace lanyx_library::foundations {

namespace {
constexpr CapabilityEntry kLocatedTagged[] = {{&caps::Locatable, nullptr}, {&caps::Taggable, nullptr}};
constexpr CapabilityEntry kTagged[] = {{&caps::Taggable, nullptr}};
constexpr CapabilityEntry kLocated[] = {{&caps::Locatable, nullptr}};
}  // namespace

#define STANDIN(E, FIELDS, NAME, TITLE, ...)                                                                      \
  LANYX_ELEMENT_DEFINE(E, FIELDS)                                                                                 \
  LANYX_ELEMENT_VTABLE(E, .name = NAME, .title = TITLE, .docs = TITLE ".", .file = __FILE__, .type_name = #E \
                       __VA_OPT__(, ) __VA_ARGS__);

STANDIN(ParbreakElem, LANYX_NO_FIELDS, "parbreak", "Paragraph Break")
STANDIN(SmartQuoteElem, LANYX_SMARTQUOTE_FIELDS, "smartquote", "Smart Quote")
STANDIN(ParElem, LANYX_BODY_FIELDS, "par", "Paragraph", .capabilities = kLocatedTagged)
STANDIN(ListItem, LANYX_BODY_FIELDS, "item", "List Item", .capabilities = kTagged)
STANDIN(EnumItem, LANYX_BODY_FIELDS, "item", "Numbered List Item", .capabilities = kTagged)
STANDIN(TermItem, LANYX_TERM_ITEM_FIELDS, "item", "Term List Item", .capabilities = kTagged)
STANDIN(ListElem, LANYX_LIST_FIELDS, "list", "Bullet List", .capabilities = kLocatedTagged)
STANDIN(EnumElem, LANYX_LIST_FIELDS, "enum", "Numbered List", .capabilities = kLocatedTagged)
STANDIN(TermsElem, LANYX_LIST_FIELDS, "terms", "Term List", .capabilities = kLocatedTagged)
STANDIN(CiteElem, LANYX_CITE_FIELDS, "cite", "Cite", .capabilities = kLocated)
STANDIN(CiteGroup, LANYX_CITE_GROUP_FIELDS, "cite-group", "Cite Group", .capabilities = kLocated)
STANDIN(EquationElem, LANYX_EQUATION_FIELDS, "equation", "Equation", .capabilities = kLocated)
#undef STANDIN

Content list_item_styled(const Content& item, Styles styles) {
  Content out = item;
  if (out.is<ListItem>()) {
    auto& body = out.payload_mut<ListItem>().body;
    body = content::styled_with_map(std::move(body), std::move(styles));
  } else if (out.is<EnumItem>()) {
    auto& body = out.payload_mut<EnumItem>().body;
    body = content::styled_with_map(std::move(body), std::move(styles));
  } else if (out.is<TermItem>()) {
    auto& p = out.payload_mut<TermItem>();
    p.term = content::styled_with_map(std::move(p.term), styles);
    p.description = content::styled_with_map(std::move(p.description), std::move(styles));
  }
  return out;
}

}  // namespace lanyx_library::foundations
