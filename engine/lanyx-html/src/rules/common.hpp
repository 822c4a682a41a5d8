// What the HTML rule files share: the rule functions the registration table
// lists, and the helpers that build HTML elements.
#pragma once

#include "lanyx_html/elem.hpp"
#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/recipe.hpp"
#include "lanyx_library/layout/container.hpp"

namespace lanyx_html::rules {

namespace fnd = lanyx_library::foundations;
using fnd::Content;
using fnd::StyleChain;
using lanyx_library::Engine;
using lanyx_library::diag::SourceResult;
using RuleFn = fnd::NativeShowRule::Fn;

inline dom::HtmlTag tag(std::string_view name) { return dom::HtmlTag::constant(name); }
inline dom::HtmlAttr attr(std::string_view name) { return dom::HtmlAttr::constant(name); }

// A block whose only field is `body`, the HTML element inside keeping its
// own span.
inline Content html_block(Content body) { return lanyx_library::layout::BlockElem::packed(std::move(body)); }
inline Content html_block(HtmlElem elem, lanyx_syntax::Span span) {
  return html_block(std::move(elem).pack().spanned(span));
}

// Whether a URL runs a script when followed ("javascript:" or "vbscript:",
// as a browser reads the scheme); such a URL is never written.
bool is_script_url(std::string_view url);
void warn_script_url(Engine& engine, lanyx_syntax::Span span);

// Inline rules, registration order.
SourceResult<Content> par_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> strong_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> emph_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> direct_link_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> divider_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> title_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> footnote_marker_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> ref_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> table_cell_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> sub_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> super_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> underline_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> overline_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> strike_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> highlight_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> smallcaps_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> raw_line_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> frame_rule(const Content&, Engine&, const StyleChain&);

// `content` styled so that the HTML made of it carries the ARIA `role`.
Content with_role(Content content, std::string_view role);

// Outlines and footnotes.
SourceResult<Content> outline_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> outline_entry_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> footnote_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> footnote_container_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> footnote_entry_rule(const Content&, Engine&, const StyleChain&);

// Citations and bibliographies.
SourceResult<Content> cite_group_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> bibliography_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> csl_light_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> csl_indent_rule(const Content&, Engine&, const StyleChain&);

// Lists and tables.
SourceResult<Content> list_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> enum_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> terms_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> table_rule(const Content&, Engine&, const StyleChain&);

// Headings, figures, quotes, raw text, links and images.
SourceResult<Content> link_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> heading_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> figure_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> figure_caption_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> quote_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> raw_rule(const Content&, Engine&, const StyleChain&);
SourceResult<Content> image_rule(const Content&, Engine&, const StyleChain&);

// Equations as MathML.
SourceResult<Content> equation_rule(const Content&, Engine&, const StyleChain&);

}  // namespace lanyx_html::rules
