// PDF-page images: loading files, the displayed size of their pages, and the
// errors and warnings of decoding them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/visualize/image.hpp"
#include "lanyx_library/visualize/image_elem.hpp"
#include "lanyx_testing/pdf_fixture.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_library::visualize {
namespace {

using lanyx_testing::make_pdf;
using lanyx_testing::PdfPageSpec;

// Checks PDF pages as images from in-memory PDFs: their size, identity, load errors, and what
// `decode` reports. Two routes lead in: `load` parses bytes into a `PdfDocument`, from which
// `PdfImage::make` takes a page, while `element` wraps bytes in an already loaded `ImageElem` for
// `decode`. Page numbers differ between the routes: `PdfImage::make` counts from zero, the
// element's `page` field from one. Tests that need a protected file pass their bytes through
// `encrypted` first, which writes temporary files and needs the `qpdf` tool installed.
Bytes bytes_of(const std::string& s) { return Bytes::from(std::vector<uint8_t>(s.begin(), s.end())); }

// For bytes that must parse: the result is dereferenced even when the expectation has failed.
// Tests of refused input call `PdfDocument::make` themselves.
PdfDocument load(const std::string& pdf) {
  auto doc = PdfDocument::make(bytes_of(pdf));
  EXPECT_TRUE(doc);
  return *doc;
}

// The file encrypted by the qpdf tool, with this user password.
std::string encrypted(const std::string& pdf, const std::string& user = "secret") {
  // `mkdtemp` overwrites the six X's in place, so this has to be a writable array, not a pointer
  // to a literal.
  char dir[] = "/tmp/lanyx-pdf-image-XXXXXX";
  EXPECT_TRUE(mkdtemp(dir));
  std::string in = std::string(dir) + "/in.pdf", out = std::string(dir) + "/out.pdf";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before `qpdf` reads it.
  std::ofstream(in, std::ios::binary) << pdf;
  // The quotes keep an empty user password as an argument of its own: `--encrypt '' owner 256`.
  std::string cmd = "qpdf --encrypt '" + user + "' owner 256 -- '" + in + "' '" + out + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream f(out, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Both files go before the directory, since `rmdir` removes only an empty one.
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
  return bytes;
}

TEST(PdfImages, DisplayedSizeFromBoxesAndRotation) {
  using Box = std::array<double, 4>;
  struct Case {
    const char* what;
    Box media;
    std::optional<Box> crop;
    int rotate;
    float w, h;
  };
  // A4 in points, 210 mm / 25.4 * 72 = 595.276 wide: the size expected when crop and media boxes
  // do not overlap.
  const float a4w = 595.27557f, a4h = 841.88977f;
  // The visible area is the overlap of the two boxes: media 10..110 by 10..60 inside a crop of
  // 0..500 stays 100 by 50. Quarter turns either way swap the sides, for the A4 fallback too. The
  // 0.5 wide page is expected to come out 1 wide.
  const Case cases[] = {
      {"plain", {0, 0, 200, 100}, std::nullopt, 0, 200, 100},
      {"quarter turn", {0, 0, 200, 100}, std::nullopt, 90, 100, 200},
      {"half turn", {0, 0, 200, 100}, std::nullopt, 180, 200, 100},
      {"three quarters", {0, 0, 200, 100}, std::nullopt, 270, 100, 200},
      {"counter-clockwise", {0, 0, 200, 100}, std::nullopt, -90, 100, 200},
      {"crop inside media", {0, 0, 300, 300}, Box{50, 50, 150, 100}, 0, 100, 50},
      {"crop larger than media", {10, 10, 110, 60}, Box{0, 0, 500, 500}, 0, 100, 50},
      {"crop outside media", {0, 0, 100, 100}, Box{200, 200, 300, 300}, 0, a4w, a4h},
      {"empty box turned", {0, 0, 100, 100}, Box{200, 200, 300, 300}, 90, a4h, a4w},
      {"thin page", {0, 0, 0.5, 100}, std::nullopt, 0, 1, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PdfPageSpec page;
    page.media = c.media;
    page.crop = c.crop;
    page.rotate = c.rotate;
    auto image = PdfImage::make(load(make_pdf({page})), 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), c.w);
    EXPECT_EQ(image->height(), c.h);
  }
}

// A page image is its document plus an index, so these checks cover both halves: which document a
// page belongs to and which page it is.
TEST(PdfImages, PagesOfOneParsedDocument) {
  std::string pdf = make_pdf({PdfPageSpec{}, PdfPageSpec{}, PdfPageSpec{}});
  PdfDocument doc = load(pdf);
  EXPECT_EQ(doc.page_count(), 3u);
  EXPECT_FALSE(doc.has_optional_content());
  // The same bytes, given again, are not parsed again.
  EXPECT_TRUE(load(pdf).same(doc));
  for (size_t i = 0; i < 3; ++i) {
    auto page = PdfImage::make(doc, i);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->page_index(), i);
    EXPECT_TRUE(page->document().same(doc));
  }
  // With three pages the last index is 2, so 3 is the first one refused.
  EXPECT_FALSE(PdfImage::make(doc, 3));
  auto first = PdfImage::make(doc, 0), second = PdfImage::make(doc, 1);
  // Both images share one document, so only the page index can tell them apart, in the hash as
  // well as in the comparison.
  EXPECT_NE(lanyx_utils::hash::hash128(*first), lanyx_utils::hash::hash128(*second));
  EXPECT_FALSE(*first == *second);

  Image image = Image::new_impl(*first, std::nullopt, {});
  EXPECT_EQ(image.debug(), "Image { format: Vector(Pdf), width: 200, height: 100, alt: None, scaling: Auto }");
  // One unit of the page size is a point, 1/72 inch, hence 72 dots per inch.
  EXPECT_EQ(image.dpi(), std::optional<double>(72.0));
}

TEST(PdfImages, LoadFailures) {
  using lanyx_pdf_reader::LoadError;
  // Returns the load error. If the bytes parse after all, the failure is recorded and `Invalid`
  // stands in, because a successful result holds no error to read.
  auto error_of = [](const std::string& bytes) {
    auto doc = PdfDocument::make(bytes_of(bytes));
    EXPECT_FALSE(doc);
    return doc ? LoadError::Invalid : doc.error();
  };
  EXPECT_EQ(error_of(encrypted(make_pdf({PdfPageSpec{}}))), LoadError::Encrypted);
  // A valid header alone is not enough to make a document.
  EXPECT_EQ(error_of("%PDF-1.7\nnot a document at all"), LoadError::Invalid);
  EXPECT_EQ(error_of(""), LoadError::Invalid);
  // Encrypted with an empty user password: it opens without one.
  EXPECT_TRUE(PdfDocument::make(bytes_of(encrypted(make_pdf({PdfPageSpec{}}), ""))));
}

// ---- decoding elements ----

// An element over a PDF that the script named by `path` (relative to the
// project root), placing page `page`.
foundations::Packed<ImageElem> element(const std::string& pdf, uint64_t page,
                                       std::optional<std::string> path = "docs/a.pdf") {
  // One span serves both the loaded data and the finished content.
  lanyx_syntax::Span span = lanyx_syntax::Span::from_range(lanyx_testing::TestWorld::id("/doc.lnx"), 0, 1);
  ImageElem e;
  loading::DataSource source{bytes_of(pdf)};
  std::optional<lanyx_syntax::FileId> file;
  // With a path the source is that string and a file id exists for messages; without one the
  // source is the bytes and the id stays empty. The loaded data is `pdf` in both cases, so the
  // path need not exist.
  if (path) {
    source = loading::DataSource{foundations::PathOrStr{foundations::Str(*path)}};
    file = lanyx_testing::TestWorld::id("/" + *path);
  }
  e.source = LoadedSource{source, loading::Loaded{file, span, bytes_of(pdf)}};
  e.page.set(foundations::NonZero<uint64_t>{page});
  // The cast back to `ImageElem` can be dereferenced because the content was made from one just
  // before.
  return *foundations::Packed<ImageElem>::from(foundations::Content::make(std::move(e)).spanned(span));
}

TEST(PdfImages, DecodeErrorsNameTheFileAndPage) {
  struct Case {
    std::string pdf;
    uint64_t page;
    std::optional<std::string> path;
    std::string message;
    std::vector<std::string> hints;
  };
  std::string three = make_pdf({PdfPageSpec{}, PdfPageSpec{}, PdfPageSpec{}});
  // The page is one-based, so 4 is the first missing page of three. The hint changes between "3
  // pages" and "1 page", and the last row, having no path, must lose the "in docs/a.pdf" part of
  // its message.
  const Case cases[] = {
      {three,
       4,
       "docs/a.pdf",
       "failed to load PDF (page 4 does not exist in docs/a.pdf)",
       {"the document only has 3 pages"}},
      {make_pdf({PdfPageSpec{}}),
       2,
       "docs/a.pdf",
       "failed to load PDF (page 2 does not exist in docs/a.pdf)",
       {"the document only has 1 page"}},
      {encrypted(three),
       1,
       "docs/a.pdf",
       "failed to load PDF (the PDF is encrypted or password-protected in docs/a.pdf)",
       {"such PDFs are currently not supported", "preprocess the PDF to remove the encryption"}},
      {"%PDF-1.4 broken",
       1,
       std::nullopt,
       "failed to load PDF (the PDF could not be loaded)",
       {"perhaps the PDF file is malformed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Engine engine;
    auto r = decode(element(c.pdf, c.page, c.path), engine, foundations::StyleChain());
    ASSERT_FALSE(r);
    ASSERT_EQ(r.error().size(), 1u);
    EXPECT_EQ(r.error()[0].message, c.message);
    EXPECT_EQ(r.error()[0].hint_texts(), c.hints);
  }
}

TEST(PdfImages, DecodeWarnsAboutOptionalContent) {
  lanyx_testing::PdfSpec spec;
  spec.optional_content = true;
  // Warnings gather in the engine while `decode` still succeeds, so the result and the warnings
  // are checked apart. The second half uses a fresh engine so that this warning is not counted
  // there.
  Engine engine;
  auto r = decode(element(make_pdf(spec), 1), engine, foundations::StyleChain());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->format(), ImageFormat::vector(VectorFormat::Pdf));
  ASSERT_EQ(engine.warnings().size(), 1u);
  EXPECT_EQ(engine.warnings()[0].message, "PDF contains optional content groups");
  EXPECT_EQ(engine.warnings()[0].hint_texts(),
            (std::vector<std::string>{"the image might display incorrectly in PDF export",
                                      "preprocess the PDF to flatten or remove optional content groups"}));
  // Without optional content there is no warning.
  Engine quiet;
  ASSERT_TRUE(decode(element(make_pdf({PdfPageSpec{}}), 1), quiet, foundations::StyleChain()));
  EXPECT_TRUE(quiet.warnings().empty());
}

}  // namespace
}  // namespace lanyx_library::visualize
