#include "cv_export_package/package.hpp"

#include <chrono>
#include <exception>
#include <future>
#include <system_error>

#include "cv_export_package/spreadsheet.hpp"
#include "cv_model/text.hpp"
#include "output_file.hpp"

namespace cv_export_package {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view t = cv_model::text::trim(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

cv_core::Result<cv_export_pdf::Rendered> render_guarded(
    const Renderer& renderer, const cv_model::Archive& archive, const ExportSelection& selection,
    const cv_model::ExportOptions& options, const cv_export_pdf::PdfOptions& pdf_options) {
  std::string details = "no details";
  try {
    return renderer(archive, selection, options, pdf_options);
  } catch (const std::exception& e) {
    if (e.what() && *e.what()) details = e.what();
  } catch (...) {
  }
  return cv_core::fail("the PDF renderer stopped unexpectedly (" + details + ")");
}

cv_core::Status write_file_atomically(const cv_core::HeldFolder& folder, const std::string& name,
                                      const std::vector<uint8_t>& bytes) {
  CV_TRY(auto file, detail::OutputFile::create(folder, name));
  CV_TRY_VOID(
      file.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  return file.finish();
}

// The transcript written, or why it could not be: `written` false when the
// renderer failed (a fault of the transcript), true when the file could not
// be written (a fault of the disk, which fails the export).
struct PdfAttempt {
  cv_core::Result<cv_export_pdf::RenderReport> result;
  bool rendered = false;
};

PdfAttempt write_pdf(const cv_model::Archive& archive, const ExportSelection& selection,
                     const cv_model::ExportOptions& options,
                     const cv_export_pdf::PdfOptions& pdf_options,
                     const cv_core::HeldFolder& folder, const std::string& name,
                     const Renderer& renderer) {
  auto rendered = render_guarded(renderer, archive, selection, options, pdf_options);
  if (!rendered.ok()) return {cv_core::fail(std::move(rendered).error()), false};
  auto written = write_file_atomically(folder, name, rendered->pdf);
  if (!written.ok())
    return {cv_core::fail(std::move(written).error().context("could not write " +
                                                             shown(folder.path() / name))),
            true};
  return {std::move(rendered->report), true};
}

// A long transcript renders for minutes with nothing to count on the way;
// the step is sent again this often meanwhile, so that the window shows the
// export alive.
constexpr auto kHeartbeat = std::chrono::milliseconds(500);

// Runs `work` on a thread of its own and repeats the "pdf" step on this one
// until it ends: progress is always reported from the caller's thread.
template <class Report, class Work>
auto beating(const Report& report, const Work& work) -> decltype(work()) {
  std::future<decltype(work())> done;
  try {
    done = std::async(std::launch::async, [&work] { return work(); });
  } catch (const std::system_error&) {
    return work();  // no thread to spare: the same work, without the beat
  }
  while (done.wait_for(kHeartbeat) != std::future_status::ready) report(Step::pdf());
  return done.get();
}

}  // namespace

cv_core::Result<cv_export_pdf::RenderReport> write_pdf_file(
    const cv_model::Archive& archive, const ExportSelection& selection,
    const cv_model::ExportOptions& options, const cv_export_pdf::PdfOptions& pdf_options,
    const cv_core::HeldFolder& folder, const std::string& name, const Renderer& renderer) {
  return write_pdf(archive, selection, options, pdf_options, folder, name, renderer).result;
}

cv_core::Result<Outcome> write_outputs(const PackageInputs& inputs,
                                       const cv_core::HeldFolder& folder,
                                       const ProgressCallback& progress) {
  return write_outputs(inputs, folder, progress, cv_export_pdf::render_transcript);
}

cv_core::Result<Outcome> write_outputs(const PackageInputs& inputs,
                                       const cv_core::HeldFolder& folder,
                                       const ProgressCallback& progress, const Renderer& renderer) {
  auto report = [&](const Step& step) {
    if (progress) progress(step);
  };
  Outcome outcome;
  outcome.names_source = trimmed(inputs.options.names_source);
  outcome.note = trimmed(inputs.pdf_options.note);

  if (inputs.write_csv) {
    report(Step::csv());
    CV_TRY(auto counts,
           write_csv_file(inputs.archive, inputs.selection, inputs.options, folder, kMessagesCsv));
    outcome.counts = std::move(counts);
  }
  if (inputs.write_pdf) {
    report(Step::pdf());
    auto pdf = beating(report, [&] {
      return write_pdf(inputs.archive, inputs.selection, inputs.options, inputs.pdf_options, folder,
                       kTranscriptPdf, renderer);
    });
    if (pdf.result.ok()) {
      outcome.pdf = PdfResult(std::move(pdf.result).value());
    } else if (pdf.rendered) {
      // A disk that refuses the transcript refuses the export: the folder
      // would otherwise be finished without it.
      return cv_core::fail(std::move(pdf.result).error());
    } else {
      outcome.pdf = PdfResult(pdf.result.error().display());
    }
  }
  if (inputs.copy_attachments) {
    CV_TRY(auto summary, attachments::export_attachments(inputs.archive, inputs.selection, folder,
                                                         [&](uint64_t done, uint64_t total) {
                                                           report(Step::attachments(done, total));
                                                         }));
    outcome.attachments = std::move(summary);
  }
  if (inputs.write_csv || inputs.write_pdf || inputs.copy_attachments) {
    auto synced = detail::sync_dir(folder);
    if (!synced.ok())
      return cv_core::fail(
          std::move(synced).error().context("could not write " + shown(folder.path())));
  }
  return outcome;
}

}  // namespace cv_export_package
