// The rules of outlines and their entries, and of footnotes, their entries
// and the container that lists them as endnotes.
#include "common.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/introspection/convergence.hpp"
#include "lanyx_library/introspection/locate.hpp"
#include "lanyx_library/introspection/query.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/model/figure.hpp"
#include "lanyx_library/model/footnote.hpp"
#include "lanyx_library/model/link.hpp"
#include "lanyx_library/model/outline.hpp"
#include "lanyx_library/text/shift.hpp"
#include "lanyx_library/text/space.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_html::rules {

namespace diag = lanyx_library::diag;
namespace intro = lanyx_library::introspection;
namespace model = lanyx_library::model;

// Sets the role as a style property of HtmlElem, not as an attribute, because the content handed
// in need not be an HTML element yet. footnote_rule passes a SuperElem, whose `sup` is made later
// by its own rule.
Content with_role(Content content, std::string_view role) {
  return fnd::content::styled(std::move(content), fnd::Style(fnd::Property::make(HtmlElem::elem(), HtmlElem::kRole,
                                                                                 std::optional<Str>(Str(role)))));
}

namespace {

// A list without markers: outlines and endnotes number their own entries.
HtmlElem unmarked(std::string_view list_tag) {
  // The marker is switched off in CSS while the element stays a real list, so the structure is
  // kept and the numbers in the entries are not doubled.
  css::Properties props;
  props.push("list-style-type", Str("none"));
  return HtmlElem::make(tag(list_tag)).with_css(std::move(props));
}

// Builds one `ol` per outline level and recurses into the children, so the nesting of the lists
// follows the depth of the tree. A leaf gets its entry directly in the `li`.
Content outline_list(const std::vector<model::OutlineNode>& nodes) {
  std::vector<Content> items;
  for (const model::OutlineNode& node : nodes) {
    Content body = node.entry;
    // With children, the entry goes into a `div` of its own to separate its line from the nested
    // list that follows in the same `li`.
    if (!node.children.empty()) {
      body = fnd::content::sequence(
          {HtmlElem::make(tag("div")).with_body(node.entry).pack(), outline_list(node.children)});
    }
    items.push_back(HtmlElem::make(tag("li")).with_body(std::move(body)).pack());
  }
  return unmarked("ol").with_body(fnd::content::sequence(std::move(items))).pack();
}

}  // namespace

// Title and entry tree are realized separately and joined inside a `nav` with the `doc-toc` role.
// The entries in the tree are still unshown here; outline_entry_rule turns them into links.
SourceResult<Content> outline_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  std::optional<Content> title = model::realize_title(elem, styles);
  auto tree = model::realize_tree(elem, engine, styles);
  if (!tree) return diag::fail(std::move(tree).error());
  // A missing title becomes empty content, so the list is present either way.
  Content body = fnd::content::sequence({title ? *title : Content::empty(), outline_list(*tree)});
  return html_block(HtmlElem::make(tag("nav")).with_attr(attr("role"), Str("doc-toc")).with_body(std::move(body)),
                    elem.span());
}

// Builds prefix, separator and body as one content and wraps it in a link to the outlined element.
// The fallible steps are checked one by one, and the first failure ends the rule.
SourceResult<Content> outline_entry_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  const auto& entry = elem.payload<model::OutlineEntry>();
  auto outlinable = entry.outlinable();
  // The error comes without a position, so the entry's span is added. The errors of `body` and
  // `prefix` are passed on as they are.
  if (!outlinable) return diag::fail(diag::at(elem.span(), diag::HintedString(outlinable.error())));
  auto body = entry.body();
  if (!body) return diag::fail(std::move(body).error());
  auto prefix = entry.prefix(engine, styles, elem.span());
  if (!prefix) return diag::fail(std::move(prefix).error());
  Content content = std::move(*body);
  // `prefix` is a result holding an optional: the check above was for failure, this one is for an
  // element without a number. In that case neither the span nor the separator is written.
  if (*prefix) {
    // Figures bring their own separator, resolved through the styles; other elements get a plain
    // space.
    Content separator = entry.element.is<model::FigureElem>()
                            ? model::FigureElem::resolve_separator(entry.element, styles)
                            : lanyx_library::text::space::SpaceElem::shared();
    Content marked = HtmlElem::make(tag("span"))
                         .with_attr(attr("class"), Str("prefix"))
                         .with_body(std::move(**prefix))
                         .pack()
                         .spanned(elem.span());
    content = fnd::content::sequence({std::move(marked), std::move(separator), std::move(content)});
  }
  // A link needs a target, so an entry whose element has no location is an error and not unlinked
  // text.
  auto location = entry.element_location();
  if (!location) return diag::fail(diag::at(elem.span(), location.error()));
  model::LinkElem link;
  link.dest = model::LinkTarget{model::Destination{*location}};
  link.body = std::move(content);
  return std::move(link).pack();
}

// Shows the reference in the text as a superscript number; the note's own text is placed by the
// container. The number from FootnoteElem::realize becomes the body of the superscript.
SourceResult<Content> footnote_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  auto number = model::FootnoteElem::realize(elem, engine, styles);
  if (!number) return number;
  lanyx_library::text::SuperElem sup;
  sup.body = std::move(*number);
  Content noteref = with_role(std::move(sup).pack(), "doc-noteref");
  // The content was newly built here, so it takes the footnote's span unless it already has one.
  noteref.set_span_if_detached(elem.span());
  // The marker follows the reference in the sequence and carries the footnote's span. In HTML it
  // shows nothing, see footnote_marker_rule.
  return fnd::content::sequence(
      {lanyx_library::layout::HElem::hole(), std::move(noteref), model::FootnoteMarker{}.pack().spanned(elem.span())});
}

// Realizing the entry yields its number and its body. The number comes first and gets the
// `doc-backlink` role, the counterpart of the `doc-noteref` set by footnote_rule.
SourceResult<Content> footnote_entry_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  auto parts = model::FootnoteEntry::realize(elem, engine, styles);
  if (!parts) return diag::fail(std::move(parts).error());
  Content backlink = with_role(std::move(parts->number), "doc-backlink");
  backlink.set_span_if_detached(elem.span());
  return fnd::content::sequence({std::move(backlink), std::move(parts->body)});
}

// Collects the footnotes by query and lists them as endnotes in the order the query returns. Both
// the enclosing document and the notes come from introspection, so the list depends on what the
// engine knows of the document's elements.
SourceResult<Content> footnote_container_rule(const Content& elem, Engine& engine, const StyleChain&) {
  auto here = elem.location();
  if (!here) lanyx_utils::panic("a footnote container was shown without a location");
  // Empty when the container is in no such document; the selector then stays as it is and matches
  // footnotes without that limit.
  std::optional<intro::Location> document =
      intro::introspect(engine, intro::DocumentIntrospection{{*here, elem.span()}});
  fnd::Selector selector = fnd::Selector::elem(model::FootnoteElem::elem());
  // Inside a document of a bundle only that document's notes are listed.
  if (document) selector = fnd::Selector::within(std::move(selector), fnd::Selector::location(*document));
  auto notes = intro::introspect(engine, intro::QueryIntrospection{{selector, elem.span()}});

  std::vector<Content> items;
  for (const Content& note : notes) {
    if (!note.is<model::FootnoteElem>()) lanyx_utils::panic("a footnote query found another element");
    // A note that repeats another by label has no entry of its own.
    if (note.payload<model::FootnoteElem>().body.reference()) continue;
    auto location = note.location();
    if (!location) lanyx_utils::panic("a queried footnote has no location");
    // The entry refers back to the whole footnote, from which footnote_entry_rule later realizes
    // number and text.
    model::FootnoteEntry entry;
    entry.note = model::FootnoteNote{note};
    HtmlElem li = HtmlElem::make(tag("li")).with_body(std::move(entry).pack().spanned(note.span()));
    // Ties the list item to the location of the footnote it belongs to, although it stands
    // elsewhere in the output.
    li.parent = *location;
    Content item = std::move(li).pack().spanned(note.span());
    // The item needs a location of its own, distinct from the note's. Deriving it from the note's
    // location makes it the same again whenever that location is the same.
    item.set_location(location->variant(1));
    items.push_back(std::move(item));
  }
  // Without notes nothing is written, which avoids an empty `section` with an endnotes role.
  if (items.empty()) return Content::empty();
  Content list = unmarked("ol").with_body(fnd::content::sequence(std::move(items))).pack();
  return html_block(
      HtmlElem::make(tag("section")).with_attr(attr("role"), Str("doc-endnotes")).with_body(std::move(list)),
      elem.span());
}

}  // namespace lanyx_html::rules
