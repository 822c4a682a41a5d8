// The PDF transcript of an export: its options, its report and the renderer.
//
// `render_transcript` builds the view model of the selection (with its
// attachment previews), has the engine typeset the embedded template against
// it with the eight embedded fonts, and exports tagged PDF. A failure is one
// error text; the export package records it and goes on with its other files.
//
// The renderer writes no file; the caller writes the bytes. It is called on
// the caller's thread and blocks until the document is complete.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cv_core/result.hpp"
#include "cv_export_csv/selection.hpp"
#include "cv_model/archive.hpp"

namespace cv_export_pdf {

struct PdfOptions {
  std::string export_id;             // also gives the document identifier
  std::optional<std::string> title;  // absent or blank: made from the conversations
  std::optional<std::string> note;   // shown on the cover when not blank
  float thumbnail_size = 180.0f;     // attachment previews, in points
};

struct RenderReport {
  // Characters that no bundled font covers, ascending by code point, with
  // how often each occurs.
  std::vector<std::pair<char32_t, uint64_t>> missing_glyphs;
  std::vector<std::string> warnings;
  cv_model::ExportCounts counts;  // what the transcript holds
  uint64_t pages = 0;
};

struct Rendered {
  std::vector<uint8_t> pdf;  // the complete document
  RenderReport report;
};

cv_core::Result<Rendered> render_transcript(const cv_model::Archive& archive,
                                            const cv_export_csv::ExportSelection& selection,
                                            const cv_model::ExportOptions& options,
                                            const PdfOptions& pdf_options);

}  // namespace cv_export_pdf
