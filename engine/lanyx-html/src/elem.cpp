/*
 * Defines the element tables of `HtmlElem` and `FrameElem` and the builder methods of `HtmlElem`.
 * The builders fill an element before it is packed into content, and `role_in` reads the one
 * property that exists only in styles.
 */
#include "lanyx_html/elem.hpp"

#include "lanyx_library/foundations/element_impl.hpp"

namespace lanyx_html {

using namespace lanyx_library::foundations;

LANYX_ELEMENT_DEFINE(HtmlElem, LANYX_HTML_ELEM_FIELDS)
LANYX_ELEMENT_DEFINE(FrameElem, LANYX_FRAME_ELEM_FIELDS)

namespace {

// The cast is unchecked, so this function may stand only in the table of `HtmlElem`.
lanyx_utils::u128 hash_html(const content_detail::Header* box) {
  return lanyx_utils::hash::hash128(static_cast<const content_detail::Inner<HtmlElem>*>(box)->payload);
}

std::string debug_html(const Content& c, bool pretty) {
  const auto& e = c.payload<HtmlElem>();
  std::vector<std::pair<std::string_view, std::string>> parts;
  parts.emplace_back("tag", dom::debug_text(e.tag));
  parts.emplace_back("attrs", debug_text(e.attrs));
  parts.emplace_back("body", debug_text(e.body));
  parts.emplace_back("css", e.css.is_set() ? "Some(" + css::debug_text(*e.css.local()) + ")" : "None");
  parts.emplace_back("parent", e.parent ? "Some(" + e.parent->debug() + ")" : "None");
  return elem_impl::debug_struct("HtmlElem", parts, pretty);
}

constexpr std::string_view kHtmlDocs =
    "An HTML element that can contain Lanyx content.\n\n"
    "The tag and the attributes must together form syntactically valid HTML. Void elements, such as "
    "`meta`, take no body. When the document itself supplies `html`, `head` or `body` elements, the "
    "target does not add its own.";

constexpr std::string_view kFrameDocs =
    "An element that lays out its content as an inline SVG.\n\n"
    "It uses the same layout engine as paged export, so the content looks exactly as it would there.";

}  // namespace

// `HtmlElem` supplies its own hash and debug functions because `css` and `parent` are not in the
// field list macro; `FrameElem` has no such extra fields.
LANYX_ELEMENT_VTABLE(HtmlElem, .name = "elem", .title = "Elem", .docs = kHtmlDocs, .file = __FILE__,
                     .type_name = "HtmlElem", .hash = &hash_html, .debug = &debug_html);
LANYX_ELEMENT_VTABLE(FrameElem, .name = "frame", .title = "Frame", .docs = kFrameDocs, .file = __FILE__,
                     .type_name = "FrameElem");

HtmlElem HtmlElem::make(dom::HtmlTag tag) {
  HtmlElem e;
  e.tag = tag;
  return e;
}

// Extends the list already set, or starts an empty one, so chained calls accumulate. The builders
// return a reference to the element they were called on: a chain begun on a temporary must be
// consumed within the same expression.
HtmlElem&& HtmlElem::with_attr(dom::HtmlAttr attr, Str value) && {
  dom::HtmlAttrs list = attrs.is_set() ? *attrs.local() : dom::HtmlAttrs();
  list.push(attr, std::move(value));
  attrs.set(std::move(list));
  return std::move(*this);
}

HtmlElem&& HtmlElem::with_body(std::optional<Content> b) && {
  body.set(std::move(b));
  return std::move(*this);
}

// Replaces the declarations as a whole, unlike `with_attr`, which adds to what is there.
HtmlElem&& HtmlElem::with_css(css::Properties props) && {
  css.set(std::move(props));
  return std::move(*this);
}

std::optional<Str> HtmlElem::role_in(const StyleChain& styles) {
  // A role missing from the styles and one explicitly set to none give the same result.
  if (const auto* v = styles.find_as<std::optional<Str>>(VTABLE, kRole)) return *v;
  return std::nullopt;
}

}  // namespace lanyx_html
