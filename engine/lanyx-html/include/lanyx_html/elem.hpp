// The two elements of the HTML target's document tree.
//
// `HtmlElem` (script `html.elem`) is one HTML element: a tag, its attributes
// (folding over set rules, inner first), an optional body, the CSS
// declarations the HTML rules write (`css`, internal) and the location of the
// element it was made for (`parent`, internal). Only `tag`, `attrs` and `body`
// are public fields; `role` exists only as a style property (field 5) that the
// rules attach so the element made from that content carries an ARIA role.
// `FrameElem` (script `html.frame`) marks content to be laid out with the
// paged engine and embedded as an image.
//
// Attribute values and bodies are kept exactly as given; escaping belongs to
// whatever writes HTML text. Elements are immutable once shared; the builders
// below work on an element not yet packed.
#pragma once

#include <optional>

#include "lanyx_html/css.hpp"
#include "lanyx_html/dom.hpp"
#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/introspection/location.hpp"

namespace lanyx_html {

using lanyx_library::foundations::Content;
using lanyx_library::foundations::Settable;
using lanyx_library::foundations::StyleChain;
using lanyx_utils::Str;

#define LANYX_HTML_ELEM_FIELDS(F, E)                                                                          \
  F(E, REQUIRED, tag, "tag", ::lanyx_html::dom::HtmlTag, _, "The element's tag.")                             \
  F(E, SETTABLE_FOLDED, attrs, "attrs", ::lanyx_html::dom::HtmlAttrs, ::lanyx_html::dom::HtmlAttrs(),         \
    "The element's HTML attributes.")                                                                         \
  F(E, POSITIONAL_SETTABLE, body, "body", std::optional<::lanyx_library::foundations::Content>, std::nullopt, \
    "The contents of the HTML element.\n\nThe body can be arbitrary Lanyx content.")

struct HtmlElem {
  LANYX_ELEMENT_PAYLOAD(HtmlElem, LANYX_HTML_ELEM_FIELDS)

  // The internal fields, past the public ones.
  static constexpr uint8_t kCss = 3;
  static constexpr uint8_t kParent = 4;
  static constexpr uint8_t kRole = 5;
  Settable<css::Properties> css;
  std::optional<lanyx_library::introspection::Location> parent;

  // An element of `tag` with every settable field unset.
  static HtmlElem make(dom::HtmlTag tag);
  // Appends an attribute (no check for an earlier one of the same name).
  HtmlElem&& with_attr(dom::HtmlAttr attr, Str value) &&;
  HtmlElem&& with_body(std::optional<Content> body) &&;
  HtmlElem&& with_css(css::Properties props) &&;
  // The ARIA role the styles give, if any.
  static std::optional<Str> role_in(const StyleChain& styles);

  // The stored fields in declaration order; `role` lives only in styles.
  template <class H>
  void hash_into(H& h) const {
    lanyx_utils::hash::feed_all(h, tag, attrs, body, css, parent);
  }
};

#define LANYX_FRAME_ELEM_FIELDS(F, E) \
  F(E, REQUIRED, body, "body", ::lanyx_library::foundations::Content, _, "The content that shall be laid out.")

struct FrameElem {
  LANYX_ELEMENT_PAYLOAD(FrameElem, LANYX_FRAME_ELEM_FIELDS)
};

}  // namespace lanyx_html
