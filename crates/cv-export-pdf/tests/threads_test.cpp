// The transcript does not depend on how many threads lay it out.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <string>
#include <vector>

#include "cv_export_pdf/transcript.hpp"
#include "pdf_tools.hpp"
#include "synthetic_transcript.hpp"

namespace cv_export_pdf {
namespace {

cv_core::Result<Rendered> render(const cv_model::Archive& archive, size_t threads) {
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  cv_model::ExportOptions options;
  options.app_name = "Corvane";
  options.app_version = "1.0.0";
  PdfOptions pdf;
  pdf.export_id = "THREADS";
  return render_transcript(archive, {}, options, pdf);
}

std::vector<std::string> pages(const std::string& text) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == '\f')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

TEST(TranscriptThreads, OneThreadGivesThePagesManyDo) {
  const auto archive = synthetic::transcript(1000);
  auto one = render(archive, 1);
  auto many = render(archive, 8);
  ASSERT_TRUE(one) << one.error().display();
  ASSERT_TRUE(many) << many.error().display();
  ASSERT_GT(one->report.pages, 50u);
  ASSERT_EQ(one->report.pages, many->report.pages);
  EXPECT_EQ(one->report.warnings, many->report.warnings);
  // Page for page first, so that a difference names its page; then the bytes.
  const auto a = pages(pdf_tools::pdftotext(one->pdf)), b = pages(pdf_tools::pdftotext(many->pdf));
  ASSERT_EQ(a.size(), one->report.pages + 1);  // the text ends with a form feed
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "page " << i + 1;
  EXPECT_TRUE(one->pdf == many->pdf) << "same text, different bytes";
}

}  // namespace
}  // namespace cv_export_pdf
