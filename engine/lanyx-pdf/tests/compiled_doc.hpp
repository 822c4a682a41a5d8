// Documents compiled from source snippets and exported, for the tests that
// read the PDF back with qpdf and poppler.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lanyx/compile.hpp"
#include "lanyx_pdf/paged.hpp"

namespace lanyx_pdf::compiled {

// The body after a preamble of 200 pt square pages in DejaVu Sans at 10 pt.
lanyx::PagedDocument compile_doc(const std::string& body);
// The exported bytes, which must pass `qpdf --check`.
std::vector<uint8_t> export_ok(const lanyx::PagedDocument& doc, const PdfOptions& o);
// Each error of a failed export as "message | hint | hint".
std::vector<std::string> export_errors(const lanyx::PagedDocument& doc, const PdfOptions& o);
PdfOptions untagged();
PdfOptions ua();
nlohmann::json qpdf_json(const std::vector<uint8_t>& bytes);
// The structure tree poppler reads, without its remarks on the root.
std::string tree_of(const std::vector<uint8_t>& bytes);

}  // namespace lanyx_pdf::compiled
