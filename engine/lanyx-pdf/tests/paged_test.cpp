// Export of the document paged layout makes: pages, fills and numbering
// carry over.

#include "lanyx_pdf/paged.hpp"

#include <gtest/gtest.h>

#include "fake_layout.hpp"
#include "pdf_tools.hpp"

namespace lanyx_pdf {
namespace {

using namespace testing;

// Builds a two-page document by hand, passes it through export_document to inspect the page fills,
// then exports it with pdf and reads the text back from the bytes. The second page alone gets a
// custom fill, so both the unset and the set case are seen.
TEST(PagedExport, PagesOfALaidOutDocument) {
  std::vector<lanyx_layout::document::Page> pages;
  for (int i = 0; i < 2; ++i) {
    lanyx_layout::document::Page p;
    p.frame = a6();
    p.frame.push({Abs::pt(20), Abs::pt(40)},
                 run(instance(kSans), "Laid out " + std::to_string(i + 1)));
    p.number = static_cast<uint64_t>(i + 1);
    if (i == 1)
      p.fill =
          lanyx_library::foundations::Smart<std::optional<visualize::Paint>>::custom(rgb(0, 0, 1));
    pages.push_back(std::move(p));
  }
  lanyx_layout::document::PagedDocument doc(std::move(pages));
  auto view = export_document(doc);
  ASSERT_EQ(view.pages.size(), 2u);
  EXPECT_FALSE(view.pages[0].fill.has_value());
  ASSERT_TRUE(view.pages[1].fill.has_value());
  // The fill is an optional within an optional: the outer one says whether a fill was chosen, the
  // inner one holds the paint.
  EXPECT_TRUE(view.pages[1].fill->has_value());
  PdfOptions o;
  o.tagged = false;
  auto r = pdf(doc, o);
  ASSERT_TRUE(r.ok()) << r.error().front().message;
  auto bytes = std::move(r).value();
  EXPECT_EQ(pdf_tools::qpdf_check(bytes).status, 0);
  std::string t = pdf_tools::pdftotext(bytes);
  EXPECT_NE(t.find("Laid out 1"), std::string::npos);
  EXPECT_NE(t.find("Laid out 2"), std::string::npos);
}

}  // namespace
}  // namespace lanyx_pdf
