// The package writer: fills one export folder that already exists, held
// open by the caller. Every file and folder is made relative to that
// descriptor (cv_core/held_folder.hpp), never through a path, so that it
// lands in the folder the caller made wherever that was moved, and never
// where a link put in its place, or in place of a folder inside, points.
//
// `write_outputs` writes, in this order and each only when asked for,
// messages.csv, transcript.pdf and the attachment copies with their index.
// A failing spreadsheet, transcript file or attachment copy fails the call; a
// transcript that cannot be rendered does not: its text goes into the
// `Outcome` and the rest is still written. Files already written stay in
// place whatever happens; on success every file and the folder's entries are
// on stable storage.
//
// Every file appears only complete: it is written under a unique temporary
// name beside its own and renamed, so a failed or partial file leaves nothing
// under its name, and two writers into one folder never mix their bytes.
//
// Everything runs on the calling thread (the export's worker); the progress
// callback is invoked on it, synchronously, between the steps of the writers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "cv_core/held_folder.hpp"
#include "cv_core/result.hpp"
#include "cv_export_package/attachments.hpp"
#include "cv_export_package/selection.hpp"
#include "cv_export_pdf/transcript.hpp"
#include "cv_model/archive.hpp"

namespace cv_export_package {

inline constexpr const char* kTranscriptPdf = "transcript.pdf";

struct PackageInputs {
  const cv_model::Archive& archive;
  const ExportSelection& selection;
  const cv_model::ExportOptions& options;
  const cv_export_pdf::PdfOptions& pdf_options;
  bool write_csv = true;
  bool write_pdf = true;
  bool copy_attachments = true;
};

// One unit of progress.
struct Step {
  enum Kind : uint8_t {
    Csv,          // just before messages.csv is written
    Pdf,          // just before the transcript is rendered, then twice a second until written
    Attachments,  // each time the attachment copy reports (done, total)
  };
  Kind kind = Csv;
  uint64_t done = 0;   // Attachments only
  uint64_t total = 0;  // Attachments only

  static Step csv() { return {Csv, 0, 0}; }
  static Step pdf() { return {Pdf, 0, 0}; }
  static Step attachments(uint64_t done, uint64_t total) { return {Attachments, done, total}; }

  friend bool operator==(const Step&, const Step&) = default;
};

using ProgressCallback = std::function<void(const Step&)>;

// The transcript's report, or the text of its failure.
using PdfResult = std::variant<cv_export_pdf::RenderReport, std::string>;

struct Outcome {
  std::optional<cv_model::ExportCounts> counts;  // absent when no spreadsheet was asked for
  std::optional<::cv_export_package::attachments::Summary>
      attachments;                          // absent when not asked for
  std::optional<PdfResult> pdf;             // absent when no transcript was asked for
  std::optional<std::string> names_source;  // trimmed; absent when absent or blank
  std::optional<std::string> note;          // the transcript note, trimmed the same way
};

// The transcript renderer; tests put a fake in its place.
using Renderer = std::function<cv_core::Result<cv_export_pdf::Rendered>(
    const cv_model::Archive&, const ExportSelection&, const cv_model::ExportOptions&,
    const cv_export_pdf::PdfOptions&)>;

cv_core::Result<Outcome> write_outputs(const PackageInputs& inputs,
                                       const cv_core::HeldFolder& folder,
                                       const ProgressCallback& progress);
cv_core::Result<Outcome> write_outputs(const PackageInputs& inputs,
                                       const cv_core::HeldFolder& folder,
                                       const ProgressCallback& progress, const Renderer& renderer);

// Renders the transcript and writes it to the file `name` of `folder`. An exception escaping the
// renderer becomes "the PDF renderer stopped unexpectedly ({})"; a file
// failure comes back under "could not write {shown path}".
cv_core::Result<cv_export_pdf::RenderReport> write_pdf_file(
    const cv_model::Archive& archive, const ExportSelection& selection,
    const cv_model::ExportOptions& options, const cv_export_pdf::PdfOptions& pdf_options,
    const cv_core::HeldFolder& folder, const std::string& name = kTranscriptPdf,
    const Renderer& renderer = cv_export_pdf::render_transcript);

}  // namespace cv_export_package
