// Fonts of colour pictures and fonts nothing can be drawn of, through the
// whole export: compiled with the engine's library, exported, and read back
// with poppler.

#include <gtest/gtest.h>

#include <string>

#include "compiled_doc.hpp"
#include "lanyx_testing/test_world.hpp"
#include "pdf_tools.hpp"

namespace lanyx_pdf::compiled {
namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kBitmapEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

lanyx::Warned<lanyx::PagedDocument> compile_with(const std::vector<std::string>& fonts, const std::string& source) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
  for (const auto& f : fonts) world.add_font_path(f);
  world.add_source("/main.lnx", "#set page(width: 200pt, height: 100pt, margin: 10pt)\n" + source);
  return lanyx::compile(world);
}

std::vector<std::string> warnings(const lanyx::Warned<lanyx::PagedDocument>& r) {
  std::vector<std::string> out;
  for (const auto& w : r.warnings) out.push_back(w.message);
  return out;
}

// Debian's emoji font (PNG pictures, no outlines) as the only font with
// the emoji, reached by fallback: the document's own font is not installed,
// so the fallback list meets the emoji font before any other.
TEST(ColorFontExport, BitmapEmojiFromTheFallbackDrawAndCopyAsTheirText) {
  auto r = compile_with({kBitmapEmoji, kDejaVu}, "#set text(size: 20pt)\nHello 😀");
  ASSERT_TRUE(r.output) << r.output.error().front().message;
  auto bytes = export_ok(*r.output, untagged());
  ASSERT_FALSE(bytes.empty());
  // The space after the word comes from the emoji font too, a wide one,
  // which poppler takes for a gap between columns.
  std::string text = pdf_tools::pdftotext(bytes);
  size_t hello = text.find("Hello"), face = text.find("\U0001F600");
  ASSERT_NE(hello, std::string::npos) << text;
  ASSERT_NE(face, std::string::npos) << text;
  EXPECT_LT(hello, face) << text;
  // The grinning face is a yellow disc after the word.
  auto pic = pdf_tools::render(bytes, 1, 72);
  ASSERT_GT(pic.width, 0);
  int yellow = 0;
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) {
      auto c = pic.at(x, y);
      yellow += c[0] > 200 && c[1] > 140 && c[2] < 120;
    }
  EXPECT_GT(yellow, 100);
  EXPECT_NE(pdf_tools::pdffonts(bytes).find("Type 3"), std::string::npos);
}

// A font of which nothing can be drawn is passed over with a warning that
// names it; the text comes from the next family.
TEST(ColorFontExport, AFontWithoutOutlinesOrPicturesIsLeftOut) {
  std::string blank = std::string(LANYX_TEST_FONTS) + "/blank.ttf";
  auto r = compile_with({blank, kDejaVu}, "#set text(font: (\"Lanyx Blank Test\", \"DejaVu Sans\"))\nHello");
  ASSERT_TRUE(r.output) << r.output.error().front().message;
  auto w = warnings(r);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0], "font family \"Lanyx Blank Test\" is left out: it has neither outlines nor pictures of its glyphs");
  auto bytes = export_ok(*r.output, untagged());
  EXPECT_NE(pdf_tools::pdftotext(bytes).find("Hello"), std::string::npos);
  EXPECT_NE(pdf_tools::pdffonts(bytes).find("DejaVuSans"), std::string::npos);
}

}  // namespace
}  // namespace lanyx_pdf::compiled
