// The laid-out document: pages and the introspector over them.
#include "lanyx_layout/document.hpp"

#include <utility>

#include "lanyx_layout/introspect.hpp"

namespace lanyx_layout::document {

// Indexes pages while either keeping them in shared storage or holding none, and hands kept pages
// back out; the introspector reads `*pages_`, so `pages_` must be initialized before it.
PagedDocument::PagedDocument(std::vector<Page> pages, DocumentInfo info)
    : pages_(std::make_shared<std::vector<Page>>(std::move(pages))),
      info_(std::make_shared<const DocumentInfo>(std::move(info))),
      introspector_(std::make_shared<const introspect::PagedIntrospector>(*pages_)) {}

PagedDocument PagedDocument::index_only(std::vector<Page> pages, DocumentInfo info) {
  PagedDocument document({}, std::move(info));
  // Replaces the index the constructor built over no pages; `pages_` stays empty.
  document.introspector_ =
      std::make_shared<const introspect::PagedIntrospector>(pages, introspect::PagedIntrospector::FreeingPages{});
  document.pages_freed_ = true;
  return document;
}

std::vector<Page> PagedDocument::take_pages(PagedDocument&& document) {
  // Leaves an empty vector, not null, so `pages_` can still be dereferenced.
  std::shared_ptr<std::vector<Page>> pages = std::exchange(document.pages_, std::make_shared<std::vector<Page>>());
  // A sole owner's pages are moved out; with other holders they are copied, leaving theirs intact.
  if (pages.use_count() == 1) return std::move(*pages);
  return *pages;
}

}  // namespace lanyx_layout::document
