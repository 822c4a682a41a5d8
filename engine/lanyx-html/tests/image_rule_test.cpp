// The image rule: an `img` whose source is the image as a data URL, with
// its description, natural size and CSS sizing, and the failure of a PDF
// page the renderer cannot draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <regex>
#include <span>
#include <string>

#include "lanyx/compile.hpp"
#include "lanyx_html/rules.hpp"
#include "lanyx_html_testing/html_tree.hpp"
#include "lanyx_library/foundations/recipe.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/foundations/target.hpp"
#include "lanyx_library/visualize/image_elem.hpp"
#include "lanyx_svg/base64.hpp"
#include "lanyx_svg/pdf_svg.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_html {
namespace {

using namespace lanyx_library::foundations;
namespace vis = lanyx_library::visualize;
using testing::html_tree;

// A one-page PDF with a filled square, its page `width` by `height` points.
std::string square_pdf(int width, int height) {
  std::string content = "0 0 10 10 re f";
  std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
          "] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  std::string out = "%PDF-1.4\n";
  std::string xref = "xref\n0 5\n0000000000 65535 f \n";
  for (size_t i = 0; i < 4; ++i) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", out.size());
    xref += line;
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t start = out.size();
  return out + xref + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
}

// The text as a string literal of the markup (quotes and line breaks
// escaped).
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out + "\"";
}

// The tree with every Base64 payload shortened to <data>.
std::string without_payloads(const std::string& tree) {
  static const std::regex payload("base64,[A-Za-z0-9+/=]+");
  return std::regex_replace(tree, payload, "base64,<data>");
}

const char kBox[] = "<svg xmlns='http://www.w3.org/2000/svg' width='4.5' height='3'/>";

// A PNG of two pixels, red then blue, as a file holds it.
const uint8_t kTwoPixelPng[] = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 2,
                                0, 0, 0, 1, 8, 2, 0, 0, 0, 123, 64, 232, 221, 0, 0, 0, 13, 73, 68, 65,
                                84, 120, 218, 99, 248, 207, 0, 4, 255, 1, 7, 0, 1, 255, 61, 125, 140, 73, 0, 0,
                                0, 0, 73, 69, 78, 68, 174, 66, 96, 130};

// The bytes as the markup's `bytes((...))` argument.
std::string byte_array(std::span<const uint8_t> data) {
  std::string out = "bytes((";
  for (size_t i = 0; i < data.size(); ++i) out += (i ? ", " : "") + std::to_string(data[i]);
  return out + "))";
}

TEST(HtmlImageRule, ImagesOfEachKindAsImgElements) {
  struct Case {
    const char* name;
    std::string source;
    const char* tree;
  };
  const Case cases[] = {
      // Halves round away from zero; CSS comes through the style chain.
      {"SvgWithAltSizeAndScaling",
       std::string("#set image(scaling: \"pixelated\")\n#image(bytes(") + literal(kBox) +
           "), alt: \"A box\", width: 10pt)",
       R"(block
  img src="data:image/svg+xml;base64,<data>" alt="A box" width="5" height="3" {image-rendering: pixelated; width: 10pt}
)"},
      {"RawPixelsWithARelativeHeight",
       R"(#image(bytes((255, 0, 0, 0, 0, 255)), format: (encoding: "rgb8", width: 2, height: 1), height: 50%, scaling: "smooth"))",
       R"(block
  img src="data:image/png;base64,<data>" width="2" height="1" {height: 50%; image-rendering: smooth}
)"},
      // A fraction has no CSS form; auto writes nothing.
      {"FractionalHeightWritesNoCss", std::string("#image(bytes(") + literal(kBox) + "), height: 1fr)",
       R"(block
  img src="data:image/svg+xml;base64,<data>" width="5" height="3"
)"},
      {"PngFileWithItsDescription", "#image(" + byte_array(kTwoPixelPng) + ", alt: \"Two dots\")",
       R"(block
  img src="data:image/png;base64,<data>" alt="Two dots" width="2" height="1"
)"},
      {"PdfPageAsSvg", "#image(bytes(" + literal(square_pdf(200, 100)) + "))",
       R"(block
  img src="data:image/svg+xml;base64,<data>" width="200" height="100"
)"},
      // A natural width past the 64-bit range is held to it.
      {"HugeWidthHeldToTheIntegerRange",
       "#image(bytes(" + literal("<svg xmlns='http://www.w3.org/2000/svg' width='3e38' height='10'/>") + "))",
       R"(block
  img src="data:image/svg+xml;base64,<data>" width="9223372036854775807" height="10"
)"},
  };
  for (const Case& c : cases) EXPECT_EQ(without_payloads(html_tree(c.source)), c.tree) << c.name;

  // The file's own bytes are the payload: an SVG and a PNG pass unchanged.
  std::string tree = html_tree(std::string("#image(bytes(") + literal(kBox) + "))");
  std::string url = "data:image/svg+xml;base64," +
                    lanyx_svg::base64(std::span(reinterpret_cast<const uint8_t*>(kBox), sizeof kBox - 1));
  EXPECT_NE(tree.find("src=\"" + url + "\""), std::string::npos) << tree;
  tree = html_tree("#image(" + byte_array(kTwoPixelPng) + ")");
  url = "data:image/png;base64," + lanyx_svg::base64(kTwoPixelPng);
  EXPECT_NE(tree.find("src=\"" + url + "\""), std::string::npos) << tree;
}

TEST(HtmlImageRule, NaturalSizesAsWholeNumbers) {
  // Loaders keep sizes finite; one that is not is left out rather than
  // written as a number no browser reads.
  const std::pair<double, std::optional<std::string>> cases[] = {
      {2.4, "2"},
      {2.5, "3"},
      {-2.5, "-3"},
      {1e30, "9223372036854775807"},
      {-1e30, "-9223372036854775808"},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {-std::numeric_limits<double>::infinity(), std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const auto& [size, attr] : cases) EXPECT_EQ(rules::image_size_attr(size), attr) << size;
}

TEST(HtmlImageRule, APageTheRendererCannotDrawFailsAtTheImage) {
  std::string pdf = square_pdf(90, 90);
  Bytes data = Bytes::from(std::vector<uint8_t>(pdf.begin(), pdf.end()));
  lanyx_syntax::Span span = lanyx_syntax::Span::from_range(lanyx_testing::TestWorld::id("/doc.lnx"), 3, 9);
  vis::ImageElem e;
  e.source = vis::LoadedSource{lanyx_library::loading::DataSource{data},
                               lanyx_library::loading::Loaded{std::nullopt, span, data}};
  Content image = Content::make(std::move(e)).spanned(span);

  NativeRuleMap map = lanyx::ROUTINES().native_rules();
  auto rule = map.get(Target::Html, image);
  ASSERT_TRUE(rule);
  lanyx_testing::TestWorld world;
  lanyx_library::Engine engine = world.engine();
  lanyx_svg::PdfSvgLimits usual = lanyx_svg::web_pdf_limits();
  lanyx_svg::set_web_pdf_limits({usual.time, 10});
  auto shown = rule->fn(image, engine, StyleChain());
  lanyx_svg::set_web_pdf_limits(usual);
  ASSERT_FALSE(shown);
  ASSERT_EQ(shown.error().size(), 1u);
  const auto& error = shown.error()[0];
  EXPECT_EQ(error.message, "failed to convert PDF page to SVG");
  EXPECT_EQ(error.span.span, span);
  EXPECT_EQ(error.hint_texts(), std::vector<std::string>{"the renderer's SVG is larger than 10 bytes"});
}

}  // namespace
}  // namespace lanyx_html
