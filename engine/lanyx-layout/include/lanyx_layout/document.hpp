// The laid-out paged document: what paged layout hands to the compile
// pipeline and the PDF exporter.
//
// `PagedDocument` holds the finished pages in physical order, the document's
// metadata and the introspector built over the pages once, when the document
// is made. It is immutable afterwards and cheap to copy (all parts are shared
// by reference count), so the compile pipeline keeps the documents of earlier layout
// attempts alive while later attempts read their introspectors from several
// threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/layout/geom.hpp"
#include "lanyx_library/model/document.hpp"
#include "lanyx_library/model/numbering.hpp"
#include "lanyx_library/visualize/paint.hpp"

namespace lanyx_layout::introspect {
class PagedIntrospector;
}

namespace lanyx_layout::document {

using lanyx_library::foundations::Content;
using lanyx_library::foundations::Smart;
using lanyx_library::layout::Abs;
using lanyx_library::layout::Frame;
using lanyx_library::layout::Sides;
using lanyx_library::model::DocumentInfo;
using lanyx_library::model::Numbering;
using lanyx_library::visualize::Paint;

// One finished page. Copies share the frame's items, the numbering and the
// supplement.
struct Page {
  // The whole page (body, marginals, background, foreground), bleed excluded.
  Frame frame;
  // Automatic (the exporter chooses), none (transparent) or a paint.
  Smart<std::optional<Paint>> fill;
  std::optional<Numbering> numbering;
  Content supplement;
  // Already swapped for two-sided layouts: `left` is the physical left side.
  Sides<Abs> bleed;
  // The logical page number, after the counter updates on the page itself.
  uint64_t number = 1;
  // Where an error of the page as a whole points when nothing on it comes
  // from the source: the first child of its page run that does.
  lanyx_syntax::Span span = lanyx_syntax::Span::detached();
};

class PagedDocument {
 public:
  // Builds the introspector over the pages; cannot fail.
  explicit PagedDocument(std::vector<Page> pages, DocumentInfo info = {});
  // A document of which only the index is kept: each page is freed once it
  // is indexed, and the document holds none. For pages nothing reads again.
  static PagedDocument index_only(std::vector<Page> pages, DocumentInfo info);

  const std::vector<Page>& pages() const { return *pages_; }
  // The pages, taken out of a document that is going away: moved when no
  // copy of the document shares them, copied otherwise. An exporter that
  // owns its pages can free each one once it is written.
  static std::vector<Page> take_pages(PagedDocument&& document);
  // The metadata of top-level `document` and text set rules.
  const DocumentInfo& info() const { return *info_; }
  const introspect::PagedIntrospector& introspector() const { return *introspector_; }
  // The introspector as the compile pipeline shares it between attempts.
  const std::shared_ptr<const introspect::PagedIntrospector>& introspector_ptr() const { return introspector_; }
  // Whether the pages went while they were indexed (`index_only`).
  bool pages_freed() const { return pages_freed_; }

 private:
  // Not const, so that `take_pages` may move them out of the last copy.
  std::shared_ptr<std::vector<Page>> pages_;
  std::shared_ptr<const DocumentInfo> info_;
  std::shared_ptr<const introspect::PagedIntrospector> introspector_;
  bool pages_freed_ = false;
};

}  // namespace lanyx_layout::document
