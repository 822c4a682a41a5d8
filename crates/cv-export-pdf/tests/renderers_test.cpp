// Transcript pages drawn by two renderers, poppler (pdftoppm) and mupdf
// (mutool draw): each draws every page without a warning, and the two
// pictures agree but for a few pixels of anti-aliasing.
#include <gtest/gtest.h>

#include "cv_export_pdf/render.hpp"
#include "cv_testkit/archive_builder.hpp"
#include "pdf_tools.hpp"

namespace cv_export_pdf {
namespace {

using cv_testkit::ArchiveBuilder;
using cv_testkit::utc;

cv_model::Archive flags_archive() {
  ArchiveBuilder b;
  b.handle(1, "+15550001", "Ann");
  auto& c = b.conversation(10, "Ann", {1});
  c.service_name = "iMessage";
  c.message_count = 2;
  auto& m = b.message(100, 10, utc(2025, 3, 3, 14, 5, 9),
                      "\U0001F1FA\U0001F1F8 \U0001F1E9\U0001F1EA \U0001F1EF\U0001F1F5 and a sentence after them");
  m.sender = cv_model::Sender::of_handle(cv_model::HandleId(1));
  m.incoming = true;
  // Emoji whose paint is clipped by composites (source-in), among other
  // scripts.
  b.message(
      101, 10, utc(2025, 3, 3, 14, 6, 0),
      "Shalom שלום then marhaba مرحبا and 😀 \U0001F9D1\u200D\U0001F9B3 \U0001F9D1\U0001F3FD\u200D\U0001F384 last");
  b.base().source.snapshot_taken_at = utc(2025, 3, 6);
  return b.build();
}

TEST(TranscriptRenderers, FlagsAndTheTextAfterThemDrawAlikeInPopplerAndMupdf) {
  cv_model::ExportOptions options;
  options.app_name = "Corvane";
  options.app_version = "1.0.0";
  PdfOptions pdf;
  pdf.export_id = "E1";
  pdf.thumbnail_size = 144;
  auto rendered = render_transcript(flags_archive(), {}, options, pdf);
  ASSERT_TRUE(rendered) << rendered.error().display();
  ASSERT_GE(rendered->report.pages, 1u);
  for (int page = 1; page <= static_cast<int>(rendered->report.pages); ++page) {
    std::string poppler_said, mupdf_said;
    auto poppler = pdf_tools::render(rendered->pdf, page, 72, &poppler_said);
    auto mupdf = pdf_tools::render_mupdf(rendered->pdf, page, 72, &mupdf_said);
    ASSERT_GT(poppler.width, 0) << "page " << page;
    ASSERT_GT(mupdf.width, 0) << "page " << page;
    EXPECT_EQ(poppler_said, "") << "page " << page;
    EXPECT_EQ(mupdf_said, "") << "page " << page;
    // A renderer that stops at a glyph leaves the rest of the page, its
    // footer included, blank: hundreds of blocks.
    EXPECT_LE(pdf_tools::differing_blocks(poppler, mupdf), 6) << "page " << page;
  }
}

}  // namespace
}  // namespace cv_export_pdf
