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

// The composite glyphs at 50 pt from x = 10, baseline 100, drawn at
// 144 dpi: a red square (0..600) as the source, a blue circle (centre 600,
// radius 350) as the destination, a glyph per mode.
TEST(WriterColorGlyphs, PorterDuffCompositesMaskEachOperandByTheOther) {
  auto font = test_font("colour.ttf");
  ASSERT_TRUE(font);
  std::string text;
  for (char32_t c = 0x1F610; c <= 0x1F618; ++c) {
    text += static_cast<char>(0xF0);
    text += static_cast<char>(0x9F);
    text += static_cast<char>(0x98);
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  auto bytes = page_with([&](Surface& s) { draw_text(s, font, text, 10, 100, 50); });
  std::string messages, mupdf_messages;
  auto pic = pdf_tools::render(bytes, 1, 144, &messages);
  EXPECT_EQ(messages, "");
  // mupdf draws the groups and masks alike.
  auto mu = pdf_tools::render_mupdf(bytes, 1, 144, &mupdf_messages);
  EXPECT_EQ(mupdf_messages, "");
  EXPECT_LT(pdf_tools::differing_pixels(pic, mu), 300);
  // Font units of glyph k to pixels.
  auto at = [](int k, int u, int v) { return std::pair{2 * (10 + 50 * k) + u / 10, 2 * 100 - v / 10}; };
  const std::array<int, 3> red{255, 0, 0}, blue{0, 0, 255}, white{255, 255, 255}, magenta{255, 0, 255};
  struct Case {
    const char* mode;
    // square only, both, circle only
    std::array<int, 3> square, both, circle;
  };
  const Case cases[] = {
      {"src_in", white, red, white},    {"dest_in", white, blue, white}, {"src_out", red, white, white},
      {"dest_out", white, white, blue}, {"src_atop", white, red, blue},  {"dest_atop", red, blue, white},
      {"xor", red, white, blue},        {"plus", red, magenta, blue},    {"src_over", red, red, blue},
  };
  std::vector<Probe> probes;
  for (int k = 0; k < static_cast<int>(std::size(cases)); ++k) {
    const Case& c = cases[k];
    auto probe = [&](const char* where, int u, int v, std::array<int, 3> rgb) {
      auto [x, y] = at(k, u, v);
      static std::vector<std::string> names;
      names.push_back(std::string(c.mode) + ", " + where);
      probes.push_back({names.back().c_str(), x, y, rgb});
    };
    probe("square only", 150, 150, c.square);
    probe("both", 500, 500, c.both);
    probe("circle only", 800, 800, c.circle);
    probe("neither", 150, 900, white);
  }
  expect_pixels(pic, probes);
}

// Colour lines that reflect and repeat, for radial and sweep gradients:
// red to blue over radius 200 reflected (red again at 400), and red to
// blue over a quarter turn repeated (red again just past it). Drawn at
// 100 pt from x = 10, baseline 150.
TEST(WriterColorGlyphs, RadialAndSweepGradientsHonourTheExtendMode) {
  auto font = test_font("colour.ttf");
  ASSERT_TRUE(font);
  auto bytes = page_with([&](Surface& s) { draw_text(s, font, "\U0001F61A\U0001F61B", 10, 150); });
  // Glyph k's font units to points.
  auto at = [](int k, int u, int v) { return std::pair{10 + 100 * k + u / 10, 150 - v / 10}; };
  auto probe = [&](const char* what, int k, int u, int v, std::array<int, 3> rgb) {
    auto [x, y] = at(k, u, v);
    return Probe{what, x, y, rgb};
  };
  expect_pixels(pdf_tools::render(bytes), {
                                              probe("radial centre", 0, 500, 500, {255, 0, 0}),
                                              probe("radial at its last stop", 0, 700, 500, {0, 0, 255}),
                                              probe("radial reflected back to red", 0, 900, 500, {255, 0, 0}),
                                              probe("sweep just after its start", 1, 900, 520, {255, 0, 0}),
                                              probe("sweep just before its end", 1, 520, 900, {0, 0, 255}),
                                              probe("sweep repeated past its end", 1, 480, 900, {255, 0, 0}),
                                          });
}

// Debian's emoji font holds PNG pictures (CBDT) and no outlines: each glyph
// is drawn from its picture, copies as its text, and renders the same in
// poppler and mupdf.
TEST(WriterBitmapGlyphs, PngStrikesDrawAsImagesOfAType3Font) {
  auto font =
      Font::create(SharedBytes::from_vec(pdf_tools::read_file("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf")), 0);
  ASSERT_TRUE(font);
  EXPECT_FALSE(font->has_outlines());
  ASSERT_TRUE(font->has_color_glyphs());
  const std::string text = "\U0001F600\U0001F600";
  auto bytes = page_with([&](Surface& s) {
    draw_text(s, font, text, 10, 150, 100);
    // A glyph the font has no picture of: its missing glyph, a box.
    auto missing = glyphs_of(*font, "A");
    s.draw_glyphs({400, 150}, missing, font, "A", 100);
  });
  std::string poppler_messages, mupdf_messages;
  auto pic = pdf_tools::render(bytes, 1, 72, &poppler_messages);
  auto mu = pdf_tools::render_mupdf(bytes, 1, 72, &mupdf_messages);
  EXPECT_EQ(poppler_messages, "");
  EXPECT_EQ(mupdf_messages, "");
  // The grinning faces: yellow discs 1.25 em apart.
  auto yellowish = [](std::array<int, 3> c) { return c[0] > 200 && c[1] > 140 && c[2] < 120; };
  int yellow = 0;
  for (int y = 60; y < 160; ++y)
    for (int x = 10; x < 130; ++x) yellow += yellowish(pic.at(x, y));
  EXPECT_GT(yellow, 3000);
  for (int x : {72, 197}) EXPECT_TRUE(yellowish(pic.at(x, 78))) << "forehead of the face at " << x;
  EXPECT_EQ(pic.at(5, 100), (std::array<int, 3>{255, 255, 255}));
  // The renderers resample the pictures each their own way, along edges.
  EXPECT_LT(pdf_tools::differing_pixels(pic, mu), 2500);
  std::string copied = pdf_tools::pdftotext(bytes);
  EXPECT_EQ(copied.substr(0, text.size()), text);
  std::string fonts = pdf_tools::pdffonts(bytes);
  EXPECT_NE(fonts.find("Type 3"), std::string::npos) << fonts;
  // No outlines are embedded for a font that has none.
  EXPECT_EQ(fonts.find("TrueType"), std::string::npos) << fonts;
}

// sbix strikes: a red picture at 20 ppem and a blue one at 160 ppem. A
// glyph shown at 5 pt (21 pixels per em at 300 dpi) is drawn from the
// first, at 40 pt (167) from the second, each with its own code.
TEST(WriterBitmapGlyphs, EachSizeDrawsFromTheNearestStrike) {
  auto font = test_font("pictures.ttf");
  ASSERT_TRUE(font);
  auto bytes = page_with([&](Surface& s) {
    draw_text(s, font, "\U0001F600", 10, 100, 5);
    draw_text(s, font, "\U0001F600", 100, 100, 40);
  });
  expect_pixels(pdf_tools::render(bytes, 1, 144), {
                                                      {"small glyph, 20 ppem strike", 25, 195, {255, 0, 0}},
                                                      {"large glyph, 160 ppem strike", 240, 160, {0, 0, 255}},
                                                      {"above the large glyph", 240, 110, {255, 255, 255}},
                                                  });
  EXPECT_NE(pdf_tools::qdf(bytes).find("/LastChar 2"), std::string::npos);
  std::string text = pdf_tools::pdftotext(bytes);
  size_t first = text.find("\U0001F600");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find("\U0001F600", first + 4), std::string::npos) << text;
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

// A repeated gradient's pieces are written once and referred to from
// every period; it draws as when each was written out.
TEST(WriterGradients, RepeatedPiecesOfAGradientDrawAsWrittenOut) {
  auto bytes = page_with([](Surface& s) {
    PathBuilder b;
    b.push_rect({0, 0, 400, 100});
    LinearShading g;
    g.x2 = 400;
    for (int k = 0; k < 4; ++k) {
      g.stops.push_back({Color{Rgb{255, 0, 0}}, k / 4.f, 1});
      g.stops.push_back({Color{Rgb{0, 0, 255}}, (k + 1) / 4.f, 1});
    }
    s.set_fill(Fill{g, 1, FillRule::NonZero});
    s.draw_path(*b.finish());
  });
  expect_pixels(pdf_tools::render(bytes), {
                                              {"first period's start", 2, 50, {255, 0, 0}},
                                              {"first period's end", 98, 50, {0, 0, 255}},
                                              {"second period's start", 102, 50, {255, 0, 0}},
                                              {"third period's middle", 250, 50, {128, 0, 128}},
                                              {"last period's end", 398, 50, {0, 0, 255}},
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
