/*
 * Renders the selected part of an archive in three steps: it builds a view model, writes it out as
 * JSON, and passes that to the renderer with the previews, missing glyphs, warnings and counts the
 * build collected.
 */
#include "cv_export_pdf/transcript.hpp"

#include "cv_export_pdf/build.hpp"
#include "cv_export_pdf/fonts.hpp"
#include "cv_export_pdf/glyphs.hpp"
#include "cv_export_pdf/render.hpp"

namespace cv_export_pdf {

cv_core::Result<Rendered> render_transcript(const cv_model::Archive& archive,
                                            const cv_export_csv::ExportSelection& selection,
                                            const cv_model::ExportOptions& options,
                                            const PdfOptions& pdf_options) {
  const auto& fonts = fonts::LANYX_FONTS();
  if (!fonts) return cv_core::fail("bundled font " + fonts.error() + " could not be parsed");
  // Made on the first call that gets past the font check, then shared by later calls.
  static const std::shared_ptr<const glyphs::CharMaps> maps = glyphs::char_maps(fonts::COVERAGE());

  auto built = build::build(archive, selection, options, pdf_options, glyphs::Preflight(maps));
  BuiltView view;
  {
    // The view model is done with once it is JSON: it need not live on
    // through the compile.
    view::Doc doc = std::move(built.doc);
    view.json = view::to_json(doc);
    build::release(std::move(doc));
  }
  // What is left in built is moved out, since nothing reads it after this.
  view.previews = std::move(built.previews);
  view.missing_glyphs = std::move(built.missing_glyphs);
  view.warnings = std::move(built.warnings);
  view.counts = std::move(built.counts);
  return render_view(std::move(view), options, pdf_options);
}

}  // namespace cv_export_pdf
