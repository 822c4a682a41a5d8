// Pages of PDF files and SVG images in exported PDFs: embedded as form
// XObjects that keep their vectors and text, checked by qpdf, by the text
// poppler extracts and by probing pages poppler renders.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "fake_layout.hpp"
#include "lanyx_library/visualize/image.hpp"
#include "lanyx_testing/pdf_fixture.hpp"
#include "lanyx_testing/test_world.hpp"
#include "pdf_tools.hpp"

namespace lanyx_pdf {
namespace {

using namespace testing;
namespace fnd = lanyx_library::foundations;
using lanyx_testing::PdfPageSpec;
using Rgb = std::array<int, 3>;
namespace w = lanyx_pdf_writer;

fnd::Bytes bytes_of(const std::string& s) { return fnd::Bytes::from(std::vector<uint8_t>(s.begin(), s.end())); }

// Each call makes a PdfDocument of its own from the bytes, so two images of one file don't come
// from one document object. The test that counts shared fonts relies on this: the sharing has to
// come about in the export.
visualize::Image pdf_page(const std::string& pdf, size_t index) {
  auto doc = visualize::PdfDocument::make(bytes_of(pdf));
  EXPECT_TRUE(doc);
  auto page = visualize::PdfImage::make(*doc, index);
  EXPECT_TRUE(page);
  return visualize::Image::new_impl(*page, std::nullopt, {});
}

void place_image(layout::Frame& f, double x, double y, const visualize::Image& image, double w, double h) {
  f.push({Abs::pt(x), Abs::pt(y)},
         layout::ImageItem{image, layout::Size(Abs::pt(w), Abs::pt(h)), lanyx_syntax::Span::detached()});
}

// The options come by value, so switching tagging off here leaves the caller's copy as it was. It
// also overrides whatever the caller had set for tagging.
lanyx_base::Result<std::vector<uint8_t>, std::vector<lanyx_library::diag::SourceDiagnostic>> export_doc(
    const ExportDocument& doc, PdfOptions o = {}) {
  o.tagged = false;
  return pdf(doc, o);
}

// Exports and runs qpdf over the result. A failed export is reported and gives an empty vector,
// and the test goes on, so a caller that can't work without bytes has to check for that. A
// complaint from qpdf fails the test too, but still hands back the bytes.
std::vector<uint8_t> exported(const ExportDocument& doc) {
  auto r = export_doc(doc);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().front().message);
  if (!r.ok()) return {};
  auto bytes = std::move(r).value();
  auto check = pdf_tools::qpdf_check(bytes);
  EXPECT_EQ(check.status, 0) << check.out;
  return bytes;
}

// The first page rendered at 72 dpi: a pixel reader in points.
struct Rendered {
  std::vector<uint8_t> ppm;
  int width = 0;
  // Pixels follow a header of 15 bytes ("P6\n" 3, "300 420\n" 8, "255\n" 4), row by row from the
  // top, three bytes each. With a width of 300, (100, 40) starts at 15 + (40 * 300 + 100) * 3 =
  // 36315. A read past the buffer throws, but an x of 300 or more lands in a later row.
  Rgb at(int x, int y) const {
    size_t i = 15 + (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {ppm.at(i), ppm.at(i + 1), ppm.at(i + 2)};
  }
};

// The temporary file is made for its unique name. pdftoppm appends ".ppm" to that name and, with
// -singlefile, adds no page number, so two files have to be removed afterwards. At 72 dpi one
// pixel is one point, which lets the tests probe with the coordinates they placed images at.
Rendered render(const std::vector<uint8_t>& bytes) {
  std::string out = pdf_tools::write_temp({}, "");
  auto run = pdf_tools::run_on(bytes, "pdftoppm -r 72 -singlefile", " '" + out + "'");
  EXPECT_EQ(run.status, 0) << run.out;
  Rendered r;
  r.ppm = pdf_tools::read_file(out + ".ppm");
  std::remove((out + ".ppm").c_str());
  std::remove(out.c_str());
  // "P6\n300 420\n255\n" for the test pages.
  r.width = std::stoi(std::string(r.ppm.begin() + 3, r.ppm.begin() + 6));
  return r;
}

// Each channel may be off by 40 at most, the limit included, which leaves room for the renderer's
// colour handling: {215, 40, 0} still counts as red, {214, 0, 0} does not.
bool near(Rgb c, Rgb want) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(c[i] - want[i]) > 40) return false;
  return true;
}

const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kWhite{255, 255, 255};

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
size_t count_of(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

TEST(ExportPdfPages, PagesKeepTheirTextAndShareObjects) {
  PdfPageSpec one;
  one.text = "Embedded page one";
  // A fill is a rectangle as left, bottom, right, top in PDF coordinates, with y growing upwards,
  // followed by its colour in parts of one.
  one.fills = {{{0, 0, 200, 100}, {1, 0, 0}}};
  PdfPageSpec two;
  two.text = "Second source page";
  std::string pdf = lanyx_testing::make_pdf({one, two});
  auto first = pdf_page(pdf, 0), second = pdf_page(pdf, 1);

  ExportDocument doc;
  auto f = a6();
  place_image(f, 10, 10, first, 200, 100);
  place_image(f, 10, 150, second, 200, 100);
  auto g = a6();
  // The same source page at half the size: the scale must sit where the form is drawn and not in
  // the form, or the export would need a second one.
  place_image(g, 10, 10, first, 100, 50);
  // Zero height: neither converted nor drawn.
  place_image(g, 10, 100, second, 100, 0);
  doc.pages.push_back(make_page(f));
  doc.pages.push_back(make_page(g));
  auto bytes = exported(doc);

  std::string text = pdf_tools::pdftotext(bytes);
  EXPECT_EQ(count_of(text, "Embedded page one"), 2u) << text;
  EXPECT_EQ(count_of(text, "Second source page"), 1u) << text;
  // One form per source page, however often drawn; the pages of one file
  // share the font object they both use.
  std::string qdf = pdf_tools::qdf(bytes);
  EXPECT_EQ(count_of(qdf, "/Subtype /Form"), 2u);
  EXPECT_EQ(count_of(qdf, "/BaseFont /Helvetica"), 1u);
  // Nothing of the source's page tree comes along.
  EXPECT_EQ(count_of(qdf, "/Type /Page\n"), 2u);

  Rendered r = render(bytes);
  // The first image covers y from 10 to 110 and its page is filled with red. The second covers 150
  // to 250 and has text but no fill, so the paper shows through.
  EXPECT_TRUE(near(r.at(100, 40), kRed));
  EXPECT_TRUE(near(r.at(100, 215), kWhite));
}

TEST(ExportPdfPages, RotationAndCropBoxDecideWhatShows) {
  // Left half red, right half blue: turned a quarter clockwise, the left
  // half shows at the top.
  PdfPageSpec turned;
  turned.rotate = 90;
  turned.fills = {{{0, 0, 100, 100}, {1, 0, 0}}, {{100, 0, 200, 100}, {0, 0, 1}}};
  // Only the green lower-left quarter lies in the crop box.
  PdfPageSpec cropped;
  cropped.media = {0, 0, 200, 200};
  cropped.crop = std::array<double, 4>{0, 0, 100, 100};
  cropped.fills = {{{0, 0, 100, 100}, {0, 1, 0}}, {{100, 100, 200, 200}, {1, 0, 0}}};
  std::string pdf = lanyx_testing::make_pdf({turned, cropped});
  auto rotated = pdf_page(pdf, 0), crop = pdf_page(pdf, 1);
  // The unturned page is 200 by 100, so the quarter turn swaps its sides. The cropped page below
  // reports the 100 of its crop box and not the 200 of its media box.
  EXPECT_EQ(rotated.width(), 100.0);
  EXPECT_EQ(rotated.height(), 200.0);
  EXPECT_EQ(crop.width(), 100.0);

  ExportDocument doc;
  auto f = a6();
  place_image(f, 0, 0, rotated, 100, 200);
  // The crop box is placed at its own size, over x from 150 to 250 and y from 0 to 100. Were the
  // media box used for scaling, green would shrink to the lower-left quarter and the probes near
  // the other corners would miss it.
  place_image(f, 150, 0, crop, 100, 100);
  doc.pages.push_back(make_page(f));
  Rendered r = render(exported(doc));
  // The turned image is 200 high, so its halves meet at y = 100 and the two probes lie in the
  // middle of each half.
  EXPECT_TRUE(near(r.at(50, 50), kRed));
  EXPECT_TRUE(near(r.at(50, 150), kBlue));
  for (auto [x, y] : {std::pair{160, 10}, {240, 10}, {200, 50}, {160, 90}, {240, 90}})
    EXPECT_TRUE(near(r.at(x, y), kGreen)) << x << "," << y;
  // Past the crop box: the page around it stays white.
  EXPECT_TRUE(near(r.at(200, 150), kWhite));
}

// Covers two reasons for refusing an embedded PDF: a file newer than the export target, and an
// archival standard. Messages and hints are compared word for word, so a change of wording has to
// be made here too.
TEST(ExportPdfPages, WriterRefusals) {
  auto one_page_doc = [](const visualize::Image& image) {
    ExportDocument doc;
    auto f = a6();
    place_image(f, 10, 10, image, 100, 50);
    doc.pages.push_back(make_page(f));
    return doc;
  };
  lanyx_testing::PdfSpec later;
  later.version = "2.0";
  auto r = export_doc(one_page_doc(pdf_page(lanyx_testing::make_pdf(later), 0)));
  // An assertion that ends the test, because the next lines read the error, which a successful
  // result doesn't have.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().front().message, "the version of the PDF is too high");
  EXPECT_EQ(r.error().front().hint_texts(),
            (std::vector<std::string>{"the current export target is PDF 1.7, while the PDF has version PDF 2.0",
                                      "raise the export target to PDF 2.0 or higher",
                                      "or preprocess the PDF to convert it to a lower version"}));
  // The same file passes once the target is raised to its version, so the refusal depends on the
  // two versions compared and not on 2.0 as such.
  PdfOptions v2;
  v2.standards.version = w::PdfVersion::Pdf20;
  EXPECT_TRUE(export_doc(one_page_doc(pdf_page(lanyx_testing::make_pdf(later), 0)), v2).ok());

  PdfOptions archival;
  // Here the file has the default version, and the message differs from the one above: the
  // standard itself rules out the embedding.
  archival.standards.pdf_a = w::PdfA::A2b;
  auto refused = export_doc(one_page_doc(pdf_page(lanyx_testing::make_pdf({PdfPageSpec{}}), 0)), archival);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().front().message, "embedding PDFs is currently not supported in this export mode");
  EXPECT_EQ(refused.error().front().hint_texts(),
            std::vector<std::string>{"try converting the PDF to an SVG before embedding it"});
}

TEST(ExportSvgImages, DrawnAsVectorsWithRealText) {
  lanyx_testing::TestWorld world;
  world.add_font_path(kSans);
  lanyx_library::Engine engine = world.engine();
  // A green square on the left half, a word in a World font on the right.
  std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
      "<rect width='10' height='10' fill='#00ff00'/>"
      "<text x='11' y='8' font-size='3' font-family='DejaVu Sans'>Vectors</text></svg>";
  // The world is handed over so that the text's font family can be looked up among the fonts added
  // to it.
  auto parsed = visualize::SvgImage::with_fonts_images(bytes_of(svg), engine.world, {}, std::nullopt);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  auto image = visualize::Image::new_impl(*parsed, std::nullopt, {});
  ExportDocument doc;
  auto f = a6();
  // Stretched to the item on each axis: twice as tall as the SVG's ratio.
  place_image(f, 0, 0, image, 200, 200);
  doc.pages.push_back(make_page(f));
  auto bytes = exported(doc);

  EXPECT_NE(pdf_tools::pdftotext(bytes).find("Vectors"), std::string::npos);
  // The font's name in the file shows that the word was written as text in that font, not as
  // outlines.
  EXPECT_NE(pdf_tools::pdffonts(bytes).find("DejaVuSans"), std::string::npos);
  auto images = pdf_tools::run_on(bytes, "pdfimages -list");
  EXPECT_EQ(count_of(images.out, "\n"), 2u) << images.out;  // the header only: no pixels
  Rendered r = render(bytes);
  // The SVG's 20 by 10 units become 200 by 200 points, so x grows tenfold and y twentyfold. The
  // square fills x from 0 to 100 over the full height, and both probes hit it. Had the ratio been
  // kept, the drawing would be 100 high and at least one probe would miss.
  EXPECT_TRUE(near(r.at(50, 20), kGreen));
  EXPECT_TRUE(near(r.at(50, 180), kGreen));
  // Lies in the gap between the square, which ends at x = 100, and the word, which starts at 11 *
  // 10 = 110.
  EXPECT_TRUE(near(r.at(105, 190), kWhite));
}

// A hyperlink in an SVG draws what it holds, over the whole drawing or a
// part of it, around shapes or inside text, styled as a link.
TEST(ExportSvgImages, LinksDrawWhatTheyHold) {
  lanyx_testing::TestWorld world;
  world.add_font_path(kSans);
  lanyx_library::Engine engine = world.engine();
  const std::string green = "<rect width='60' height='20' fill='#00ff00'/>";
  // Each body paints the whole 60 by 20 canvas green if the link's content is drawn and styled.
  // Where the green depends on the link, losing it leaves a probed corner in another colour. In
  // the body with linked text the rectangle stands outside the link, so the text check at the end
  // of the loop covers that one.
  const std::string cases[] = {
      "<a href='https://example.org'>" + green + "</a>",
      "<a xlink:href='https://example.org'>" + green + "</a>",
      "<a href='#x'><rect id='x' width='60' height='20' fill='#00ff00'/></a>",
      "<a href='https://example.org'><rect width='30' height='20' fill='#00ff00'/></a>"
      "<rect x='30' width='30' height='20' fill='#00ff00'/>",
      "<style>a:link rect { fill: #00ff00 }</style><a href='https://example.org'>"
      "<rect width='60' height='20' fill='red'/></a>",
      green + "<text x='2' y='15' font-size='8' font-family='DejaVu Sans'><a href='https://example.org'>"
              "<tspan>Linked</tspan></a> <a xlink:href='#x'>words</a></text>",
      "<defs><symbol id='s'><a href='https://example.org'>" + green + "</a></symbol></defs><use href='#s'/>",
      "<defs><g id='s'><a href='https://example.org'>" + green + "</a></g></defs><use xlink:href='#s'/>",
      "<defs><mask id='m'><a href='https://example.org'><rect width='60' height='20' fill='white'/></a></mask>"
      "</defs><rect width='60' height='20' fill='#00ff00' mask='url(#m)'/>",
      "<defs><pattern id='p' width='60' height='20' patternUnits='userSpaceOnUse'><a href='https://example.org'>" +
          green + "</a></pattern></defs><rect width='60' height='20' fill='url(#p)'/>",
      "<a href='https://example.org'><a href='https://example.com'>" + green + "</a></a>",
      "<a href='https://example.org' target='_blank'>" + green + "</a>",
      [&] {
        // Puts the link 250 groups deep, to check that nesting of this depth neither fails the
        // parse nor loses the link's content.
        std::string deep;
        for (int i = 0; i < 250; ++i) deep += "<g>";
        deep += "<a href='https://example.org'>" + green + "</a>";
        for (int i = 0; i < 250; ++i) deep += "</g>";
        return deep;
      }(),
      // A drawing that holds another drawing with a link.
      "<image width='60' height='20' href='data:image/svg+xml;base64,PHN2ZyB4bWxucz0naHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmcnIHdpZHRoPSc2MCcgaGVpZ2h0PScyMCc+PGEgaHJlZj0naHR0cHM6Ly9leGFtcGxlLm9yZyc+PHJlY3Qgd2lkdGg9JzYwJyBoZWlnaHQ9JzIwJyBmaWxsPScjMDBmZjAwJy8+PC9hPjwvc3ZnPg=='/>",
  };
  for (const std::string& body : cases) {
    // Both namespaces are declared for all bodies, since an xlink: prefix without a declaration is
    // an error in XML.
    std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='60' "
        "height='20'>" +
        body + "</svg>";
    auto parsed = visualize::SvgImage::with_fonts_images(bytes_of(svg), engine.world, {}, std::nullopt);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    ExportDocument doc;
    auto f = a6();
    // Drawn at twice its size, the canvas covers 120 by 40 points. The probes (1, 1) and (118, 38)
    // are then opposite corners, and (100, 100) lies below the drawing.
    place_image(f, 0, 0, visualize::Image::new_impl(*parsed, std::nullopt, {}), 120, 40);
    doc.pages.push_back(make_page(f));
    auto bytes = exported(doc);
    // A failed export comes back empty, and there would be nothing to render. The body is printed
    // with each check because the loop's cases share these lines.
    ASSERT_FALSE(bytes.empty()) << body;
    Rendered r = render(bytes);
    EXPECT_TRUE(near(r.at(1, 1), kGreen)) << body;
    EXPECT_TRUE(near(r.at(118, 38), kGreen)) << body;
    EXPECT_TRUE(near(r.at(100, 100), kWhite)) << body;
    // The phrase spans two links, so finding it whole also shows that the space between them was
    // kept.
    if (body.find("Linked") != std::string::npos) {
      EXPECT_NE(pdf_tools::pdftotext(bytes).find("Linked words"), std::string::npos) << pdf_tools::pdftotext(bytes);
    }
  }
}

}  // namespace
}  // namespace lanyx_pdf
