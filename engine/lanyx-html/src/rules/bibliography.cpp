// The rules of citation groups, bibliographies and the two parts of rendered
// entries the citation styles mark: light text and indented blocks.
//
// Links inside rendered entries are link elements, so a URL a bibliography
// file carries reaches the page only through the link rule, which never
// writes a script URL.
#include "lanyx_library/model/bibliography.hpp"

#include "common.hpp"
#include "lanyx_library/model/cite.hpp"
#include "lanyx_library/model/link.hpp"
#include "lanyx_library/model/works.hpp"
#include "lanyx_library/text/space.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_html::rules {

namespace bib = lanyx_library::model::bibliography;

namespace {

// The entries carry their own labels or back links; the list shows none.
HtmlElem bibliography_list() {
  css::Properties props;
  props.push("list-style-type", Str("none"));
  return HtmlElem::make(tag("ul")).with_css(std::move(props));
}

}  // namespace

SourceResult<Content> cite_group_rule(const Content& elem, Engine& engine, const StyleChain&) {
  auto shown = lanyx_library::model::cite::realize_group(elem, engine);
  if (!shown) return shown;
  return with_role(std::move(*shown), "doc-biblioref");
}

SourceResult<Content> bibliography_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  auto here = elem.location();
  if (!here) lanyx_utils::panic("a bibliography was shown without a location");
  auto works = bib::Works::generate(engine, elem.span());
  if (!works) return lanyx_library::diag::fail(std::move(works).error());
  auto rendered = (*works)->bibliography(*here, elem.span());
  if (!rendered) return lanyx_library::diag::fail(std::move(rendered).error());
  std::optional<Content> title = bib::BibliographyElem::realize_title(elem, styles);

  std::vector<Content> items;
  items.reserve((*rendered)->entries.size());
  for (const bib::RenderedEntry& entry : (*rendered)->entries) {
    Content content = entry.body;
    if (entry.prefix) {
      Content prefix = *entry.prefix;
      // A prefix that links back to the first citation is a back link.
      if (prefix.is<lanyx_library::model::DirectLinkElem>()) prefix = with_role(std::move(prefix), "doc-backlink");
      Content marked = HtmlElem::make(tag("span"))
                           .with_attr(attr("class"), Str("prefix"))
                           .with_body(std::move(prefix))
                           .pack()
                           .spanned(elem.span());
      content = fnd::content::sequence(
          {std::move(marked), lanyx_library::text::space::SpaceElem::shared(), std::move(content)});
    }
    Content item = HtmlElem::make(tag("li")).with_body(std::move(content)).pack().spanned(elem.span());
    item.set_location(entry.location);
    items.push_back(std::move(item));
  }

  HtmlElem section = HtmlElem::make(tag("section")).with_attr(attr("role"), Str("doc-bibliography"));
  if ((*rendered)->hanging_indent) section = std::move(section).with_attr(attr("class"), Str("hanging-indent"));
  Content list = bibliography_list().with_body(fnd::content::sequence(std::move(items))).pack();
  Content body = fnd::content::sequence({title ? std::move(*title) : Content::empty(), std::move(list)});
  return html_block(std::move(section).with_body(std::move(body)), elem.span());
}

SourceResult<Content> csl_light_rule(const Content& elem, Engine&, const StyleChain&) {
  return HtmlElem::make(tag("span"))
      .with_attr(attr("class"), Str("light"))
      .with_body(elem.payload<bib::CslLightElem>().body)
      .pack();
}

SourceResult<Content> csl_indent_rule(const Content& elem, Engine&, const StyleChain&) {
  return html_block(HtmlElem::make(tag("div"))
                        .with_attr(attr("class"), Str("indent"))
                        .with_body(elem.payload<bib::CslIndentElem>().body),
                    elem.span());
}

}  // namespace lanyx_html::rules
