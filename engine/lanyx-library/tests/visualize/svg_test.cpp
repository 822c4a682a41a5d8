// SVG images: text set only in the World's fonts, linked images read only
// through the World, and the parse errors.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <random>

#include "lanyx_library/visualize/image.hpp"
#include "lanyx_testing/test_world.hpp"
#include "sanitized.hpp"

namespace lanyx_library::visualize {
namespace {

using lanyx_testing::TestWorld;

Bytes svg_bytes(std::string_view s) { return Bytes::from(std::vector<uint8_t>(s.begin(), s.end())); }

// A red 1 x 1 PNG.
std::string red_png() {
  auto chunk = [](std::string type, std::string body) {
    std::string out;
    for (int sh = 24; sh >= 0; sh -= 8) out.push_back(char(body.size() >> sh));
    std::string typed = type + body;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()));
    out += typed;
    for (int sh = 24; sh >= 0; sh -= 8) out.push_back(char(crc >> sh));
    return out;
  };
  std::string ihdr("\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 13);
  std::string raw("\0\xff\0\0", 4);
  uLongf len = compressBound(uLong(raw.size()));
  std::string z(len, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()),
           uLong(raw.size()));
  z.resize(len);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) +
         chunk("IEND", "");
}

struct SvgFixture {
  TestWorld world;
  Engine engine;
  explicit SvgFixture(std::vector<std::string> more_fonts = {}) : engine(make(more_fonts)) {}
  Engine make(const std::vector<std::string>& more_fonts) {
    world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    for (const std::string& path : more_fonts) world.add_font_path(path);
    world.add_file("/pics/red.png", red_png());
    world.add_file("/pics/drawing.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    return world.engine();
  }
  lanyx_base::Result<SvgImage, LoadFailure> load(std::string_view svg,
                                                 std::vector<std::string> families = {
                                                     "dejavu sans"}) {
    return SvgImage::with_fonts_images(svg_bytes(svg), engine.world, std::move(families),
                                       TestWorld::id("/pics/doc.svg"));
  }
};

std::string text_svg(std::string_view family) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='30'><text x='2' y='24' "
         "font-size='20' "
         "font-family='" +
         std::string(family) + "'>Hamburg</text></svg>";
}

size_t dark_pixels(const PixelBuffer& px) {
  size_t n = 0;
  for (uint32_t y = 0; y < px.height(); ++y)
    for (uint32_t x = 0; x < px.width(); ++x)
      if (px.pixel(x, y)[3] > 128) ++n;
  return n;
}

// The font names of a drawing as PDF: a text set in glyphs embeds its
// fonts; missing-glyph boxes are drawn as paths and embed none.
bool embeds(const std::string& pdf, std::string_view postscript_name) {
  return pdf.find("+" + std::string(postscript_name)) != std::string::npos;
}

TEST(SvgImages, TextUsesOnlyTheWorldsFonts) {
  SvgFixture f({"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"});
  auto named = f.load(text_svg("DejaVu Sans"));
  ASSERT_TRUE(named.ok()) << named.error().message;
  EXPECT_EQ(named->width(), 120.0);
  EXPECT_EQ(named->height(), 30.0);
  ASSERT_EQ(named->inner().faces.size(), 1u);
  EXPECT_EQ(named->inner().faces[0].family, "DejaVu Sans");
  auto drawn = named->render(240, 60);
  ASSERT_TRUE(drawn.ok()) << drawn.error();
  EXPECT_GT(dark_pixels(**drawn), 100u);
  auto pdf = named->render_pdf(1);
  ASSERT_TRUE(pdf.ok()) << pdf.error();
  EXPECT_TRUE(embeds(*pdf, "DejaVuSans"));

  // Noto Serif is on the machine but not in the World: the text is set in
  // the World's DejaVu Sans, where the image is placed, pixel for pixel.
  auto other = f.load(text_svg("Noto Serif"));
  ASSERT_TRUE(other.ok());
  auto fallback = other->render(240, 60);
  ASSERT_TRUE(fallback.ok());
  EXPECT_EQ((*fallback)->samples(), (*drawn)->samples());
  EXPECT_EQ(other->font_hash(), named->font_hash());

  // What no family covers is set through the book's fallback, in the one
  // face of the collection it picks; with no family at all, every
  // character is.
  std::string mixed =
      "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='30'><text x='2' y='24' "
      "font-size='20' font-family='Noto Serif'>Ham \u6F22\u5B57</text></svg>";
  for (std::vector<std::string> families : {std::vector<std::string>{"dejavu sans"}, std::vector<std::string>{}}) {
    auto set = f.load(mixed, families);
    ASSERT_TRUE(set.ok()) << set.error().message;
    ASSERT_EQ(set->inner().faces.size(), 2u) << families.size();
    EXPECT_EQ(set->inner().faces[0].family, "DejaVu Sans");
    EXPECT_EQ(set->inner().faces[1].family, "WenQuanYi Micro Hei");
    EXPECT_EQ(set->inner().faces[1].index, 0u);
    auto set_pdf = set->render_pdf(1);
    ASSERT_TRUE(set_pdf.ok());
    EXPECT_TRUE(embeds(*set_pdf, "DejaVuSans"));
    EXPECT_TRUE(embeds(*set_pdf, "WenQuanYiMicroHei"));
    EXPECT_FALSE(embeds(*set_pdf, "WenQuanYiMicroHeiMono"));
  }

  // The hash covers the faces asked for: none for a drawing without text,
  // other faces for other text.
  auto plain = f.load("<svg xmlns='http://www.w3.org/2000/svg'><rect width='5' height='5'/></svg>");
  ASSERT_TRUE(plain.ok());
  EXPECT_TRUE(plain->inner().faces.empty());
  EXPECT_EQ(plain->font_hash(), lanyx_utils::hash::StableHasher().finish128());
  auto cjk = f.load(text_svg("WenQuanYi Micro Hei"));
  ASSERT_TRUE(cjk.ok());
  EXPECT_NE(cjk->font_hash(), named->font_hash());
}

// The resolver answers from the World's font book alone.
TEST(SvgImages, FontResolverSelectsFromTheBook) {
  TestWorld world;
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");       // 0
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");  // 1
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");      // 2
  world.add_font_path("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");        // 3, 4
  Engine engine = world.engine();
  const text::FontBook& book = *world_book(engine.world);
  svg::FontResolver r(book, engine.world, {"dejavu sans"});
  std::shared_ptr<svg::FontDatabase> db;
  auto ask = [&](std::vector<svg::FamilyName> families, uint16_t weight = 400) {
    return r.select_font(svg::FontRequest{std::move(families), weight}, db);
  };

  // A generic keyword is skipped: the document's family sets the text.
  auto generic = ask({{"serif", true}});
  ASSERT_TRUE(generic.has_value());
  EXPECT_EQ(db->faces()[*generic].family, "DejaVu Sans");
  // Names match after lower-casing; a second request gets the same face.
  auto serif = ask({{"DejaVu Serif", false}});
  ASSERT_TRUE(serif.has_value());
  EXPECT_EQ(db->faces()[*serif].family, "DejaVu Serif");
  EXPECT_EQ(ask({{"nope", false}, {"DEJAVU SERIF", false}}), serif);
  EXPECT_EQ(db->faces().size(), 2u);
  // Weights are clamped to 100..900.
  auto heavy = ask({{"DejaVu Sans", false}}, 950);
  ASSERT_TRUE(heavy.has_value());
  EXPECT_EQ(db->faces()[*heavy].weight, 700);
  EXPECT_EQ(svg::request_variant({{}, 950}).weight.value, 900);
  EXPECT_EQ(svg::request_variant({{}, 50}).weight.value, 100);

  // Fallback: like the first excluded face; none when that face is the best.
  auto cjk = r.select_fallback(U'\u6F22', std::vector<svg::FaceId>{*generic}, db);
  ASSERT_TRUE(cjk.has_value());
  EXPECT_EQ(db->faces()[*cjk].family, "WenQuanYi Micro Hei");
  EXPECT_EQ(r.select_fallback(U'a', std::vector<svg::FaceId>{*generic}, db), std::nullopt);
  auto alone = r.select_fallback(U'a', {}, db);
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ(db->faces()[*alone].weight, 400);
  // A book index whose font cannot be loaded gives none and no hash.
  auto before = r.finish();
  EXPECT_EQ(r.get_or_load(99, db), std::nullopt);
  EXPECT_EQ(r.get_or_load(99, db), std::nullopt);
  EXPECT_EQ(r.finish(), before);
  // A database shared with someone else is copied before it grows.
  std::shared_ptr<svg::FontDatabase> kept = db;
  size_t had = db->faces().size();
  auto mono = r.get_or_load(4, db);
  ASSERT_TRUE(mono.has_value());
  EXPECT_NE(kept, db);
  EXPECT_EQ(kept->faces().size(), had);
  EXPECT_EQ(db->faces().size(), had + 1);
}

// The stretch keywords as ratios, and a face's width as the nearest keyword.
TEST(SvgImages, StretchTable) {
  using S = svg::Stretch;
  const std::pair<S, uint16_t> ratios[] = {
      {S::UltraCondensed, 500}, {S::ExtraCondensed, 625}, {S::Condensed, 750},
      {S::SemiCondensed, 875},  {S::Normal, 1000},        {S::SemiExpanded, 1125},
      {S::Expanded, 1250},      {S::ExtraExpanded, 1500}, {S::UltraExpanded, 2000},
  };
  for (auto [keyword, thousandths] : ratios) {
    svg::FontRequest request;
    request.stretch = keyword;
    EXPECT_EQ(svg::request_variant(request).stretch.value, thousandths);
    EXPECT_EQ(svg::nearest_stretch(text::FontStretch{thousandths}), keyword);
  }
  const std::pair<uint16_t, S> edges[] = {
      {562, S::UltraCondensed}, {563, S::ExtraCondensed}, {812, S::Condensed}, {813, S::SemiCondensed},
      {1062, S::Normal},        {1063, S::SemiExpanded},  {1374, S::Expanded}, {1375, S::ExtraExpanded},
      {1749, S::ExtraExpanded}, {1750, S::UltraExpanded},
  };
  for (auto [thousandths, keyword] : edges)
    EXPECT_EQ(svg::nearest_stretch(text::FontStretch{thousandths}), keyword) << thousandths;
}

// What each piece of text asks for follows the document's styles: the
// attributes, the style sheet, the style attribute and inheritance.
TEST(SvgImages, TextAsksForItsCascadedFont) {
  SvgFixture f(
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"});
  auto faces = [&](std::string body) {
    auto r = f.load("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='40'>" + body + "</svg>", {});
    std::vector<std::string> out;
    if (!r.ok()) return std::vector<std::string>{"error: " + r.error().message};
    for (const auto& face : r->inner().faces) out.push_back(face.family + " " + std::to_string(face.weight));
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(faces("<g font-family='DejaVu Serif'><text y='20'>a</text></g>"), V{"DejaVu Serif 400"});
  EXPECT_EQ(faces("<g style='font-family: \"DejaVu Sans\"; font-weight: bold'><text y='20'>a</text></g>"),
            V{"DejaVu Sans 700"});
  EXPECT_EQ(faces("<style>.t { font: bold 12px 'DejaVu Sans' } text { font-family: x }</style>"
                  "<text class='t' y='20'>a</text>"),
            V{"DejaVu Sans 700"});
  EXPECT_EQ(faces("<style>g > text { font-family: 'DejaVu Serif' !important }</style>"
                  "<g><text y='20' style='font-family: DejaVu Sans'>a</text></g>"),
            V{"DejaVu Serif 400"});
  EXPECT_EQ(faces("<text y='20' font-family='DejaVu Serif'>a<tspan font-family='DejaVu Sans' "
                  "font-weight='bolder'>b</tspan></text>"),
            (V{"DejaVu Serif 400", "DejaVu Sans 700"}));
}

// Combinators over a path where a selector can be laid in several ways,
// only some of which hold: svg > g.a > g.x > g.a > g.y > text.
TEST(SvgImages, SelectorsMatchByTheirCombinators) {
  SvgFixture f({"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"});
  auto family = [&](std::string_view selector) {
    auto r = f.load("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='40'><style>" +
                        std::string(selector) +
                        " { font-family: 'DejaVu Serif' }</style><g class='a'><g class='x'><g class='a'><g "
                        "class='y'><text y='20'>a</text></g></g></g></g></svg>",
                    {"dejavu sans"});
    if (!r.ok()) return "error: " + r.error().message;
    return r->inner().faces.empty() ? std::string("none") : r->inner().faces[0].family;
  };
  const std::pair<std::string_view, bool> cases[] = {
      {".a > .x text", true},   {".a > .y text", true},  {".x > .y text", false},
      {".x .y text", true},     {".y > text", true},     {".a > text", false},
      {".a .a text", true},     {".a .a .a text", false}, {".x .a .y text", true},
      {".y .a text", false},    {"svg > .a > .x > .a > .y > text", true},
      {"svg > .x text", false}, {"svg .a > g > .a text", true}, {"* > * > * > * > * > text", true},
      {"* > * > * > * > * > * > text", false},
  };
  for (auto [selector, matched] : cases)
    EXPECT_EQ(family(selector), matched ? "DejaVu Serif" : "DejaVu Sans") << selector;
}

// Deep nesting under selectors that fail only at their far end, or match
// after many tries: each is matched in one pass over the ancestors.
TEST(SvgImages, DeepNestingUnderLongSelectorsLoadsPromptly) {
  SvgFixture f({"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"});
  auto nested = [](int depth, std::string_view selector) {
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='40'><style>" +
                      std::string(selector) + " { font-family: 'DejaVu Serif' }</style>";
    for (int i = 0; i < depth; ++i) svg += "<g>";
    svg += "<text y='20'>a</text>";
    for (int i = 0; i < depth; ++i) svg += "</g>";
    return svg + "</svg>";
  };
  std::string many_g;
  for (int i = 0; i < 40; ++i) many_g += "g ";
  const std::pair<std::string, bool> selectors[] = {
      {".nope g g g g g text", false},
      {".nope > g g > g g g text", false},
      {".nope " + many_g + "text", false},
      {".nope * * * * * * * * text", false},
      {"svg " + many_g + "g > g text", true},
      {"svg > g " + many_g + "> text", true},
  };
  for (int depth : {200, 250}) {
    for (const auto& [selector, matched] : selectors) {
      auto start = std::chrono::steady_clock::now();
      auto r = f.load(nested(depth, selector));
      // A generous bound: a cost that grows with the ways of matching
      // would take minutes here.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20) * lanyx_test::kSanitizedSlower)
          << depth << " " << selector;
      ASSERT_TRUE(r.ok()) << r.error().message;
      ASSERT_EQ(r->inner().faces.size(), 1u);
      EXPECT_EQ(r->inner().faces[0].family, matched ? "DejaVu Serif" : "DejaVu Sans") << depth << " " << selector;
    }
  }
  // Nesting deeper than the parser takes is refused as such, promptly.
  auto start = std::chrono::steady_clock::now();
  auto deep = f.load(nested(1000, selectors[0].first));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20) * lanyx_test::kSanitizedSlower);
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message.rfind("failed to parse SVG (", 0), 0u) << deep.error().message;
}

// Many rules over many elements: selector lists, many style sheets, long
// class lists, long family lists and text at every level of a deep nesting
// under rules of many compounds. Each element looks once at each compound, so none of these
// grows with the product of depth, rules and ways of matching.
TEST(SvgImages, ManyRulesOverManyElementsLoadPromptly) {
  SvgFixture f({"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"});
  auto times = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string head = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='40'>";
  const std::string serif = "{ font-family: 'DejaVu Serif' }";
  const std::string text = "<text y='20'>a</text>";
  const std::pair<std::string, bool> svgs[] = {
      {head + "<style>" + times(".nope, ", 5000) + "text " + serif + "</style>" + times(text, 2000), true},
      {head + times("<style>.nope text " + serif + "</style>", 3000) + times(text, 2000), false},
      {head + "<style>" + times(".a", 3000) + serif + "</style>" +
           times("<text class='" + times("b ", 1000) + "a' y='20'>a</text>", 20),
       true},
      {head + "<style>" + times(".a", 3000) + ".c" + serif + "</style>" +
           times("<text class='" + times("b ", 1000) + "a' y='20'>a</text>", 20),
       false},
      {head + "<style>" + times("*", 1) + times(" *", 40) + " text " + serif + times(" .x * * * * * * * * * text " + serif, 200) +
           "</style>" + times("<g>" + text, 200) + times("</g>", 200),
       true},
      {head + "<style>" + times("g g g g g g g g g g g g g g g g g g g g > text " + serif, 300) + "</style>" +
           times("<g>" + text, 250) + times("</g>", 250),
       true},
      // A long family list handed down to many texts is looked up once.
      {head + "<g font-family='" + times("nope, ", 100000) + "DejaVu Serif'>" + times(text, 5000) + "</g>", true},
      // Rules that set no font property are not matched at all.
      {head + "<style>" + times(times("* ", 60) + "text { fill: red }", 2000) + "</style>" + times("<g>" + text, 200) +
           times("</g>", 200),
       false},
  };
  // Sanitized builds run several times slower.
  constexpr int kSlower = lanyx_test::kSanitizedSlower;
  for (const auto& [svg, matched] : svgs) {
    auto start = std::chrono::steady_clock::now();
    auto r = f.load(svg + "</svg>");
    // A generous bound: a cost of the product of elements, depth and rules
    // would take minutes here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20) * kSlower)
        << svg.substr(0, 200);
    ASSERT_TRUE(r.ok()) << r.error().message;
    // Only the deeper texts of a nesting meet a long selector.
    const auto& faces = r->inner().faces;
    bool serif_used = std::any_of(faces.begin(), faces.end(), [](const auto& face) { return face.family == "DejaVu Serif"; });
    EXPECT_EQ(serif_used, matched) << svg.substr(0, 200);
  }
}

TEST(SvgImages, LinkedImagesComeOnlyFromTheWorld) {
  SvgFixture f;
  auto image = [](std::string_view href) {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
           "width='4' "
           "height='4'><image width='4' height='4' xlink:href='" +
           std::string(href) + "'/></svg>";
  };
  auto linked = f.load(image("red.png"));
  ASSERT_TRUE(linked.ok()) << linked.error().message;
  auto px = linked->render(4, 4);
  ASSERT_TRUE(px.ok());
  EXPECT_EQ((*px)->pixel(2, 2)[0], 255);
  EXPECT_EQ((*px)->pixel(2, 2)[1], 0);
  EXPECT_EQ((*px)->pixel(2, 2)[3], 255);

  struct Case {
    std::string href, reason;
  };
  const Case cases[] = {
      {"/etc/hosts", "absolute paths are not allowed"},
      {"file:///etc/hosts", "absolute paths are not allowed"},
      {"https://example.com/a.png", "URLs are not allowed"},
      {"://a.png", "URLs are not allowed"},
      {"missing.png", "file not found, searched at /pics/missing.png"},
      {"drawing.svg", "SVG images are not supported yet"},
  };
  for (const Case& c : cases) {
    auto r = f.load(image(c.href));
    ASSERT_FALSE(r.ok()) << c.href;
    EXPECT_EQ(r.error().message,
              "failed to load linked image " + c.href + " in SVG (" + c.reason + ")");
    EXPECT_EQ(r.error().line, 0u);
  }
  // A path that climbs out of the project is refused by path resolution.
  auto escape = f.load(image("../../../etc/hosts.png"));
  ASSERT_FALSE(escape.ok());
  EXPECT_EQ(escape.error().message.rfind(
                "failed to load linked image ../../../etc/hosts.png in SVG (", 0),
            0u);
  // Any other reference is left to the document: a hyperlink draws what it
  // holds, and a `use` of another file reads nothing and draws nothing.
  auto linking = f.load(
      "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='2'>"
      "<a href='https://example.org'><rect width='2' height='2' fill='red'/></a>"
      "<use href='/etc/x.svg#a' x='2'/><use href='https://example.org/x.svg#a' x='2'/></svg>");
  ASSERT_TRUE(linking.ok()) << linking.error().message;
  auto linked_px = linking->render(4, 2);
  ASSERT_TRUE(linked_px.ok());
  EXPECT_EQ((*linked_px)->pixel(0, 0)[0], 255);
  EXPECT_EQ((*linked_px)->pixel(0, 0)[3], 255);
  EXPECT_EQ((*linked_px)->pixel(3, 1)[3], 0);
  // Without a base file no relative reference can be read.
  auto no_base = SvgImage::with_fonts_images(svg_bytes(image("red.png")), f.engine.world, {}, std::nullopt);
  ASSERT_FALSE(no_base.ok());
  EXPECT_EQ(no_base.error().message,
            "failed to load linked image red.png in SVG (cannot access file system from here)");
}

TEST(SvgImages, ParseErrors) {
  SvgFixture f;
  auto bad = f.load("<svg xmlns='http://www.w3.org/2000/svg'>\n<g></svg>");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message.rfind("failed to parse SVG (", 0), 0u);
  EXPECT_EQ(bad.error().line, 2u);
  auto utf = f.load(std::string("<svg xmlns='http://www.w3.org/2000/svg'>\xff</svg>"));
  ASSERT_FALSE(utf.ok());
  EXPECT_EQ(utf.error().message, "failed to parse SVG (file is not valid UTF-8)");
  auto gz = f.load(std::string("\x1f\x8b garbage", 10));
  ASSERT_FALSE(gz.ok());
  EXPECT_EQ(gz.error().message, "failed to parse SVG (file is not compressed correctly)");
  auto sized = f.load("<svg xmlns='http://www.w3.org/2000/svg' width='0' height='10'/>");
  ASSERT_FALSE(sized.ok());
  EXPECT_EQ(sized.error().message, "failed to parse SVG (width, height, or viewbox is invalid)");
  auto plain = f.load("<svg xmlns='http://www.w3.org/2000/svg'/>");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->width(), 100.0);
}

// `levels` groups, each of `fan` `use`s of the one before, over one
// rectangle, and a `use` of the last: fan^levels drawn rectangles.
std::string fanned_body(int levels, int fan, bool xlink = false) {
  std::string href = xlink ? "xlink:href" : "href";
  std::string s = "<defs><rect id='l0' width='1' height='1' fill='#000'/>";
  for (int l = 1; l <= levels; ++l) {
    s += "<g id='l" + std::to_string(l) + "'>";
    for (int k = 0; k < fan; ++k)
      s += "<use " + href + "='#l" + std::to_string(l - 1) + "' x='" + std::to_string(k % 40) + "'/>";
    s += "</g>";
  }
  return s + "</defs><use " + href + "='#l" + std::to_string(levels) + "'/>";
}

const std::string kSvgOpen =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='40' height='40'>";

std::string fanned_svg(int levels, int fan, bool xlink = false) {
  return kSvgOpen + fanned_body(levels, fan, xlink) + "</svg>";
}

// What a `fanned_svg` draws beyond what it holds: every group and `use`
// under the last `use`, saturating.
uint64_t fanned_expansion(int levels, int fan) {
  uint64_t group = 1;  // the rectangle
  for (int l = 1; l <= levels; ++l) {
    group = 1 + uint64_t(fan) * (1 + group);
    if (group > (uint64_t(1) << 40)) return group;
  }
  return group;
}

// `levels` patterns, each painting `fan` rectangles with the one before.
std::string patterned_svg(int levels, int fan, const std::string& paint_as = "fill") {
  std::string s = kSvgOpen +
                  "<defs><pattern id='p0' width='1' height='1' patternUnits='userSpaceOnUse'><rect width='1' "
                  "height='1'/></pattern>";
  for (int l = 1; l <= levels; ++l) {
    s += "<pattern id='p" + std::to_string(l) + "' width='10' height='10' patternUnits='userSpaceOnUse'>";
    for (int k = 0; k < fan; ++k) {
      std::string url = "url(#p" + std::to_string(l - 1) + ")";
      s += "<rect x='" + std::to_string(k) + "' width='1' height='10' " +
           (paint_as == "style" ? "style='fill: " + url + "'" : paint_as + "='" + url + "'") + "/>";
    }
    s += "</pattern>";
  }
  return s + "</defs><rect width='40' height='40' fill='url(#p" + std::to_string(levels) + ")'/></svg>";
}

std::string fmt_percent(char ch) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {'%', kHex[uint8_t(ch) >> 4], kHex[uint8_t(ch) & 15]};
}

std::string base64_of(std::string_view in) {
  static constexpr char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(in[i])) << 16 | uint32_t(uint8_t(in[i + 1])) << 8 | uint8_t(in[i + 2]);
    for (int sh : {18, 12, 6, 0}) out.push_back(kTable[(v >> sh) & 63]);
  }
  if (i < in.size()) {
    uint32_t v = uint32_t(uint8_t(in[i])) << 16 | (i + 1 < in.size() ? uint32_t(uint8_t(in[i + 1])) << 8 : 0);
    out.push_back(kTable[(v >> 18) & 63]);
    out.push_back(kTable[(v >> 12) & 63]);
    out.push_back(i + 1 < in.size() ? kTable[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// `count` images, each a data URL holding `inner`, in base64 or escaped.
std::string images_of(const std::string& inner, int count, bool encoded = true) {
  std::string url = "data:image/svg+xml,";
  if (encoded) {
    url = "data:image/svg+xml;base64," + base64_of(inner);
  } else {
    for (char ch : inner) {
      if (ch == '<' || ch == '>' || ch == '#' || ch == '"' || ch == '%' || ch == '&')
        url += fmt_percent(ch);
      else
        url += ch;
    }
  }
  std::string s = kSvgOpen;
  for (int i = 0; i < count; ++i) s += "<image width='10' height='10' href=\"" + url + "\"/>";
  return s + "</svg>";
}

const std::string kTooMany =
    "failed to parse SVG (its use elements, patterns, masks and images draw more than 1000000 elements beyond those "
    "it holds)";
const std::string kTooDeep = "failed to parse SVG (its references nest it deeper than 1024 levels)";

// A document whose references (`use`s, patterns, masks, documents in
// images) fan out to more elements than can be drawn in some seconds is
// refused when it is loaded, before anything is drawn, in time linear in
// its size, the fan-outs of all its parts counted together; one that draws
// a large but drawable number of instances loads and draws as before.
TEST(SvgImages, ReferencesThatFanOutPastTheDrawableAreRefusedAtLoad) {
  constexpr int kSlower = lanyx_test::kSanitizedSlower;
  // A chain of `use`s as long as the file allows, each of the one before.
  // Drawn in place, each draws all before it; kept in `defs` and drawn by
  // its last one, the chain draws each once.
  auto links = [](int n) {
    std::string s = "<rect id='c0' width='1' height='1'/>";
    for (int i = 1; i <= n; ++i) s += "<use id='c" + std::to_string(i) + "' href='#c" + std::to_string(i - 1) + "'/>";
    return s;
  };
  std::string chain = "<svg xmlns='http://www.w3.org/2000/svg'>" + links(100000) + "</svg>";
  auto kept = [&](int n) {
    return "<svg xmlns='http://www.w3.org/2000/svg'><defs>" + links(n) + "</defs><use href='#c" + std::to_string(n) +
           "'/></svg>";
  };
  // Cycles draw nothing and count nothing, nor do references elsewhere.
  std::string cycle =
      "<svg xmlns='http://www.w3.org/2000/svg'><g id='a'><use href='#b'/></g><g id='b'><use href='#a'/>"
      "<use href='other.svg#a'/><use href='#missing'/></g></svg>";
  // A pattern painting a group is drawn for each shape in it, and one a
  // style sheet gives every rectangle for each rectangle.
  std::string group_paint = kSvgOpen + "<defs><pattern id='q' width='1' height='1'>" + fanned_body(3, 30) +
                            "</pattern></defs><g fill='url(#q)'>";
  for (int i = 0; i < 100; ++i) group_paint += "<rect width='1' height='1'/>";
  group_paint += "</g></svg>";
  std::string sheet_paint = kSvgOpen + "<style>rect { fill: url(#q) }</style><defs><pattern id='q' width='1' "
                                       "height='1'>" + fanned_body(3, 30) + "</pattern></defs>";
  for (int i = 0; i < 100; ++i) sheet_paint += "<rect width='1' height='1'/>";
  sheet_paint += "</svg>";
  std::string masked = kSvgOpen + "<defs><mask id='m'>" + fanned_body(9, 10) +
                       "</mask></defs><rect width='4' height='4' mask='url(#m)'/></svg>";
  struct Case {
    std::string svg;
    const std::string* error;  // null: loads and draws
  } cases[] = {
      {fanned_svg(9, 10), &kTooMany},  // about 1 KB, a billion rectangles
      {fanned_svg(9, 10, true), &kTooMany},
      {fanned_svg(60, 2), &kTooMany},  // past 64 bits
      {fanned_svg(7, 8), &kTooMany},
      {fanned_svg(4, 10), nullptr},
      {fanned_svg(2, 300), nullptr},
      {chain, &kTooMany},
      {kept(300), nullptr},
      {kept(1023), &kTooDeep},
      {kept(100000), &kTooDeep},
      {cycle, nullptr},
      // Patterns of patterns, seven deep, 4 KB: ten million rectangles.
      {patterned_svg(7, 10), &kTooMany},
      {patterned_svg(7, 10, "stroke"), &kTooMany},
      {patterned_svg(7, 10, "style"), &kTooMany},
      {patterned_svg(2, 10), nullptr},
      {group_paint, &kTooMany},
      {sheet_paint, &kTooMany},
      {masked, &kTooMany},
      // Twenty images, each a document drawing a billion rectangles, and
      // the budget spent across images that each stay below it.
      {images_of(fanned_svg(9, 10), 20), &kTooMany},
      {images_of(fanned_svg(5, 10), 20), &kTooMany},
      {images_of(images_of(fanned_svg(5, 10), 20), 1), &kTooMany},
      {images_of(fanned_svg(2, 10), 3), nullptr},
      {images_of(fanned_svg(2, 10), 3, false), nullptr},
  };
  for (const Case& c : cases) {
    SvgFixture f;
    auto start = std::chrono::steady_clock::now();
    auto r = f.load(c.svg);
    if (c.error) {
      ASSERT_FALSE(r.ok()) << c.svg.substr(0, 300);
      EXPECT_EQ(r.error().message, *c.error);
    } else {
      ASSERT_TRUE(r.ok()) << r.error().message << c.svg.substr(0, 300);
      auto px = r->render(40, 40);
      ASSERT_TRUE(px.ok()) << px.error();
    }
    // Generous: drawing the refused ones took tens of seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10) * kSlower) << c.svg.substr(0, 300);
  }
  // The whole class: every fan-out is refused exactly when what it draws
  // beyond the file passes the bound.
  for (int levels : {1, 2, 3, 4, 6, 8, 12}) {
    for (int fan : {2, 3, 10, 31, 100}) {
      SvgFixture f;
      auto r = f.load(fanned_svg(levels, fan));
      bool refused = fanned_expansion(levels, fan) > 1000000;
      EXPECT_EQ(!r.ok(), refused) << levels << " levels of " << fan;
      if (!r.ok()) {
        EXPECT_EQ(r.error().message, kTooMany);
      }
    }
  }
}

// What a file spells out counts for nothing against the bound, however
// much it is: a dense plot of rectangles and a chart that draws a symbol
// for every point load and draw.
TEST(SvgImages, LargeOrdinaryDrawingsLoadAndDraw) {
  constexpr int kSlower = lanyx_test::kSanitizedSlower;
  const int points = 250000 / kSlower;
  std::string plot = kSvgOpen;
  for (int i = 0; i < points; ++i)
    plot += "<rect x='" + std::to_string(i % 40) + "' y='" + std::to_string(i / 40 % 40) + "' width='1' height='1'/>";
  plot += "</svg>";
  std::string chart = kSvgOpen + "<defs><symbol id='pt'><circle cx='1' cy='1' r='1'/></symbol></defs>";
  for (int i = 0; i < 70000 / kSlower; ++i)
    chart += "<use href='#pt' x='" + std::to_string(i % 40) + "' y='" + std::to_string(i / 40 % 40) + "'/>";
  chart += "</svg>";
  for (const std::string* svg : {&plot, &chart}) {
    SvgFixture f;
    auto start = std::chrono::steady_clock::now();
    auto r = f.load(*svg);
    ASSERT_TRUE(r.ok()) << r.error().message;
    auto px = r->render(40, 40);
    ASSERT_TRUE(px.ok()) << px.error();
    EXPECT_GT(dark_pixels(**px), 1000u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << svg->substr(0, 300);
  }
}

// One long path draws in time with its length: a plot of noisy samples, a
// random walk, and random segments filled and stroked, whose crossings made
// the renderer's bounding box cost the square of their number.
TEST(SvgImages, LongPathsDrawInTimeWithTheirLength) {
  constexpr int kSlower = lanyx_test::kSanitizedSlower;
  struct Kind {
    const char* name;
    int segments;
    const char* paint;
    std::function<std::pair<int, int>(int)> point;
  };
  std::mt19937 rng(5);
  auto coordinate = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int x = 0, y = 0;
  const Kind kinds[] = {
      {"plot", 30000, "fill='none' stroke='black'",
       [&](int i) { return std::pair{i / 30, 500 + int(300 * std::sin(i / 3000.0)) + coordinate(-40, 40)}; }},
      {"walk", 30000, "fill='none' stroke='black'",
       [&](int) { return std::pair{x += coordinate(-3, 3), y += coordinate(-3, 3)}; }},
      {"random", 2000, "fill='blue' stroke='black'", [&](int) { return std::pair{coordinate(0, 999), coordinate(0, 999)}; }},
  };
  for (const Kind& kind : kinds) {
    double seconds[2] = {};
    for (int times : {1, 10}) {
      int n = kind.segments * times / kSlower;
      x = 500, y = 500;
      std::string d = "M500 500";
      for (int i = 0; i < n; ++i) {
        auto [px, py] = kind.point(i);
        d += " L" + std::to_string(px) + " " + std::to_string(py);
      }
      SvgFixture f;
      // Processor time, not the wall's: a busy machine stretches one run of
      // the pair and not the other.
      std::clock_t start = std::clock();
      auto r = f.load("<svg xmlns='http://www.w3.org/2000/svg' width='250' height='250' viewBox='0 0 1000 1000'>"
                      "<path " + std::string(kind.paint) + " d='" + d + "'/></svg>");
      ASSERT_TRUE(r.ok()) << r.error().message;
      auto pdf = r->render_pdf(4);
      ASSERT_TRUE(pdf.ok()) << pdf.error();
      seconds[times > 1] = double(std::clock() - start) / CLOCKS_PER_SEC;
      // Every segment is written out.
      EXPECT_GT(pdf->size(), size_t(n)) << kind.name << " " << n;
    }
    // Generous bounds: the cost that grew with the square took minutes.
    EXPECT_LT(seconds[1], 20.0 * kSlower) << kind.name;
    EXPECT_LT(seconds[1], 25 * seconds[0] + 0.5 * kSlower) << kind.name << " " << seconds[0] << " s at 1x";
  }
}

TEST(SvgImages, ParsesAreReusedWhileTheWorldAnswersAlike) {
  std::string svg = "<svg xmlns='http://www.w3.org/2000/svg'><image href='red.png'/></svg>";
  SvgFixture a;
  auto first = a.load(svg), again = a.load(svg);
  ASSERT_TRUE(first && again);
  EXPECT_EQ(&first->inner(), &again->inner());
  // Another world whose linked file differs gets a parse of its own.
  TestWorld world;
  world.add_file("/pics/red.png", red_png() + "changed");
  Engine engine = world.engine();
  auto other = SvgImage::with_fonts_images(svg_bytes(svg), engine.world, {}, TestWorld::id("/pics/doc.svg"));
  ASSERT_TRUE(other);
  EXPECT_NE(&other->inner(), &first->inner());
  EXPECT_NE(other->inner().prepared, first->inner().prepared);
}

}  // namespace
}  // namespace lanyx_library::visualize
