// Emphasis, strong emphasis and the divider.
#include "lanyx_library/model/emph.hpp"

#include "block_spacing.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/visualize/line.hpp"

namespace lanyx_library::model {

namespace {
namespace caps = foundations::caps;
using foundations::CapabilityEntry;
using layout::Length;

// Shared by emph and strong. Both entries are markers without operations, and neither element
// brings show-set styles from here.
constexpr CapabilityEntry kInlineCaps[] = {{&caps::Locatable, nullptr}, {&caps::Taggable, nullptr}};

// A full-width line 0.05em thick, 2em of space around the block that shows
// it.
foundations::Styles divider_show_set(const Content&, const foundations::StyleChain&) {
  using visualize::LineElem;
  foundations::Styles out;
  set_block_spacing(out, 2, 2);
  // The length is relative plus absolute: the whole available width and a zero fixed part.
  foundations::styles::set(out, LineElem::VTABLE, uint8_t(LineElem::Field::length),
                           visualize::RelLength{layout::Ratio::one(), Length{}});
  // Only the thickness is fixed. The other parts of the stroke keep their default state, so this
  // rule doesn't choose a paint or dash pattern. At a 10pt text size, 0.05em gives a 0.5pt line.
  visualize::Stroke<Length> stroke;
  stroke.thickness = foundations::Smart<Length>::custom(Length::ems(0.05));
  foundations::styles::set(out, LineElem::VTABLE, uint8_t(LineElem::Field::stroke), stroke);
  return out;
}
constexpr foundations::ShowSetOps kDividerShowSet{&divider_show_set};
// A divider carries styles only. Unlike emph and strong it is declared neither locatable nor
// taggable here.
constexpr CapabilityEntry kDividerCaps[] = {{&caps::ShowSet, &kDividerShowSet}};

constexpr std::string_view kEmphKeywords[] = {"italic"};
constexpr std::string_view kStrongKeywords[] = {"bold", "weight"};
}  // namespace

LANYX_ELEMENT_DEFINE(EmphElem, LANYX_EMPH_FIELDS)
LANYX_ELEMENT_VTABLE(EmphElem, .name = "emph", .title = "Emphasis",
                     .docs = "Emphasizes content by toggling italics.", .file = __FILE__,
                     .type_name = "EmphElem", .keywords = kEmphKeywords,
                     .capabilities = kInlineCaps);

// Strong uses the same capabilities as emph and differs in its fields and keywords. The visible
// change of weight isn't made here: no show-set rule is registered for it.
LANYX_ELEMENT_DEFINE(StrongElem, LANYX_STRONG_FIELDS)
LANYX_ELEMENT_VTABLE(StrongElem, .name = "strong", .title = "Strong Emphasis",
                     .docs = "Strongly emphasizes content by increasing the font weight.",
                     .file = __FILE__, .type_name = "StrongElem", .keywords = kStrongKeywords,
                     .capabilities = kInlineCaps);

// The divider's look comes wholly through kDividerCaps, whose styles address the line and block
// elements and not fields of the divider.
LANYX_ELEMENT_DEFINE(DividerElem, LANYX_DIVIDER_FIELDS)
LANYX_ELEMENT_VTABLE(DividerElem, .name = "divider", .title = "Divider",
                     .docs = "A thematic break between sections of content.", .file = __FILE__,
                     .type_name = "DividerElem", .capabilities = kDividerCaps);

}  // namespace lanyx_library::model
