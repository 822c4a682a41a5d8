// PDF-page images: PDF files parsed once per content, and the pages placed
// from them with their displayed size.
#include <cmath>
#include <memory>

#include "lanyx_library/visualize/image.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_library::visualize {

namespace {

using lanyx_utils::hash::DynSink;

u128 content_hash(const Bytes& b) { return b.data ? b.data->digest() : u128(0); }

struct DocumentKey {
  Bytes data;
  void hash_into(DynSink& h) const { h.write_u128(content_hash(data)); }
};

struct PageKey {
  PdfDocument document;
  size_t page_index;
  void hash_into(DynSink& h) const {
    document.hash_into(h);
    h.write_u64(uint64_t(page_index));
  }
};

// The size of the page's visible box (crop box within the media box), at
// least one point a side, turned with the page. A box of no extent, such as
// a crop box wholly outside the media box, gives A4.
std::pair<float, float> displayed_size(const lanyx_pdf_reader::PageInfo& page) {
  const lanyx_pdf_reader::Box& m = page.media;
  const lanyx_pdf_reader::Box& c = page.crop;
  // fmax and fmin pass over a value that is not a number.
  double x0 = std::fmax(c.x0, m.x0), x1 = std::fmin(c.x1, m.x1);
  double y0 = std::fmax(c.y0, m.y0), y1 = std::fmin(c.y1, m.y1);
  double width = std::fmax(x1, x0) - x0;
  double height = std::fmax(y1, y0) - y0;
  constexpr float kTiny = 1.0f / 4096.0f;
  float w = 595.27557f, h = 841.88977f;
  if (!(std::fabs(float(width)) <= kTiny) && !(std::fabs(float(height)) <= kTiny)) {
    w = float(std::fmax(width, 1.0));
    h = float(std::fmax(height, 1.0));
  }
  if (page.rotation == 90 || page.rotation == 270) std::swap(w, h);
  return {w, h};
}

}  // namespace

lanyx_base::Result<PdfDocument, lanyx_pdf_reader::LoadError> PdfDocument::make(Bytes data) {
  using Loaded = lanyx_base::Result<PdfDocument, lanyx_pdf_reader::LoadError>;
  lanyx_pdf_reader::prepare();
  static lanyx_utils::memo::Cache<Loaded, DocumentKey> cache("pdf document");
  return cache.call(
      [](DocumentKey key) -> Loaded {
        auto timing = lanyx_timing::scope("load pdf document");
        // The reader keeps the bytes alive through a shared handle; they are
        // not copied.
        auto owner = std::make_shared<Bytes>(key.data);
        auto parsed = lanyx_pdf_reader::Document::load(owner, owner->view());
        if (!parsed) return lanyx_base::fail(parsed.error());
        auto inner = foundations::Arc<PdfDocumentInner>::make();
        inner->pdf = std::move(*parsed);
        inner->data = std::move(key.data);
        return PdfDocument(std::move(inner));
      },
      DocumentKey{std::move(data)});
}

void PdfDocument::hash_into(DynSink& h) const { h.write_u128(content_hash(inner_->data)); }

std::optional<PdfImage> PdfImage::make(PdfDocument document, size_t page_index) {
  static lanyx_utils::memo::Cache<std::optional<PdfImage>, PageKey> cache("pdf image");
  return cache.call(
      [](PageKey key) -> std::optional<PdfImage> {
        if (key.page_index >= key.document.page_count()) return std::nullopt;
        auto [w, h] = displayed_size(key.document.pdf().page(key.page_index));
        return PdfImage(foundations::Arc<PdfImageInner>::make(std::move(key.document), key.page_index, w, h));
      },
      PageKey{std::move(document), page_index});
}

void PdfImage::hash_into(DynSink& h) const {
  inner_->document.hash_into(h);
  h.write_u64(uint64_t(inner_->page_index));
}

bool operator==(const PdfImage& a, const PdfImage& b) {
  return a.inner_.get() == b.inner_.get() ||
         (a.page_index() == b.page_index() &&
          (a.document().same(b.document()) || foundations::bytes::equal(a.document().data(), b.document().data())));
}

}  // namespace lanyx_library::visualize
