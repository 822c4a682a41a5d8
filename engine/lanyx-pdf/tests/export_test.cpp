// Export of laid-out documents, checked by meaning: every file passes qpdf,
// poppler extracts the text, fonts are embedded subsets, pages, boxes,
// labels, links and metadata are what the document and options ask.

#include <gtest/gtest.h>

#include <cstdio>

#include "fake_layout.hpp"
#include "lanyx_library/model/destination.hpp"
#include "lanyx_pdf/metadata.hpp"
#include "lanyx_pdf/page.hpp"
#include "pdf_tools.hpp"

namespace lanyx_pdf {
namespace {

using namespace testing;
namespace w = lanyx_pdf_writer;

PdfOptions untagged() {
  PdfOptions o;
  // Default-constructed options ask for tagging, as the page range test shows by being refused.
  // Tests that are not about tags start from here.
  o.tagged = false;
  return o;
}

// The bytes of a successful export, checked by qpdf.
std::vector<uint8_t> export_ok(const ExportDocument& doc, const PdfOptions& o) {
  // Failures are recorded but do not stop the caller. A refused export returns an empty vector
  // before `value()` is touched; bytes that fail the qpdf check are still returned, so the
  // caller's own checks run on them.
  auto r = pdf(doc, o);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().front().message);
  if (!r.ok()) return {};
  auto bytes = std::move(r).value();
  auto check = pdf_tools::qpdf_check(bytes);
  EXPECT_EQ(check.status, 0) << check.out;
  return bytes;
}

// Readable output, so tests can read the objects as written.
PdfOptions pretty(PdfOptions o) {
  // Works on a copy, so the caller's options stay as they were and calls can be nested, as in
  // `pretty(untagged())`.
  o.pretty = true;
  return o;
}

// Built from iterators, so zero bytes in the PDF do not cut the string short and a search covers
// the whole file.
std::string raw(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Four runs in three fonts, with Hebrew set in the sans face. The text, metadata and pretty-output
// tests share it, and the first of them looks for these exact strings and fonts.
ExportDocument text_document() {
  auto sans = instance(kSans), serif = instance(kSerif), arabic = instance(kArabic);
  ExportDocument doc;
  auto f = a6();
  f.push({Abs::pt(20), Abs::pt(40)}, run(sans, "Hello from Lanyx"));
  f.push({Abs::pt(20), Abs::pt(60)}, run(serif, "Serif text, office"));
  f.push({Abs::pt(20), Abs::pt(80)}, run(sans, "עברית טובה", 12, "he"));
  f.push({Abs::pt(20), Abs::pt(100)}, run(arabic, "العربية جميلة", 12, "ar"));
  doc.pages.push_back(make_page(f));
  return doc;
}

TEST(Export, TextInSeveralFontsAndScripts) {
  auto bytes = export_ok(text_document(), untagged());
  std::string t = pdf_tools::pdftotext(bytes);
  // Only the first word of each right-to-left run is searched for, so the result does not depend
  // on how the gap between words is extracted.
  for (const char* want : {"Hello from Lanyx", "Serif text, office", "עברית", "العربية"})
    EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
  std::string fonts = pdf_tools::pdffonts(bytes);
  // The leading "+" ends the tag that marks an embedded subset. The trailing space ends the name
  // column, so "DejaVuSans " cannot be satisfied by a longer name such as "DejaVuSans-Bold".
  for (const char* want : {"+DejaVuSans ", "+DejaVuSerif ", "+Amiri-Regular "})
    EXPECT_NE(fonts.find(want), std::string::npos) << want << "\n" << fonts;
}

TEST(Export, ShapesStrokesAndGradientsRender) {
  ExportDocument doc;
  auto f = a6();
  visualize::Shape red;
  red.geometry.shape = layout::Size(Abs::pt(100), Abs::pt(50));
  red.fill = rgb(1, 0, 0);
  f.push({Abs::pt(10), Abs::pt(10)}, layout::ShapeItem{red, lanyx_syntax::Span::detached()});
  // Mirrored: a width of -50 pt covers x from -50 to 0 of its position.
  visualize::Shape blue;
  blue.geometry.shape = layout::Size(Abs::pt(-50), Abs::pt(50));
  blue.fill = rgb(0, 0, 1);
  f.push({Abs::pt(200), Abs::pt(100)}, layout::ShapeItem{blue, lanyx_syntax::Span::detached()});
  visualize::Shape line;
  // A horizontal line from x 10 to x 210 at y 300. With a thickness of 4 pt it covers y 298 to
  // 302.
  line.geometry.shape = layout::Point{Abs::pt(200), Abs::zero()};
  visualize::FixedStroke s;
  s.paint = rgb(0, 0.5, 0);
  s.thickness = Abs::pt(4);
  // 6 pt on, 3 pt off, starting with a full dash. The first dash covers x 10 to 16, which is where
  // the pixel at x 12 is read.
  s.dash = visualize::FixedDash{{Abs::pt(6), Abs::pt(3)}, Abs::zero()};
  line.stroke = s;
  f.push({Abs::pt(10), Abs::pt(300)}, layout::ShapeItem{line, lanyx_syntax::Span::detached()});
  doc.pages.push_back(make_page(f));
  auto bytes = export_ok(doc, untagged());
  // Reserves a unique path by creating an empty file. `pdftoppm` adds ".ppm" to the name it is
  // given, so two files exist afterwards and both are removed.
  std::string out = pdf_tools::write_temp({}, "");
  // At 72 dpi one pixel is one point, so the positions used above can be read directly as pixel
  // coordinates.
  auto r = pdf_tools::run_on(bytes, "pdftoppm -r 72 -singlefile", " '" + out + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  auto ppm = pdf_tools::read_file(out + ".ppm");
  std::remove((out + ".ppm").c_str());
  std::remove(out.c_str());
  // P6 header "P6\n300 420\n255\n".
  std::string head(ppm.begin(), ppm.begin() + 15);
  // The header is 3 + 8 + 4 = 15 bytes long, and the pixel lookup relies on that offset and on the
  // width of 300. With another size it would read wrong pixels or run past the end, so the test
  // stops here.
  ASSERT_EQ(head, "P6\n300 420\n255\n");
  auto px = [&](int x, int y) {
    // Rows run from the top, three bytes per pixel. Pixel (50, 30) is number 30 × 300 + 50 = 9050,
    // so its red byte is at 15 + 27150 = 27165.
    size_t at = 15 + (static_cast<size_t>(y) * 300 + static_cast<size_t>(x)) * 3;
    return std::array<int, 3>{ppm[at], ppm[at + 1], ppm[at + 2]};
  };
  // Colours go through the sRGB profile, so allow a little drift.
  auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
    for (int i = 0; i < 3; ++i) {
      if (std::abs(got[static_cast<size_t>(i)] - want[static_cast<size_t>(i)]) > 12) return false;
    }
    return true;
  };
  EXPECT_TRUE(near(px(50, 30), {255, 0, 0}));
  EXPECT_TRUE(near(px(5, 5), {255, 255, 255}));
  // The blue shape sits at x 200 with a width of -50, so it covers 150 to 200. The next check at x
  // 225 would hit blue if the sign were dropped.
  EXPECT_TRUE(near(px(175, 125), {0, 0, 255}));
  EXPECT_TRUE(near(px(225, 125), {255, 255, 255}));
  auto g = px(12, 300);
  // Half green is far from the ends of the scale, so loose bounds replace `near`: little red,
  // clearly some green.
  EXPECT_LT(g[0], 60);
  EXPECT_GT(g[1], 90);
}

TEST(Export, PageRangesSelectPagesAndLabelSkippedDocuments) {
  ExportDocument doc;
  for (int i = 0; i < 5; ++i) {
    auto f = a6();
    f.push({Abs::pt(20), Abs::pt(40)}, run(instance(kSans), "Page " + std::to_string(i + 1)));
    doc.pages.push_back(make_page(f));
  }
  PdfOptions o = untagged();
  // Both ends are included and pages count from 1, so {2, 3} keeps the second and third page.
  o.page_ranges = std::vector<PageRange>{{2, 3}};
  auto bytes = export_ok(doc, pretty(o));
  std::string t = pdf_tools::pdftotext(bytes);
  EXPECT_EQ(t.find("Page 1"), std::string::npos);
  EXPECT_NE(t.find("Page 2"), std::string::npos);
  EXPECT_NE(t.find("Page 3"), std::string::npos);
  EXPECT_EQ(t.find("Page 4"), std::string::npos);
  // Pages keep the numbers they have in the document.
  EXPECT_NE(raw(bytes).find("/Nums [0 <</S /D /St 2>> ]"), std::string::npos);

  // Default options have tagging on, which cannot be combined with a range. `pdf` is called
  // directly because `export_ok` would count the refusal as a test failure.
  PdfOptions tagged;
  tagged.page_ranges = std::vector<PageRange>{{2, 3}};
  auto refused = pdf(doc, tagged);
  ASSERT_FALSE(refused.ok());
  ASSERT_EQ(refused.error().size(), 1u);
  EXPECT_EQ(refused.error()[0].message, "cannot enable tagged PDF and export a page range");
  EXPECT_TRUE(refused.error()[0].hints.empty());
}

TEST(Export, RangeMembership) {
  // A missing end leaves the range open on that side: everything up to 2 and everything from 4. Of
  // pages 1 to 6 only 3 falls between them.
  std::optional<std::vector<PageRange>> ranges =
      std::vector<PageRange>{{std::nullopt, 2}, {4, std::nullopt}};
  std::vector<bool> got;
  for (uint64_t n = 1; n <= 6; ++n) got.push_back(page_selected(ranges, n));
  EXPECT_EQ(got, (std::vector<bool>{true, true, false, true, true, true}));
  EXPECT_TRUE(page_selected(std::nullopt, 7));
  // An empty list is not the same as no list: no list selects every page, an empty one selects
  // nothing.
  EXPECT_FALSE(page_selected(std::vector<PageRange>{}, 1));
}

TEST(Export, BoxesFromBleedAndTinyPages) {
  ExportDocument doc;
  ExportPage bled = make_page(a6());
  bled.bleed = layout::Sides<Abs>{Abs::mm(3), Abs::mm(3), Abs::mm(3), Abs::mm(3)};
  bled.fill = std::optional<visualize::Paint>(rgb(0.9f, 0.9f, 0.9f));
  doc.pages.push_back(bled);
  // Smaller than the least size written: the 1 × 1 pt page must come out with a 3 × 3 media box.
  // It has no bleed, so it also must not get a trim box.
  doc.pages.push_back(make_page(layout::Frame::hard(layout::Size(Abs::pt(1), Abs::pt(1)))));
  auto bytes = export_ok(doc, pretty(untagged()));
  std::string r = raw(bytes);
  // 300 pt + 2 × 3 mm (8.50394 pt each).
  EXPECT_NE(r.find("/MediaBox [0 0 317.00787 437.00787]"), std::string::npos) << r.substr(0, 3000);
  // The trim box is the page itself, shifted by the bleed: 8.50394 + 300 = 308.50394 and 8.50394 +
  // 420 = 428.50394.
  EXPECT_NE(r.find("/TrimBox [8.50394 8.50394 308.50394 428.50394]"), std::string::npos);
  EXPECT_NE(r.find("/MediaBox [0 0 3 3]"), std::string::npos);
  size_t trims = 0;
  // Searching again from `at + 1` steps past the match just found; from `at` it would find the
  // same one forever.
  for (size_t at = r.find("/TrimBox"); at != std::string::npos; at = r.find("/TrimBox", at + 1))
    ++trims;
  EXPECT_EQ(trims, 1u);
}

TEST(Export, LinksToUrlsAndPositions) {
  ExportDocument doc;
  auto f = a6();
  f.push(
      {Abs::pt(10), Abs::pt(10)},
      layout::LinkItem{lanyx_library::model::Destination{lanyx_utils::Str("https://example.org")},
                       layout::Size(Abs::pt(50), Abs::pt(10))});
  // Page numbers in positions count from 1, so both targets are on the second page, which has to
  // be pushed below for the links to resolve.
  lanyx_library::introspection::PagedPosition near_top{2, {Abs::pt(5), Abs::pt(4)}};
  lanyx_library::introspection::PagedPosition lower{2, {Abs::pt(5), Abs::pt(100)}};
  f.push({Abs::pt(10), Abs::pt(30)}, layout::LinkItem{lanyx_library::model::Destination{near_top},
                                                      layout::Size(Abs::pt(50), Abs::pt(10))});
  f.push({Abs::pt(10), Abs::pt(50)}, layout::LinkItem{lanyx_library::model::Destination{lower},
                                                      layout::Size(Abs::pt(50), Abs::pt(10))});
  // A link to a page that is not there gives no annotation.
  lanyx_library::introspection::PagedPosition gone{9, {}};
  f.push({Abs::pt(10), Abs::pt(70)}, layout::LinkItem{lanyx_library::model::Destination{gone},
                                                      layout::Size(Abs::pt(50), Abs::pt(10))});
  doc.pages.push_back(make_page(f));
  doc.pages.push_back(make_page(a6()));
  auto bytes = export_ok(doc, pretty(untagged()));
  std::string r = raw(bytes);
  EXPECT_NE(r.find("/URI (https://example.org)"), std::string::npos);
  // PDF measures y from the bottom of the page. The link at y 10 with height 10 on a 420 pt page
  // therefore spans 400 to 410.
  EXPECT_NE(r.find("/Rect [10 400 60 410]"), std::string::npos);
  // 10 pt above the target, never above the page's top: y 0 and y 90.
  EXPECT_NE(r.find("/XYZ 5 420 null"), std::string::npos);
  EXPECT_NE(r.find("/XYZ 5 330 null"), std::string::npos);
  size_t annots = 0;
  for (size_t at = r.find("/Subtype /Link"); at != std::string::npos;
       at = r.find("/Subtype /Link", at + 1))
    ++annots;
  // Four links were pushed, and the one to page 9 has to be dropped.
  EXPECT_EQ(annots, 3u);
}

TEST(Export, MetadataCreatorAndDirection) {
  // A null `want` means the key must be missing from the file altogether, not written with an
  // empty value.
  struct Case {
    Creator creator;
    const char* want;
  } cases[] = {{{Creator::Kind::Auto, ""}, "/Creator (Lanyx 0.15.1)"},
               {{Creator::Kind::Custom, "Corvane 1.2"}, "/Creator (Corvane 1.2)"},
               {{Creator::Kind::None, ""}, nullptr}};
  for (const auto& c : cases) {
    ExportDocument doc = text_document();
    doc.info.title = "A title";
    text::Lang ar;
    // The code has three places, so a two-letter language is padded with a space. The padding must
    // not reach the file: the metadata is checked for exactly "ar". This language also causes the
    // right-to-left direction.
    ar.code = {'a', 'r', ' '};
    doc.info.lang = ar;
    PdfOptions o = pretty(untagged());
    o.creator = c.creator;
    std::string r = raw(export_ok(doc, o));
    if (c.want)
      EXPECT_NE(r.find(c.want), std::string::npos) << c.want;
    else
      EXPECT_EQ(r.find("/Creator"), std::string::npos);
    EXPECT_NE(r.find("/Direction /R2L"), std::string::npos);
    EXPECT_NE(r.find("<dc:language><rdf:Bag><rdf:li>ar</rdf:li>"), std::string::npos);
    EXPECT_NE(r.find("/Title (A title)"), std::string::npos);
  }
}

TEST(Export, CreationDates) {
  ExportDocument doc;
  PdfOptions o;
  EXPECT_FALSE(metadata::creation_date(doc, o));  // auto without a timestamp
  o.timestamp = Timestamp{2024, 3, 4, 5, 6, 7, Timestamp::Zone::Utc, 0, 0};
  auto utc = metadata::creation_date(doc, o);
  ASSERT_TRUE(utc);
  // UTC is an explicit offset of 0, which differs from no offset at all, as in the given date
  // further down.
  EXPECT_EQ(utc->utc_offset_hour, std::optional<int8_t>(0));
  o.timestamp->zone = Timestamp::Zone::Offset;
  o.timestamp->offset_hours = -5;
  // Hours and minutes stay separate fields, and only the hours carry the sign.
  o.timestamp->offset_minutes = 30;
  auto local = metadata::creation_date(doc, o);
  EXPECT_EQ(local->utc_offset_hour, std::optional<int8_t>(-5));
  EXPECT_EQ(local->utc_offset_minute, 30);
  doc.info.date_kind = DocumentInfo::DateKind::Given;
  // Out-of-range parts are clamped: year 12000 becomes 9999 and day 0 becomes 1. The parts without
  // a value stay absent.
  doc.info.date = DocumentDate{12000, 7, 0, std::nullopt, std::nullopt, std::nullopt};
  auto given = metadata::creation_date(doc, o);
  ASSERT_TRUE(given);
  EXPECT_EQ(given->year, 9999);
  EXPECT_EQ(given->day, 1);
  EXPECT_FALSE(given->hour);
  // The timestamp and its zone are still set in `o`, but a given date takes precedence and does
  // not borrow the offset.
  EXPECT_FALSE(given->utc_offset_hour);
  // Switches the date off even though both a document date and a timestamp are present.
  doc.info.date_kind = DocumentInfo::DateKind::None;
  EXPECT_FALSE(metadata::creation_date(doc, o));
}

TEST(Export, PageLabelsFromNumberings) {
  using lanyx_library::model::NumberingPattern;
  // A PDF page label has a style, a prefix and a start number, but no suffix. So "1." on page 5
  // becomes the fixed prefix "5.", and "a" on page 27 the fixed prefix "aa", both without style or
  // start. "A-1" keeps only its first counter, and "p. 1" splits into prefix and style.
  struct Case {
    const char* pattern;
    uint64_t page;
    std::optional<w::NumberingStyle> style;
    std::optional<std::string> prefix;
    std::optional<uint32_t> start;
  } cases[] = {
      {"1", 5, w::NumberingStyle::Arabic, std::nullopt, 5},
      {"i", 5, w::NumberingStyle::LowerRoman, std::nullopt, 5},
      {"a", 27, std::nullopt, std::string("aa"), std::nullopt},
      {"1.", 5, std::nullopt, std::string("5."), std::nullopt},
      {"A-1", 3, w::NumberingStyle::UpperAlpha, std::nullopt, 3},
      {"p. 1", 2, w::NumberingStyle::Arabic, std::string("p. "), 2},
  };
  for (const auto& c : cases) {
    auto p = NumberingPattern::from_str(c.pattern);
    ASSERT_TRUE(p.ok()) << c.pattern;
    auto label = page::generate_label(lanyx_library::model::Numbering(p.value()), c.page);
    ASSERT_TRUE(label) << c.pattern;
    EXPECT_EQ(label->style, c.style) << c.pattern;
    EXPECT_EQ(label->prefix, c.prefix) << c.pattern;
    EXPECT_EQ(label->offset, c.start) << c.pattern;
  }
}

TEST(Export, NoPagesStillFinishes) {
  ExportDocument doc;
  auto bytes = export_ok(doc, untagged());
  // `export_ok` returns an empty vector when the export is refused, so this confirms that a file
  // was written for zero pages.
  EXPECT_FALSE(bytes.empty());
}

TEST(Export, PrettyOutputIsReadable) {
  auto bytes = export_ok(text_document(), pretty(untagged()));
  std::string r = raw(bytes);
  // "BT" begins a text object in a content stream. It can only be found when the stream is written
  // uncompressed, so finding it here and missing it in the plain export below shows that the
  // option takes effect.
  EXPECT_NE(r.find("BT\n"), std::string::npos);
  EXPECT_NE(r.find("/ASCIIHexDecode"), std::string::npos);
  auto plain = export_ok(text_document(), untagged());
  EXPECT_EQ(raw(plain).find("BT\n"), std::string::npos);
}

}  // namespace
}  // namespace lanyx_pdf
