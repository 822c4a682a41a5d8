// PDF export of the document that paged layout produces.
#pragma once

#include "lanyx_layout/document.hpp"
#include "lanyx_pdf/pdf.hpp"

namespace lanyx_pdf {

// The pages, their fills, bleeds, numberings and numbers and the document's
// introspector, exported as `pdf` exports any laid-out document.
PdfResult pdf(const lanyx_layout::document::PagedDocument& document, const PdfOptions& options);
// The same bytes from a document the caller gives up: each page is freed as
// soon as it is written, so that the laid-out pages and the growing file do
// not add up.
PdfResult pdf(lanyx_layout::document::PagedDocument&& document, const PdfOptions& options);

// The exporter's view of a paged document.
ExportDocument export_document(const lanyx_layout::document::PagedDocument& document);
ExportDocument export_document(lanyx_layout::document::PagedDocument&& document);

}  // namespace lanyx_pdf
