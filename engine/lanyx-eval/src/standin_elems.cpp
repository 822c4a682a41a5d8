// The markup and math elements evaluation builds (stand-ins, see the header).
#include "standin_elems.hpp"

#include "lanyx_library/foundations/element_impl.hpp"

namespace lanyx_eval::standin {

using namespace lanyx_library::foundations;

namespace {
constexpr CapabilityEntry kLabelSkipped[] = {{&caps::LabelSkipped, nullptr}};
constexpr CapabilityEntry kLocatable[] = {{&caps::Locatable, nullptr}};
}  // namespace

#define LANYX_STANDIN(Elem, Fields, script, caption, ...)                                                      \
  LANYX_ELEMENT_DEFINE(Elem, Fields)                                                                          \
  LANYX_ELEMENT_VTABLE(Elem, .name = script, .title = caption, .docs = caption, .file = __FILE__,              \
                       .type_name = #Elem __VA_OPT__(, ) __VA_ARGS__);

LANYX_STANDIN(ParbreakElem, LANYX_EVAL_NO_FIELDS, "parbreak", "Paragraph Break", .capabilities = kLabelSkipped)
LANYX_STANDIN(AlignPointElem, LANYX_EVAL_NO_FIELDS, "align-point", "Alignment Point")
LANYX_STANDIN(StrongElem, LANYX_EVAL_STRONG_FIELDS, "strong", "Strong Emphasis")
LANYX_STANDIN(EmphElem, LANYX_EVAL_BODY_FIELDS, "emph", "Emphasis")
LANYX_STANDIN(ListItem, LANYX_EVAL_BODY_FIELDS, "item", "List Item")
LANYX_STANDIN(LrElem, LANYX_EVAL_BODY_FIELDS, "lr", "Left/Right")
LANYX_STANDIN(HeadingElem, LANYX_EVAL_HEADING_FIELDS, "heading", "Heading", .capabilities = kLocatable)
LANYX_STANDIN(EnumItem, LANYX_EVAL_ENUM_ITEM_FIELDS, "item", "Numbered List Item")
LANYX_STANDIN(TermItem, LANYX_EVAL_TERM_ITEM_FIELDS, "item", "Term List Item")
LANYX_STANDIN(LinkElem, LANYX_EVAL_LINK_FIELDS, "link", "Link", .capabilities = kLocatable)
LANYX_STANDIN(RefElem, LANYX_EVAL_REF_FIELDS, "ref", "Reference", .capabilities = kLocatable)
LANYX_STANDIN(AttachElem, LANYX_EVAL_ATTACH_FIELDS, "attach", "Attachment")
LANYX_STANDIN(PrimesElem, LANYX_EVAL_PRIMES_FIELDS, "primes", "Primes")
LANYX_STANDIN(FracElem, LANYX_EVAL_FRAC_FIELDS, "frac", "Fraction")
LANYX_STANDIN(RootElem, LANYX_EVAL_ROOT_FIELDS, "root", "Root")

const Content& parbreak() {
  static const Content shared = ParbreakElem{}.pack();
  return shared;
}
const Content& align_point() {
  static const Content shared = AlignPointElem{}.pack();
  return shared;
}

}  // namespace lanyx_eval::standin
