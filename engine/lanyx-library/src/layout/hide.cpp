// The hide element and its hidden property.
#include "lanyx_library/layout/hide.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/style.hpp"

namespace lanyx_library::layout {

using namespace foundations;

namespace {
// Registers the element for the Taggable capability alone; the null second member means no table
// of functions comes with it.
constexpr CapabilityEntry kHideCaps[] = {{&caps::Taggable, nullptr}};
}  // namespace

LANYX_ELEMENT_DEFINE(HideElem, LANYX_HIDE_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(HideElem, .name = "hide", .title = "Hide",
                     .docs = "Hides content without affecting layout.", .file = __FILE__,
                     .type_name = "HideElem", .capabilities = kHideCaps);

// Falls back to false when no style in the chain sets the property, so content is visible by
// default.
bool HideElem::hidden_in(const StyleChain& styles) {
  return styles.get_cloned<bool>(VTABLE, kHidden, false);
}

// Returns a style set holding only the hidden property; once chained, it makes hidden_in answer
// true.
Styles HideElem::hidden_style() {
  Styles s;
  styles::set(s, VTABLE, kHidden, true);
  return s;
}

}  // namespace lanyx_library::layout
