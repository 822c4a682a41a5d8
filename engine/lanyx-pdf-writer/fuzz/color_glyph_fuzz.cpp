// Fuzz target for colour fonts: whatever their COLR and CPAL tables, or their
// strikes of PNG pictures (CBLC with CBDT, sbix), hold, every colour glyph
// draws within the readers' bounds and limits and the document still
// finishes.
//
// Built with libFuzzer when CORVANE_FUZZ is on; in every build, the shared
// replay main (cmake/fuzz/) feeds it the committed corpus under CTest.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lanyx_pdf_writer/document.hpp"
#include "lanyx_pdf_writer/font.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lanyx_pdf_writer;
  auto font = Font::create(SharedBytes::from_vec(std::vector<uint8_t>(data, data + size)), 0);
  if (!font || !font->has_color_glyphs()) return 0;
  Document doc(Settings{});
  {
    Page page = doc.start_page(PageSettings{Rect{0, 0, 100, 100}, std::nullopt, std::nullopt});
    std::vector<Glyph> glyphs;
    for (uint32_t g = 1; g < font->glyph_count() && g < 64; ++g) {
      if (!font->is_color_glyph(g)) continue;
      Glyph glyph;
      glyph.id = g;
      glyph.x_advance = 1;
      glyphs.push_back(glyph);
    }
    page.surface().set_fill(Fill{Color{Gray{0}}, 1, FillRule::NonZero});
    page.surface().draw_glyphs({0, 50}, glyphs, font, "", 10);
  }
  (void)doc.finish();
  return 0;
}
