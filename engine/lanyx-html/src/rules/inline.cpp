// The rules that make one inline HTML element of their body, hand content
// through, or stand for a single block element.
#include "common.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/model/document.hpp"
#include "lanyx_library/model/emph.hpp"
#include "lanyx_library/model/link.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/model/reference.hpp"
#include "lanyx_library/model/table.hpp"
#include "lanyx_library/text/deco.hpp"
#include "lanyx_library/text/raw.hpp"
#include "lanyx_library/text/shift.hpp"
#include "lanyx_library/text/smallcaps.hpp"

namespace lanyx_html::rules {

namespace {

namespace model = lanyx_library::model;
namespace tx = lanyx_library::text;

// An element of `name` around the shown element's `body` field.
template <class E>
Content around_body(const Content& elem, std::string_view name) {
  // Reads the `body` field alone, so whatever else the shown element carries does not reach the
  // HTML. The body stays unrealized content here and its own rules apply to it later.
  return HtmlElem::make(tag(name)).with_body(elem.payload<E>().body).pack();
}

// A `span` around the element's `body` with a single CSS property, for text styles that are
// written here as CSS instead of as an element of their own. An UnderlineElem, for instance,
// becomes a `span` with `text-decoration: underline`.
template <class E>
Content decorated_span(const Content& elem, std::string_view property, std::string_view value) {
  css::Properties props;
  props.push(property, Str(value));
  return HtmlElem::make(tag("span")).with_body(elem.payload<E>().body).with_css(std::move(props)).pack();
}

}  // namespace

// The `p` is packed as a plain element by around_body, without the html_block step that the
// divider and title rules below go through.
SourceResult<Content> par_rule(const Content& elem, Engine&, const StyleChain&) {
  return around_body<model::ParElem>(elem, "p");
}
SourceResult<Content> strong_rule(const Content& elem, Engine&, const StyleChain&) {
  return around_body<model::StrongElem>(elem, "strong");
}
SourceResult<Content> emph_rule(const Content& elem, Engine&, const StyleChain&) {
  return around_body<model::EmphElem>(elem, "em");
}
SourceResult<Content> sub_rule(const Content& elem, Engine&, const StyleChain&) {
  return around_body<tx::SubElem>(elem, "sub");
}
SourceResult<Content> super_rule(const Content& elem, Engine&, const StyleChain&) {
  return around_body<tx::SuperElem>(elem, "sup");
}
// Struck text maps to the `s` element, so no CSS property is set, unlike in the underline and
// overline rules.
SourceResult<Content> strike_rule(const Content& elem, Engine&, const StyleChain&) {
  return around_body<tx::StrikeElem>(elem, "s");
}
SourceResult<Content> highlight_rule(const Content& elem, Engine&, const StyleChain&) {
  return around_body<tx::HighlightElem>(elem, "mark");
}

// Strokes, offsets and extents of the lines have no HTML form.
SourceResult<Content> underline_rule(const Content& elem, Engine&, const StyleChain&) {
  return decorated_span<tx::UnderlineElem>(elem, "text-decoration", "underline");
}
SourceResult<Content> overline_rule(const Content& elem, Engine&, const StyleChain&) {
  return decorated_span<tx::OverlineElem>(elem, "text-decoration", "overline");
}

// The choice between the two CSS keywords depends on the `all` setting: when it is true capitals
// are shrunk too (`all-small-caps`), otherwise just lowercase letters become small capitals.
SourceResult<Content> smallcaps_rule(const Content& elem, Engine&, const StyleChain& styles) {
  // Read through the style chain and not from the field, so a value set by a style counts as well
  // as one given on the element.
  bool all = elem.payload<tx::SmallcapsElem>().get_all(styles);
  return decorated_span<tx::SmallcapsElem>(elem, "font-variant-caps", all ? "all-small-caps" : "small-caps");
}

// The link element's own rule makes the `a`.
SourceResult<Content> direct_link_rule(const Content& elem, Engine&, const StyleChain&) {
  // The location is wrapped twice, first as a Destination and then as a LinkTarget, because
  // LinkElem accepts more than locations as its target.
  const auto& direct = elem.payload<model::DirectLinkElem>();
  model::LinkElem link;
  link.dest = model::LinkTarget{model::Destination{direct.loc}};
  link.body = direct.body;
  return std::move(link).pack();
}

// `hr` is a void element in HTML, so it gets no body. It stands at block level and therefore goes
// through html_block with the span of the divider.
SourceResult<Content> divider_rule(const Content& elem, Engine&, const StyleChain&) {
  return html_block(HtmlElem::make(tag("hr")), elem.span());
}

// The title takes `h1`. Its body is resolved against the styles first, which can fail when there
// is nothing to show.
SourceResult<Content> title_rule(const Content& elem, Engine&, const StyleChain& styles) {
  auto body = elem.payload<model::TitleElem>().resolve_body(styles);
  // The error of resolve_body carries no source position, so the span of the title element is
  // attached before it is passed on.
  if (!body) return lanyx_library::diag::fail(lanyx_library::diag::at(elem.span(), body.error()));
  return html_block(HtmlElem::make(tag("h1")).with_body(std::move(*body)), elem.span());
}

// Footnotes are gathered into their container; the marker stands for nothing.
SourceResult<Content> footnote_marker_rule(const Content&, Engine&, const StyleChain&) { return Content::empty(); }

// The work is left to RefElem::realize; the content it returns is shown by the rules of whatever
// elements it contains.
SourceResult<Content> ref_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  return model::RefElem::realize(elem, engine, styles);
}

// Gives the bare body because table_row has already put the cell into its `td` or `th`, with the
// span attributes. Making the element here as well would nest one cell inside another.
SourceResult<Content> table_cell_rule(const Content& elem, Engine&, const StyleChain&) {
  return elem.payload<model::TableCell>().body;
}

// Hands the line's body through without an element around it, so a line adds no markup of its own.
SourceResult<Content> raw_line_rule(const Content& elem, Engine&, const StyleChain&) {
  return elem.payload<tx::RawLine>().body;
}

// In paged output the frame element is its body.
SourceResult<Content> frame_rule(const Content& elem, Engine&, const StyleChain&) {
  return elem.payload<FrameElem>().body;
}

}  // namespace lanyx_html::rules
