// Named destinations for labelled headings and the bookmarks built from the
// document's headings.

#include "lanyx_pdf/outline.hpp"

#include <limits>
#include <string>
#include <unordered_set>

#include "convert.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/model/heading.hpp"

namespace lanyx_pdf {

namespace {

using lanyx_library::foundations::Content;
using lanyx_library::introspection::PagedPosition;
using lanyx_library::model::HeadingElem;

std::vector<Content> headings(const ExportDocument& doc) {
  if (!doc.introspector) return {};
  auto found = doc.introspector->query(convert::heading_selector());
  std::vector<Content> out;
  for (auto& c : found) {
    if (c.is<HeadingElem>()) out.push_back(std::move(c));
  }
  return out;
}

// The element's position; an unknown one counts as the top left of page 1.
PagedPosition position_of(const ExportDocument& doc, const Content& c) {
  PagedPosition p;
  auto loc = c.location();
  if (!loc || !doc.introspector) return p;
  if (auto dp = doc.introspector->position(*loc)) {
    if (const auto* pp = std::get_if<PagedPosition>(&dp->v)) p = *pp;
  }
  return p;
}

}  // namespace

namespace convert {

lanyx_library::foundations::Selector heading_selector() {
  return lanyx_library::foundations::Selector::elem(lanyx_library::foundations::Element(HeadingElem::VTABLE));
}

void collect_named_destinations(GlobalContext& gc) {
  std::unordered_set<std::string> seen;
  for (const Content& h : headings(gc.document)) {
    auto label = h.label();
    auto loc = h.location();
    if (!label || !loc) continue;
    std::string name(label->resolve().as_str());
    // The first heading with a label wins, whether or not its page is
    // exported.
    if (!seen.insert(name).second) continue;
    auto xyz = pos_to_xyz(gc.page_index_map, position_of(gc.document, h));
    if (!xyz) continue;
    w::NamedDest dest{name, *xyz};
    gc.writer.register_named_destination(dest);
    gc.named_destinations.insert_or_assign(*loc, std::move(dest));
  }
}

}  // namespace convert

namespace outline {

std::vector<lanyx_library::model::OutlineNode> heading_tree(const ExportDocument& doc,
                                                            const PdfOptions& options) {
  using lanyx_library::model::OutlineNode;
  static const lanyx_library::foundations::StyleChain kEmpty;
  std::vector<OutlineNode> forest;
  // The smallest level among headings left out since the last included one:
  // a later heading never nests below it.
  // The maximum stands for none.
  uint64_t skipped = std::numeric_limits<uint64_t>::max();
  for (const Content& c : headings(doc)) {
    const HeadingElem& h = c.payload<HeadingElem>();
    uint64_t level = h.resolve_level(kEmpty);
    bool included = h.is_bookmarked();
    if (included && options.page_ranges) {
      included = page_selected(options.page_ranges, position_of(doc, c).page);
    }
    if (!included) {
      skipped = std::min(skipped, level);
      continue;
    }
    uint64_t limit = std::min(skipped, level);
    std::vector<OutlineNode>* list = &forest;
    while (!list->empty() && list->back().level < limit) list = &list->back().children;
    list->push_back(OutlineNode{c, level, {}});
    skipped = std::numeric_limits<uint64_t>::max();
  }
  return forest;
}

std::vector<lanyx_pdf_writer::OutlineNode> convert_list(
    const std::vector<lanyx_library::model::OutlineNode>& nodes, const ExportDocument& doc,
    const convert::PageIndexMap& map) {
  std::vector<lanyx_pdf_writer::OutlineNode> out;
  for (const auto& node : nodes) {
    auto dest = convert::pos_to_xyz(map, position_of(doc, node.entry));
    // A heading on a page left out takes its subtree with it.
    if (!dest) continue;
    out.push_back(lanyx_pdf_writer::OutlineNode{node.entry.payload<HeadingElem>().bookmark_title(),
                                                *dest, convert_list(node.children, doc, map)});
  }
  return out;
}

}  // namespace outline

}  // namespace lanyx_pdf
