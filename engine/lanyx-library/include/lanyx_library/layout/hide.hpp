// The `hide` element: content that takes its place in the layout but is not
// drawn. Its show rule styles the body with the internal `hidden` property
// (index 1, no script name); frames built under it keep their size and their
// introspection tags but drop everything else, so hidden content still
// counts for counters, queries and locations. Immutable values; any thread.
#pragma once

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/foundations/styles.hpp"

namespace lanyx_library::layout {

#define LANYX_HIDE_ELEM_FIELDS(F, E) \
  F(E, REQUIRED, body, "body", ::lanyx_library::foundations::Content, _, "The content to hide.")
struct HideElem {
  LANYX_ELEMENT_PAYLOAD(HideElem, LANYX_HIDE_ELEM_FIELDS)

  static constexpr uint8_t kHidden = 1;
  // Whether content under `styles` is hidden (false unless set).
  static bool hidden_in(const foundations::StyleChain& styles);
  // The style that hides what it is applied to.
  static foundations::Styles hidden_style();
};

}  // namespace lanyx_library::layout
