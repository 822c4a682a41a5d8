/*
 * Two helpers over HTML elements: one reads the body out of a MathML element, the other wraps
 * content in a span element that carries a CSS color.
 */
#include "lanyx_html/elem.hpp"
#include "lanyx_html/html.hpp"
#include "lanyx_html/tag.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/visualize/color.hpp"

namespace lanyx_html {

using lanyx_library::foundations::Content;

// The outer optional is empty for content that is not a MathML element; a filled outer one with an
// empty inner one means a MathML element without a body.
std::optional<std::optional<Content>> html_mathml_body(const Content& content, const StyleChain& styles) {
  if (!content.is<HtmlElem>()) return std::nullopt;
  const HtmlElem& e = content.payload<HtmlElem>();
  if (!tag::is_mathml(e.tag)) return std::nullopt;
  return e.get_body(styles);
}

Content html_span_filled(Content content, const lanyx_library::visualize::Color& color) {
  // Read first, because the content is moved into the new element on the next line.
  lanyx_syntax::Span span = content.span();
  HtmlElem span_elem = HtmlElem::make(dom::HtmlTag::constant("span")).with_body(std::move(content));
  std::string out;
  lanyx_library::diag::EmptyWarningSink sink;
  css::Writer w{out, sink};
  css::emit(w, color);
  // If writing the color fails, the span element is still returned, just without the property.
  if (!w.failed) {
    css::Properties props;
    props.push("color", Str(out));
    span_elem.css.set(std::move(props));
  }
  return std::move(span_elem).pack().spanned(span);
}

}  // namespace lanyx_html
