#include "lanyx_pdf/paged.hpp"

#include "lanyx_layout/introspect.hpp"

namespace lanyx_pdf {

ExportDocument export_document(const lanyx_layout::document::PagedDocument& document) {
  ExportDocument out;
  for (const auto& page : document.pages()) {
    ExportPage p;
    p.frame = page.frame;
    p.bleed = page.bleed;
    if (page.fill.is_custom()) p.fill = page.fill.custom_value();
    p.numbering = page.numbering;
    p.number = page.number;
    out.pages.push_back(std::move(p));
  }
  out.introspector = document.introspector_ptr();
  return out;
}

PdfResult pdf(const lanyx_layout::document::PagedDocument& document, const PdfOptions& options) {
  return pdf(export_document(document), options);
}

}  // namespace lanyx_pdf
