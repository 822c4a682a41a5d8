// Colour glyphs, variable-font instances and gradient stop opacity, checked
// on the pages poppler renders: a few pixels each, within a tolerance.

#include <gtest/gtest.h>
#include <hb.h>

#include <string>

#include "lanyx_pdf_writer/document.hpp"
#include "lanyx_pdf_writer/font.hpp"
#include "pdf_tools.hpp"

namespace lanyx_pdf_writer {
namespace {

std::shared_ptr<Font> test_font(const char* name, std::vector<std::pair<uint32_t, float>> coords = {}) {
  return Font::create(SharedBytes::from_vec(pdf_tools::read_file(std::string(LANYX_TEST_FONTS) + "/" + name)), 0,
                      std::move(coords));
}

// One glyph per code point at its nominal advance; each glyph stands for
// its own code point's bytes of `text`.
std::vector<Glyph> glyphs_of(const Font& font, const std::string& text) {
  std::vector<Glyph> out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    uint32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    hb_codepoint_t gid = 0;
    hb_font_get_nominal_glyph(font.hb_font(), cp, &gid);
    Glyph g;
    g.id = gid;
    g.start = static_cast<uint32_t>(i);
    g.end = static_cast<uint32_t>(i + len);
    g.x_advance = font.advance(gid) / 1000.f;
    g.location = 7;
    out.push_back(g);
    i += len;
  }
  return out;
}

std::vector<uint8_t> page_with(const std::function<void(Surface&)>& draw, Settings settings = {}) {
  Document doc(settings);
  {
    Page page = doc.start_page(PageSettings{Rect{0, 0, 500, 200}, std::nullopt, std::nullopt});
    draw(page.surface());
  }
  auto r = doc.finish();
  EXPECT_TRUE(r.ok());
  if (!r.ok()) return {};
  auto bytes = std::move(r).value();
  auto check = pdf_tools::qpdf_check(bytes);
  EXPECT_EQ(check.status, 0) << check.out;
  return bytes;
}

void draw_text(Surface& s, const std::shared_ptr<Font>& f, const std::string& t, float x, float y, float size = 100) {
  auto glyphs = glyphs_of(*f, t);
  s.set_fill(Fill{Color{Rgb{0, 0, 0}}, 1, FillRule::NonZero});
  s.set_stroke(std::nullopt);
  s.draw_glyphs({x, y}, glyphs, f, t, size);
}

struct Probe {
  const char* what;
  int x, y;
  std::array<int, 3> rgb;
};

void expect_pixels(const pdf_tools::Picture& pic, const std::vector<Probe>& probes, int tolerance = 40) {
  ASSERT_GT(pic.width, 0);
  for (const auto& p : probes) {
    auto got = pic.at(p.x, p.y);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(got[static_cast<size_t>(c)], p.rgb[static_cast<size_t>(c)], tolerance)
          << p.what << " at (" << p.x << ", " << p.y << "): " << got[0] << "," << got[1] << "," << got[2];
    }
  }
}

// The colour glyphs of the test font, 100 pt each from x = 10, baseline 150:
// layers with alpha, gradients, a moved layer, a reused glyph, then a plain
// outline glyph of the same font.
TEST(WriterColorGlyphs, PaintGraphsDrawInColourAndCopyAsTheirText) {
  auto font = test_font("colour.ttf");
  ASSERT_TRUE(font);
  ASSERT_TRUE(font->has_color_glyphs());
  const std::string text = "\U0001F600\U0001F601\U0001F602\U0001F603A\U0001F605";
  auto bytes = page_with([&](Surface& s) { draw_text(s, font, text, 10, 150); });

  expect_pixels(pdf_tools::render(bytes), {
                                              {"red bottom layer", 35, 125, {255, 0, 0}},
                                              {"linear gradient near its blue start", 12, 75, {0, 0, 255}},
                                              {"linear gradient near its green end", 58, 75, {0, 255, 0}},
                                              {"half-transparent yellow over red", 85, 125, {255, 128, 0}},
                                              {"translated blue layer", 85, 75, {0, 0, 255}},
                                              {"radial centre", 160, 100, {255, 255, 255}},
                                              {"radial padded past its radius", 113, 53, {0, 0, 0}},
                                              {"sweep just after its start", 300, 97, {255, 0, 0}},
                                              {"sweep just before its end", 300, 103, {0, 0, 255}},
                                              {"sweep a quarter turn on", 260, 60, {191, 0, 64}},
                                              {"reused glyph, scaled to the lower half", 313, 148, {0, 0, 0}},
                                              {"reused glyph leaves the upper half", 313, 55, {255, 255, 255}},
                                              {"plain glyph of the colour font", 440, 120, {0, 0, 0}},
                                              {"beside the plain glyph", 415, 120, {255, 255, 255}},
                                              {"blue screened over red", 490, 100, {255, 0, 255}},
                                          });
  EXPECT_EQ(pdf_tools::pdftotext(bytes).substr(0, text.size()), text);
  std::string fonts = pdf_tools::pdffonts(bytes);
  EXPECT_NE(fonts.find("Type 3"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("CID TrueType"), std::string::npos) << fonts;
}

TEST(WriterColorGlyphs, TheTextColourLayerFollowsEachRunsFill) {
  auto font = test_font("colour.ttf");
  ASSERT_TRUE(font);
  // The same glyph program, shown in blue and then in green.
  auto bytes = page_with([&](Surface& s) {
    auto glyphs = glyphs_of(*font, "\U0001F604");
    s.set_stroke(std::nullopt);
    s.set_fill(Fill{Color{Rgb{0, 0, 255}}, 1, FillRule::NonZero});
    s.draw_glyphs({10, 150}, glyphs, font, "\U0001F604", 100);
    s.set_fill(Fill{Color{Rgb{0, 255, 0}}, 1, FillRule::NonZero});
    s.draw_glyphs({200, 150}, glyphs, font, "\U0001F604", 100);
  });
  expect_pixels(pdf_tools::render(bytes), {
                                              {"blue run's text-colour layer", 35, 125, {0, 0, 255}},
                                              {"blue run's red layer", 85, 125, {255, 0, 0}},
                                              {"green run's text-colour layer", 225, 125, {0, 255, 0}},
                                              {"green run's red layer", 275, 125, {255, 0, 0}},
                                          });
}

TEST(WriterColorGlyphs, RepeatedColourGlyphsShareOneCodeOfOneType3Font) {
  auto font = test_font("colour.ttf");
  ASSERT_TRUE(font);
  auto bytes = page_with([&](Surface& s) {
    for (int i = 0; i < 20; ++i) draw_text(s, font, "\U0001F600\U0001F603", 5.f + 20 * i, 30, 10);
  });
  std::string qdf = pdf_tools::qdf(bytes);
  size_t type3 = 0;
  for (size_t p = qdf.find("/Subtype /Type3"); p != std::string::npos; p = qdf.find("/Subtype /Type3", p + 1)) ++type3;
  EXPECT_EQ(type3, 1u);
  // Two glyphs, and the code that sizes the font's text for extraction.
  EXPECT_NE(qdf.find("/LastChar 2"), std::string::npos);
}

TEST(WriterVariableFonts, OutlinesAndAdvancesFollowTheInstance) {
  auto heavy = test_font("variable.ttf", {{HB_TAG('w', 'g', 'h', 't'), 900}});
  auto regular = test_font("variable.ttf");
  ASSERT_TRUE(heavy && regular);
  EXPECT_FLOAT_EQ(heavy->advance(1), 500);
  EXPECT_FLOAT_EQ(regular->advance(1), 100);
  // "II" at 100 pt from x = 10: at wght 900 two 50 pt boxes side by side,
  // at the default two 10 pt boxes.
  auto bytes = page_with([&](Surface& s) {
    draw_text(s, heavy, "II", 10, 150);
    draw_text(s, regular, "II", 200, 150);
  });
  expect_pixels(pdf_tools::render(bytes), {
                                              {"first heavy stem", 40, 120, {0, 0, 0}},
                                              {"second heavy stem", 100, 120, {0, 0, 0}},
                                              {"past the heavy run", 115, 120, {255, 255, 255}},
                                              {"regular stem", 205, 120, {0, 0, 0}},
                                              {"second regular stem", 215, 120, {0, 0, 0}},
                                              {"past the regular run", 230, 120, {255, 255, 255}},
                                          });
  EXPECT_EQ(pdf_tools::pdftotext(bytes).substr(0, 2), "II");
}

TEST(WriterGradients, StopOpacityFadesThroughASoftMask) {
  // Red fading from opaque to clear across a 200 pt rectangle over blue.
  auto bytes = page_with([](Surface& s) {
    PathBuilder bg;
    bg.push_rect({0, 0, 500, 200});
    s.set_fill(Fill{Color{Rgb{0, 0, 255}}, 1, FillRule::NonZero});
    s.draw_path(*bg.finish());
    PathBuilder b;
    b.push_rect({50, 50, 250, 150});
    LinearShading g;
    g.x1 = 50;
    g.x2 = 250;
    g.stops = {{Color{Rgb{255, 0, 0}}, 0, 1}, {Color{Rgb{255, 0, 0}}, 1, 0}};
    s.set_fill(Fill{g, 1, FillRule::NonZero});
    s.draw_path(*b.finish());
  });
  expect_pixels(pdf_tools::render(bytes), {
                                              {"opaque end", 52, 100, {255, 0, 0}},
                                              {"half way", 150, 100, {128, 0, 128}},
                                              {"clear end", 248, 100, {0, 0, 255}},
                                              {"outside the rectangle", 300, 100, {0, 0, 255}},
                                          });
}

TEST(WriterGradients, StopOpacityIsTransparencyUnderPdfA1b) {
  Settings settings;
  settings.standards.pdf_a = PdfA::A1b;
  settings.standards.version = PdfVersion::Pdf14;
  Document doc(settings);
  {
    Page page = doc.start_page(PageSettings{Rect{0, 0, 100, 100}, std::nullopt, std::nullopt});
    Surface& s = page.surface();
    s.set_location(42);
    PathBuilder b;
    b.push_rect({0, 0, 50, 50});
    LinearShading g;
    g.stops = {{Color{Rgb{255, 0, 0}}, 0, 1}, {Color{Rgb{0, 0, 255}}, 1, 0.5f}};
    s.set_fill(Fill{g, 1, FillRule::NonZero});
    s.draw_path(*b.finish());
  }
  auto r = doc.finish();
  ASSERT_FALSE(r.ok());
  bool found = false;
  for (const auto& e : r.error().validation) {
    found |= e.kind == ValidationKind::Transparency && e.location == 42u;
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace lanyx_pdf_writer
