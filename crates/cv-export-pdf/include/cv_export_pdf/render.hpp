// The engine half of a render: a built view model (as /data.json) and its
// preview files become PDF bytes and a render report.
//
// `render_view` assembles the transcript world over the embedded template,
// compiles it, exports the document as tagged PDF and then empties the
// engine's memoisation caches, whatever the outcome. Engine errors come back
// as one message text; anything that escapes the engine is caught and
// reported, never allowed to end the application. It runs on the calling
// thread (the engine lays out and encodes on its own pool meanwhile).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cv_export_pdf/attachments.hpp"
#include "cv_export_pdf/transcript.hpp"
#include "lanyx_pdf/pdf.hpp"

namespace cv_export_pdf {

// What the builder hands on to the engine.
struct BuiltView {
  std::string json;  // the view model as /data.json
  std::vector<attachments::PreviewFile> previews;
  std::vector<std::pair<char32_t, uint64_t>> missing_glyphs;
  std::vector<std::string> warnings;  // the builder's, in order
  cv_model::ExportCounts counts;
};

cv_core::Result<Rendered> render_view(BuiltView view, const cv_model::ExportOptions& options,
                                      const PdfOptions& pdf_options);
// The same with another template in place of the embedded one, so that tests
// can lay out one view model twice and compare the pages.
cv_core::Result<Rendered> render_view(BuiltView view, const cv_model::ExportOptions& options,
                                      const PdfOptions& pdf_options, std::string_view template_text);

// The engine's PDF options for an export.
lanyx_pdf::PdfOptions engine_pdf_options(const cv_model::ExportOptions& options, const PdfOptions& pdf_options);

}  // namespace cv_export_pdf
