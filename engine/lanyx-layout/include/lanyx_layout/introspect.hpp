// The introspector of a paged document: the element index over the tag items
// of all pages, each page's numbering and supplement, and the link targets.
//
// Built once over the finished pages by `PagedDocument`; immutable afterwards
// (the element index's query cache aside) and shared read-only by the threads
// that lay out the next attempt's page runs. Unknown locations give nothing,
// never an error.
#pragma once

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

#include "lanyx_layout/document.hpp"
#include "lanyx_library/introspection/element_introspector.hpp"

namespace lanyx_layout::introspect {

namespace in = lanyx_library::introspection;
using in::Content;
using in::ContentList;
using in::ContentOrError;
using in::DocumentPosition;
using in::Label;
using in::Location;
using in::PagedPosition;
using in::Selector;
using in::u128;

class PagedIntrospector final : public in::Introspector {
 public:
  // Walks the pages in order and indexes their tag items.
  explicit PagedIntrospector(const std::vector<document::Page>& pages);
  // The same, freeing each page once it is indexed: for pages that nothing
  // reads but their index. They are left empty.
  struct FreeingPages {};
  PagedIntrospector(std::vector<document::Page>& pages, FreeingPages);

  // What `pages` answers for a document of this many pages.
  static uint64_t page_count_of(size_t pages) { return std::max<uint64_t>(1, pages); }

  ContentList query(const Selector& selector) const override { return elements_.query(selector); }
  std::optional<Content> query_first(const Selector& selector) const override {
    return elements_.query_first(selector);
  }
  ContentOrError query_unique(const Selector& selector) const override;
  ContentOrError query_label(Label label) const override;
  ContentList query_labelled() const override;
  uint64_t query_count_before(const Selector& selector, Location end) const override;
  uint64_t label_count(Label label) const override;
  std::optional<Location> locator(u128 key, Location anchor) const override;
  std::optional<uint64_t> pages(Location) const override { return page_count_; }
  std::optional<uint64_t> page(Location loc) const override;
  std::optional<DocumentPosition> position(Location loc) const override;
  const lanyx_library::model::Numbering* page_numbering(Location loc) const override;
  const Content* page_supplement(Location loc) const override;
  // A paged document has no link anchors, no documents and no paths.
  const std::string* link_anchor(Location) const override { return nullptr; }
  std::optional<Location> document(Location) const override { return std::nullopt; }
  const lanyx_syntax::VirtualPath* path(Location) const override { return nullptr; }

  const in::ElementIntrospector<PagedPosition>& elements() const { return elements_; }
  bool is_link_target(Location loc) const { return link_targets_.contains(loc); }
  // The locations links point to.
  const std::unordered_set<Location, in::LocationHash>& link_targets() const { return link_targets_; }

 private:
  const PagedPosition* position_of(Location loc) const;
  // Frees each page of `freeing` (the same pages) once it is indexed.
  void index(const std::vector<document::Page>& pages, std::vector<document::Page>* freeing);

  in::ElementIntrospector<PagedPosition> elements_;
  std::vector<std::optional<lanyx_library::model::Numbering>> numberings_;
  std::vector<Content> supplements_;
  std::unordered_set<Location, in::LocationHash> link_targets_;
  uint64_t page_count_ = 1;
};

// Whether the layout that `introspector` records for relied on a page count
// other than the one a document of `pages` pages answers: checked before the
// pages are indexed, it tells that the layout's answers do not all hold on
// them.
bool relied_on_another_page_count(const lanyx_library::TrackedIntrospector& introspector, size_t pages);

}  // namespace lanyx_layout::introspect
