// The transcript builder: one export's selection of the archive becomes the
// view model the template typesets, with the cover's summary, one group per
// conversation, day dividers, group events and one message block per message.
//
// `build` runs once per render on the caller's thread, before the engine
// compiles anything; it builds most message blocks on TBB's worker threads
// and gives the same result as one pass in message order would. It only reads the archive and never fails: missing data
// gives fixed texts, and the few conditions worth knowing about become
// warnings. Every display text passes through the given preflight, which the
// builder owns for the build.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv_export_csv/selection.hpp"
#include "cv_export_pdf/attachments.hpp"
#include "cv_export_pdf/glyphs.hpp"
#include "cv_export_pdf/transcript.hpp"
#include "cv_export_pdf/view.hpp"
#include "cv_model/archive.hpp"

namespace cv_export_pdf::build {

struct BuildResult {
  view::Doc doc;
  std::vector<attachments::PreviewFile> previews;  // in the order they were made
  // Uncovered characters with their counts, ascending, as tallied at the very end.
  std::vector<std::pair<char32_t, uint64_t>> missing_glyphs;
  std::vector<std::string> warnings;  // in the order they arose
  cv_model::ExportCounts counts;
};

BuildResult build(const cv_model::Archive& archive, const cv_export_csv::ExportSelection& selection,
                  const cv_model::ExportOptions& options, const PdfOptions& pdf_options,
                  glyphs::Preflight preflight);

// Frees a view model that is done with, the items of its groups on several
// threads: a long transcript's model is some hundred thousand small strings.
void release(view::Doc&& doc);

// "Corvane 1.0.0": the application's name and version.
std::string footer_base(const cv_model::ExportOptions& options);
// The first `limit` characters of `text`, with "…" appended when it had more.
std::string truncate_chars(std::string_view text, size_t limit);
// The trimmed export ID, or "not set" when blank.
std::string export_id_label(std::string_view export_id);

}  // namespace cv_export_pdf::build
