// Link rules: they attach a destination to content and lay nothing out;
// every frame laid out under the destination later gets a link item over it.
#include "lanyx_library/model/link.hpp"

#include "common.hpp"
#include "families.hpp"

namespace lanyx_layout::rules {

namespace {

using diag::SourceResult;
using lanyx_library::foundations::Target;
namespace model = lanyx_library::model;

// The body linked to where `dest` leads, a label resolved to the location of
// the element bearing it, with a description of the destination for
// tooltips and tags.
SourceResult<Content> link_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  const auto& link = elem.payload<model::LinkElem>();
  auto dest = link.dest.resolve_early(engine, elem.span());
  if (!dest) return diag::fail(std::move(dest).error());
  auto alt = model::alt_text(*dest, engine, styles, elem.span());
  if (!alt) return diag::fail(std::move(alt).error());
  return fnd::content::linked(link.body, std::move(*dest), fnd::Str(*alt));
}

// Links of references, footnotes and citations: no `link` show rule applies.
SourceResult<Content> direct_link_rule(const Content& elem, Engine&, const StyleChain&) {
  const auto& link = elem.payload<model::DirectLinkElem>();
  return fnd::content::linked(link.body, model::Destination{link.loc}, link.alt);
}

// The destination travels in the style chain; the marker only keeps the
// linked content findable as one element.
SourceResult<Content> link_marker_rule(const Content& elem, Engine&, const StyleChain&) {
  return elem.payload<model::LinkMarker>().body;
}

}  // namespace

void register_links(NativeRuleMap& map) {
  map.add(Target::Paged, model::LinkMarker::VTABLE, &link_marker_rule);
  map.add(Target::Paged, model::LinkElem::VTABLE, &link_rule);
  map.add(Target::Paged, model::DirectLinkElem::VTABLE, &direct_link_rule);
}

}  // namespace lanyx_layout::rules
