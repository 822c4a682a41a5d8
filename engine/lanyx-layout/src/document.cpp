// The laid-out document: pages and the introspector over them.
#include "lanyx_layout/document.hpp"

#include "lanyx_layout/introspect.hpp"

namespace lanyx_layout::document {

PagedDocument::PagedDocument(std::vector<Page> pages, DocumentInfo info)
    : pages_(std::make_shared<const std::vector<Page>>(std::move(pages))),
      info_(std::make_shared<const DocumentInfo>(std::move(info))),
      introspector_(std::make_shared<const introspect::PagedIntrospector>(*pages_)) {}

}  // namespace lanyx_layout::document
