// The link element and the marker that `content::linked` wraps content in.
//
// stand-in: the least that linking content needs; the document structure
// model replaces both with its real link element (with its `dest` cast and
// layout) and link marker.
#pragma once

#include <optional>
#include <string>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/model/destination.hpp"

namespace lanyx_library::model {
// Found by argument lookup wherever a destination is shown as debug text.
std::string debug_text(const Destination& d);
}  // namespace lanyx_library::model

namespace lanyx_library::foundations {

#define LANYX_LINK_ELEM_FIELDS(F, E)                                                  \
  F(E, REQUIRED, dest, "dest", Value, _, "The destination the link points to.") \
  F(E, REQUIRED, body, "body", Content, _, "The content that should become a link.")
struct LinkElem {
  LANYX_ELEMENT_PAYLOAD(LinkElem, LANYX_LINK_ELEM_FIELDS)
  // The internal field that holds the current link destination in styles.
  static constexpr uint8_t kCurrent = 2;
};

// An internal element: the linked content and its alternative text.
struct LinkMarker {
  std::optional<Str> alt;
  Content body;
  static const ContentVtable VTABLE;
};

// Content made a link to `dest`: a link marker holding it, styled with the
// current destination.
namespace content {
Content linked(Content c, model::Destination dest, std::optional<Str> alt);
}

}  // namespace lanyx_library::foundations
