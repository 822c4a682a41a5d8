// The document's creation date as the metadata and attached files carry it.
#pragma once

#include <optional>

#include "lanyx_pdf/pdf.hpp"
#include "lanyx_pdf_writer/document.hpp"

namespace lanyx_pdf::metadata {

std::optional<lanyx_pdf_writer::Date> creation_date(const ExportDocument& document,
                                                    const PdfOptions& options);

}  // namespace lanyx_pdf::metadata
