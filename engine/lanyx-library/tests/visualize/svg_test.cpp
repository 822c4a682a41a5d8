// SVG images: text set only in the World's fonts, linked images read only
// through the World, and the parse errors.
#include <gtest/gtest.h>
#include <zlib.h>

#include "lanyx_library/visualize/image.hpp"
#include "lanyx_testing/test_world.hpp"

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
  SvgFixture() : engine(make()) {}
  Engine make() {
    world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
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

TEST(SvgImages, TextUsesOnlyTheWorldsFonts) {
  SvgFixture f;
  auto named = f.load(text_svg("DejaVu Sans"));
  ASSERT_TRUE(named.ok()) << named.error().message;
  EXPECT_EQ(named->width(), 120.0);
  EXPECT_EQ(named->height(), 30.0);
  ASSERT_EQ(named->inner().fonts.size(), 1u);
  auto drawn = named->render(240, 60);
  ASSERT_TRUE(drawn.ok()) << drawn.error();
  EXPECT_GT(dark_pixels(**drawn), 100u);

  // Noto Serif is on the machine but not in the World: the text falls back
  // to the World's DejaVu Sans, pixel for pixel the same drawing.
  auto other = f.load(text_svg("Noto Serif"));
  ASSERT_TRUE(other.ok());
  auto fallback = other->render(240, 60);
  ASSERT_TRUE(fallback.ok());
  EXPECT_EQ((*fallback)->samples(), (*drawn)->samples());
  // The fonts are part of the identity: the same bytes with other fonts differ.
  auto without = f.load(text_svg("DejaVu Sans"), {});
  ASSERT_TRUE(without.ok());
  EXPECT_EQ(without->font_hash(), named->font_hash());
  auto none = f.load(text_svg("Noto Serif"), {});
  ASSERT_TRUE(none.ok());
  EXPECT_NE(none->font_hash(), named->font_hash());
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
  // Other elements may only point into the document itself.
  auto used = f.load("<svg xmlns='http://www.w3.org/2000/svg'><use href='/etc/x.svg#a'/></svg>");
  ASSERT_FALSE(used.ok());
  EXPECT_EQ(used.error().message,
            "failed to load linked file /etc/x.svg#a in SVG (only images can be linked)");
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
