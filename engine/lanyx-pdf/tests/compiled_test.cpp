// Documents compiled from source and exported: the outline from headings,
// named destinations for labels, the document information and its XMP
// stream, and page labels, read back with qpdf and poppler.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "compiled_doc.hpp"
#include "lanyx_testing/test_world.hpp"
#include "pdf_tools.hpp"
#include "sanitized.hpp"

namespace lanyx_pdf {
namespace {

using nlohmann::json;
using namespace compiled;

// The outline as text: one line per bookmark, indented by depth, with its
// 1-based target page.
void describe_outline(const json& nodes, int depth, std::string& out) {
  for (const auto& n : nodes) {
    out += std::string(depth * 2, ' ') + n["title"].get<std::string>() + " @" +
           std::to_string(n["destpageposfrom1"].get<int>()) + "\n";
    describe_outline(n["kids"], depth + 1, out);
  }
}

std::string outline_of(const std::vector<uint8_t>& bytes) {
  std::string out;
  describe_outline(qpdf_json(bytes)["outlines"], 0, out);
  return out;
}

// Pixels of page 1 at 72 dpi (one per point) against what they should be,
// within a tolerance for the sRGB profile and anti-aliasing.
void expect_pixels(const std::vector<uint8_t>& bytes,
                   const std::vector<std::tuple<const char*, int, int, std::array<int, 3>>>& probes) {
  auto pic = pdf_tools::render(bytes);
  ASSERT_GT(pic.width, 0);
  for (const auto& [what, x, y, want] : probes) {
    auto got = pic.at(x, y);
    for (size_t c = 0; c < 3; ++c)
      EXPECT_NEAR(got[c], want[c], 30) << what << " at (" << x << ", " << y << "): " << got[0] << "," << got[1] << ","
                                       << got[2];
  }
}

// A body in the transcript's text fonts, in its order (Noto Sans Hebrew for
// Hebrew letters, Amiri for Arabic ones, then Noto Sans), and no fallback.
lanyx::Warned<lanyx::PagedDocument> compile_in_text_fonts(const std::string& body) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
  for (const char* f : {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
                        "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf",
                        "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf"})
    world.add_font_path(f);
  world.add_source("/main.lnx",
                   "#set page(width: 400pt, height: 600pt, margin: 20pt)\n"
                   "#set text(font: ((name: \"Noto Sans Hebrew\", covers: regex(\"\\p{Hebrew}\")),"
                   " (name: \"Amiri\", covers: regex(\"\\p{Arabic}\")), \"Noto Sans\", \"Noto Sans Hebrew\","
                   " \"Amiri\"), fallback: false, size: 11pt)\n" +
                       body);
  return lanyx::compile(world);
}

// The lines of pdftotext's output, without the embedding marks poppler
// puts around right-to-left lines.
std::vector<std::string> lines_of_text(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    for (const char* mark : {"\u202A", "\u202B", "\u202C"}) {
      for (size_t at; (at = line.find(mark)) != std::string::npos;) line.erase(at, 3);
    }
    if (!line.empty() && line != "\f") out.push_back(line);
  }
  return out;
}

std::vector<std::string> lines_of(const std::vector<uint8_t>& bytes) {
  return lines_of_text(pdf_tools::pdftotext(bytes));
}

// The code points of a text other than spaces, sorted.
std::u32string letters_of(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
    char32_t cp = n == 1 ? b : b & (0xFF >> (n + 1));
    for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (cp != ' ') out += cp;
    i += n;
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Letters with marks above and below copy once, in the transcript's fonts,
// tagged or not, though the marks are raised into text items of their own:
// left-to-right text exactly, a precomposed letter after the same letter
// with more marks as itself, a letter with more marks than are stacked
// whole. Hebrew points and Arabic vowel marks come back each once (poppler
// places marks it reads as separate characters by their position, and may
// put spaces between them and their letters).
TEST(CompiledExport, CombiningMarksCopyOnce) {
  // Past what one text item's ranges reach, too.
  std::string many = "a", most = "a";
  for (int i = 0; i < 2000; ++i) many += "\u0301";
  for (int i = 0; i < 40000; ++i) most += "\u0301";
  struct Sample {
    std::string text;
    bool exact;
  };
  const std::vector<Sample> samples = {
      {"\u1EBF e\u0302\u0301 Z\u0351\u0352\u0353 q\u0307\u0323", true},
      {"\u00E1\u0301\u0301 then \u00E1", true},
      {many + " tail", true},
      {most + " tail", true},
      {"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD \u05D1\u05B0\u05BC\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA",
       false},
      {"\u0643\u064E\u062A\u064E\u0628\u064E \u0627\u0644\u0652\u0648\u064E\u0644\u064E\u062F\u064F", false},
  };
  // A page each, so that no sample's direction changes how poppler reads
  // another's.
  std::string body;
  for (const auto& sample : samples) body += (body.empty() ? "" : "#pagebreak()\n") + sample.text + "\n";
  auto r = compile_in_text_fonts(body);
  ASSERT_TRUE(r.output) << r.output.error().front().message;
  for (bool tagged : {false, true}) {
    PdfOptions o;
    o.tagged = tagged;
    auto bytes = export_ok(*r.output, o);
    for (size_t i = 0; i < samples.size(); ++i) {
      auto page =
          pdf_tools::run_on(bytes, "pdftotext -enc UTF-8 -f " + std::to_string(i + 1) + " -l " + std::to_string(i + 1),
                            " - 2>/dev/null")
              .out;
      std::string got;
      for (const std::string& line : lines_of_text(page)) got += (got.empty() ? "" : " ") + line;
      if (samples[i].exact) {
        EXPECT_EQ(got, samples[i].text) << "sample " << i << ", tagged " << tagged;
      } else {
        EXPECT_EQ(letters_of(got), letters_of(samples[i].text)) << got << ", tagged " << tagged;
      }
    }
  }
}

// Characters no font has are drawn as the first font's missing-glyph box,
// each copying as itself, and one warning names them.
TEST(CompiledExport, CharactersNoFontHasShowAsBoxesAndCopy) {
  auto r = compile_in_text_fonts("Flag \U0001F1E9\U0001F1EA and \U00012000 here\n");
  ASSERT_TRUE(r.output) << r.output.error().front().message;
  std::vector<std::string> warnings;
  for (const auto& w : r.warnings) warnings.push_back(w.message);
  EXPECT_THAT(warnings, testing::Contains("3 characters could not be shown in any font: \U0001F1E9 (U+1F1E9), "
                                          "\U0001F1EA (U+1F1EA), \U00012000 (U+12000)"));
  auto bytes = export_ok(*r.output, untagged());
  EXPECT_EQ(lines_of(bytes), std::vector<std::string>{"Flag \U0001F1E9\U0001F1EA and \U00012000 here"});
  // The boxes are drawn: glyph 0 is shown.
  EXPECT_TRUE(std::regex_search(pdf_tools::qdf(bytes), std::regex("\\[[^\\]]*<0000>[^\\]]*\\] TJ")));
}

TEST(CompiledExport, TilingsRepeatTheirCellFromTheShapeTaggedOrNot) {
  // (The language's red is #ff4136, its blue #0074d9.)
  // A 20 pt cell holding a 10 pt red square at its corner fills a square
  // placed at the page's margin (10 pt); the cells start at the shape.
  auto doc = compile_doc(
      "#let cell = tiling(size: (20pt, 20pt))[#place(rect(width: 10pt, height: 10pt, fill: red))]\n"
      "#rect(width: 100pt, height: 60pt, fill: cell)\n");
  for (bool tagged : {false, true}) {
    PdfOptions o;
    o.tagged = tagged;
    auto bytes = export_ok(doc, o);
    expect_pixels(bytes, {
                             {"first cell's square", 15, 15, {255, 65, 54}},
                             {"first cell's empty part", 25, 15, {255, 255, 255}},
                             {"next cell's square", 35, 15, {255, 65, 54}},
                             {"below the first square", 15, 25, {255, 255, 255}},
                             {"second row's square", 55, 35, {255, 65, 54}},
                             {"outside the shape", 150, 35, {255, 255, 255}},
                         });
  }
}

TEST(CompiledExport, GradientStopsFadeWithTheirOpacity) {
  auto doc = compile_doc(
      "#rect(width: 180pt, height: 40pt, fill: blue)\n"
      "#place(top + left, rect(width: 180pt, height: 40pt,\n"
      "  fill: gradient.linear(red, red.transparentize(100%))))\n");
  expect_pixels(export_ok(doc, untagged()), {
                                                {"opaque start", 12, 30, {255, 65, 54}},
                                                {"clear end", 188, 30, {0, 116, 217}},
                                            });
}

// Gradients with the most stops they may have, of each kind and in a space
// the viewer cannot mix in, compile and export promptly.
TEST(CompiledExport, GradientsAtTheStopLimitExportPromptly) {
  const char* fills[] = {
      "gradient.linear(red, blue).repeat(2048)",
      "gradient.linear(red, blue, space: oklch).repeat(2048, mirror: true)",
      "gradient.radial(..color.map.turbo).repeat(16)",
      "gradient.conic(red, blue).repeat(2048)",
      "gradient.conic(red, blue, space: oklch).sharp(2048, smoothness: 100%)",
      "gradient.linear(red, blue).sharp(2048, smoothness: 50%)",
  };
  for (const char* fill : fills) {
    auto start = std::chrono::steady_clock::now();
    auto doc = compile_doc(std::string("#rect(width: 180pt, height: 40pt, fill: ") + fill + ")\n");
    auto r = pdf(doc, untagged());
    // A generous bound: only a cost that grows faster than the stops would
    // reach it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20) * lanyx_test::kSanitizedSlower)
        << fill;
    EXPECT_TRUE(r.ok()) << fill;
  }
}

// The number of shading dictionaries among the objects of a PDF, as qpdf
// lists them: a shading written inside another object does not count.
// The objects of a PDF whose dictionary has `key` (with the value `value`,
// when one is given).
size_t objects_with(const std::vector<uint8_t>& bytes, const char* key, std::optional<int> value = std::nullopt) {
  size_t n = 0;
  const json doc = qpdf_json(bytes);
  for (const auto& [name, obj] : doc["qpdf"][1].items()) {
    const json* dict = obj.contains("stream")  ? &obj["stream"]["dict"]
                       : obj.contains("value") ? &obj["value"]
                                               : nullptr;
    if (dict && dict->is_object() && dict->contains(key) && (!value || (*dict)[key] == *value)) ++n;
  }
  return n;
}

size_t shading_objects(const std::vector<uint8_t>& bytes) { return objects_with(bytes, "/ShadingType"); }

// A page of fills at the stop limit, of every kind of gradient, written
// again and again or each a little different: identical gradients are
// written once, and the export stays prompt however many stops they hold.
TEST(CompiledExport, PagesOfGradientFillsAtTheStopLimitExportPromptly) {
  constexpr int kSlower = lanyx_test::kSanitizedSlower;
  struct Case {
    std::string body;
    size_t shadings;       // the distinct gradients drawn
    size_t functions = 0;  // the distinct stop functions, when not one per shading
  } cases[] = {
      {"#for i in range(100) { rect(width: 100pt, height: 2pt, fill: gradient.linear(red, blue).repeat(2048)) }", 1},
      // The same stops placed differently: a shading each, one function.
      {"#for i in range(100) { rect(width: 100pt, height: 2pt, fill: gradient.linear(red, blue, angle: i * 3.6deg)"
       ".repeat(2048)) }",
       0, 1},
      {"#for i in range(100) { rect(width: 100pt, height: 2pt, fill: gradient.radial(red, blue, center: (i * 1%, "
       "50%), radius: 200%).repeat(2048)) }",
       0, 1},
      {"#for i in range(100) { text(fill: gradient.radial(red, blue).repeat(2048))[Text #i] }", 1},
      {"#for i in range(100) { rect(width: 100pt, height: 2pt, fill: gradient.conic(red, blue).repeat(2048)) }", 1},
      {"#for i in range(100) { rect(width: 100pt, height: 2pt, stroke: 1pt + gradient.linear(red, blue, space: "
       "oklch).repeat(2048, mirror: true)) }",
       1},
      {"#for i in range(5) { rect(width: 100pt, height: 2pt, fill: gradient.linear(red, color.rgb(0, 0, i * 50))"
       ".repeat(2048)) }",
       5},
      {"#for i in range(20) { rect(width: 100pt, height: 2pt, fill: gradient.linear(red, blue.transparentize(50%))"
       ".sharp(2048, smoothness: 50%)) }",
       2},  // the colours, and the opacities of its mask
  };
  for (const Case& c : cases) {
    auto doc = compile_doc("#set page(height: auto)\n" + c.body + "\n");
    auto start = std::chrono::steady_clock::now();
    auto r = pdf(doc, untagged());
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(r.ok()) << c.body;
    auto check = pdf_tools::qpdf_check(*r);
    EXPECT_EQ(check.status, 0) << check.out;
    const std::vector<uint8_t>& bytes = *r;
    // Generous: a few times what one gradient costs. Converting every fill
    // anew took tens of seconds and gigabytes here.
    EXPECT_LT(took, std::chrono::seconds(10) * kSlower) << c.body;
    if (c.shadings) {
      EXPECT_EQ(shading_objects(bytes), c.shadings) << c.body;
    }
    if (c.functions) {
      // Stitching functions: each made of pieces, which they share.
      EXPECT_EQ(objects_with(bytes, "/FunctionType", 3), c.functions) << c.body;
      EXPECT_GT(shading_objects(bytes), 50u) << c.body;
    }
  }
}

// A gradient's stops are chosen once for all the places and shapes it is
// drawn at: the same stops at 200 angles or centres cost little more than
// one gradient drawn 200 times (each angle chose its stops anew: twenty
// times as much), while 200 distinct stops each cost their own.
TEST(CompiledExport, TheSameStopsAtManyAnglesAreChosenOnce) {
  auto timed = [](const std::string& fill) {
    auto doc = compile_doc("#for i in range(200) { rect(width: 100pt, height: 2pt, fill: " + fill + ") }\n");
    auto best = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 3; ++run) {
      auto start = std::chrono::steady_clock::now();
      auto r = pdf(doc, untagged());
      best = std::min(best, std::chrono::steady_clock::now() - start);
      EXPECT_TRUE(r.ok()) << fill;
    }
    return double(best.count());
  };
  double one = timed("gradient.linear(red, blue).repeat(2048)");
  double angles = timed("gradient.linear(red, blue, angle: i * 1.8deg).repeat(2048)");
  double centres = timed("gradient.radial(red, blue, center: (i * 0.5%, 50%), radius: 200%).repeat(2048)");
  double distinct = timed("gradient.linear(red, color.rgb(0, 0, i)).repeat(2048)");
  EXPECT_LT(angles, 5 * one);
  EXPECT_LT(centres, 5 * one);
  EXPECT_GT(distinct, 5 * one);
}

// An SVG holding a hyperlink, given as bytes in a document, exports with
// what the link holds drawn, tagged or not, inside a link of the document
// or not.
TEST(CompiledExport, SvgImagesWithLinksExportDrawn) {
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='20'><a href='https://example.org' "
      "target='_top'><rect width='60' height='20' fill='#00ff00'/></a></svg>";
  const std::string bodies[] = {
      "#image(bytes(\"" + svg + "\"), width: 120pt)\n",
      "#image(bytes(\"" + svg + "\"), format: \"svg\", width: 120pt)\n",
      "#link(\"https://example.com\", image(bytes(\"" + svg + "\"), width: 120pt))\n",
      "#box(clip: true, image(bytes(\"" + svg + "\"), width: 120pt))\n",
  };
  for (const std::string& body : bodies) {
    auto doc = compile_doc(body);
    for (bool tagged : {false, true}) {
      PdfOptions o;
      o.tagged = tagged;
      auto bytes = export_ok(doc, o);
      ASSERT_FALSE(bytes.empty()) << body;
      expect_pixels(bytes, {
                               {"the link's rectangle", 15, 15, {0, 255, 0}},
                               {"its far corner", 125, 45, {0, 255, 0}},
                               {"beside it", 150, 35, {255, 255, 255}},
                           });
    }
  }
}

TEST(CompiledExport, OutlineFromHeadings) {
  auto doc = compile_doc(
      "#set heading(numbering: \"1.1\")\n"
      "= Alpha\n== Beta\n"
      "#pagebreak()\n"
      // Left out at level 1: the level-2 heading after it cannot nest
      // under Alpha.
      "#heading(bookmarked: false)[Hidden]\n"
      "== Orphan\n"
      "#pagebreak()\n"
      "#set heading(numbering: none)\n"
      "= Gamma\n"
      "#heading(level: 2, outlined: false)[Off]\n"
      "#heading(level: 2, outlined: false, bookmarked: true)[Forced]\n"
      "#heading(level: 3)[Deep]\n");
  auto bytes = export_ok(doc, untagged());
  EXPECT_EQ(outline_of(bytes),
            "1 Alpha @1\n"
            "  1.1 Beta @1\n"
            "2.1 Orphan @2\n"
            "Gamma @3\n"
            "  Forced @3\n"
            "    Deep @3\n");

  // Page ranges leave out the headings of unselected pages; a heading of
  // a selected page after them starts at the top level.
  PdfOptions ranged = untagged();
  ranged.page_ranges = std::vector<PageRange>{{2, std::nullopt}};
  EXPECT_EQ(outline_of(export_ok(doc, ranged)),
            "2.1 Orphan @1\n"
            "Gamma @2\n"
            "  Forced @2\n"
            "    Deep @2\n");

  // No headings: no outline at all.
  auto plain = export_ok(compile_doc("Just text."), untagged());
  EXPECT_TRUE(qpdf_json(plain)["outlines"].empty());
}

// A document handed over to the export, which frees each page once it is
// written and its index before its structure is made, gives the bytes of one
// the caller keeps: links (to headings and to other elements), outline,
// attachments and structure are made after the pages are gone. A copy still
// shared keeps its pages.
TEST(CompiledExport, AHandedOverDocumentExportsTheSameBytes) {
  const std::string body =
      "= Alpha <a>\nSee #link(<b>)[Beta] and #link(<f>)[the figure].\n#pagebreak()\n= Beta <b>\n"
      "Back to #link(<a>)[Alpha].\n#pdf.attach(\"data.csv\", bytes((1, 2)))\n"
      "#pagebreak()\n#lorem(80)\n#figure(rect(), caption: [A figure]) <f>\n";
  PdfOptions o;
  auto kept = export_ok(compile_doc(body), o);

  auto doc = compile_doc(body);
  const size_t pages = doc.pages().size();
  ASSERT_GE(pages, 3u);
  lanyx::PagedDocument copy = doc;
  auto shared = pdf(std::move(doc), o);
  ASSERT_TRUE(shared.ok()) << shared.error().front().message;
  EXPECT_TRUE(shared.value() == kept);
  EXPECT_EQ(copy.pages().size(), pages);
  EXPECT_FALSE(copy.pages().front().frame.is_empty());

  auto alone = pdf(std::move(copy), o);
  ASSERT_TRUE(alone.ok()) << alone.error().front().message;
  EXPECT_TRUE(alone.value() == kept);
  EXPECT_TRUE(copy.pages().empty());  // NOLINT(bugprone-use-after-move): what taking the pages leaves
}

TEST(CompiledExport, NamedDestinationsForLabelledHeadings) {
  auto doc = compile_doc(
      "= First <intro>\n"
      "#pagebreak()\n"
      "#v(100pt)\n"
      "= Second <later>\n"
      // A second heading with a taken label gets no destination.
      "#pagebreak()\n"
      "= Again <intro>\n"
      "= Plain\n");
  auto bytes = export_ok(doc, untagged());
  std::string dests = pdf_tools::run_on(bytes, "pdfinfo -dests").out;
  // pdfinfo lists page, type, position and name; the destinations sit
  // 10pt above their headings, clamped at the page's top.
  // The first sits at the page's top (10pt margin less 10pt); the second
  // 100pt further down, on a 200pt page.
  EXPECT_EQ(dests,
            "Page  Destination                 Name\n"
            "   1 [ XYZ   10  200 null      ] \"intro\"\n"
            "   2 [ XYZ   10  100 null      ] \"later\"\n");
  // With a page range the destination on a page left out disappears.
  PdfOptions ranged = untagged();
  ranged.page_ranges = std::vector<PageRange>{{2, 2}};
  std::string some = pdf_tools::run_on(export_ok(doc, ranged), "pdfinfo -dests").out;
  EXPECT_EQ(some.find("\"intro\""), std::string::npos) << some;
  EXPECT_NE(some.find("\"later\""), std::string::npos) << some;
}

TEST(CompiledExport, DocumentInformationAndXmp) {
  auto doc = compile_doc(
      "#set document(title: [Chats with _Ann_], author: (\"Ann\", \"Bo\"),"
      " keywords: (\"sms\", \"export\"), description: [All of it],"
      " date: datetime(year: 2024, month: 5, day: 6, hour: 7, minute: 8, second: 9))\n"
      "#set text(lang: \"de\")\n"
      "Hallo.");
  EXPECT_EQ(doc.info().title, std::optional<std::string>("Chats with Ann"));
  PdfOptions o = untagged();
  o.creator = Creator{Creator::Kind::Custom, "Corvane 2.0"};
  o.ident = "export-42";
  o.pretty = true;
  auto bytes = export_ok(doc, o);
  std::string info = pdf_tools::run_on(bytes, "pdfinfo", " -isodates").out;
  EXPECT_NE(info.find("Title:           Chats with Ann"), std::string::npos) << info;
  EXPECT_NE(info.find("Author:          Ann, Bo"), std::string::npos) << info;
  EXPECT_NE(info.find("Subject:         All of it"), std::string::npos) << info;
  EXPECT_NE(info.find("Keywords:        sms, export"), std::string::npos) << info;
  EXPECT_NE(info.find("Creator:         Corvane 2.0"), std::string::npos) << info;
  // A date given in the document has no offset.
  EXPECT_NE(info.find("CreationDate:    2024-05-06T07:08:09"), std::string::npos) << info;
  std::string raw(bytes.begin(), bytes.end());
  EXPECT_NE(raw.find("<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bo</rdf:li></rdf:Seq>"), std::string::npos);
  EXPECT_NE(raw.find("<rdf:li xml:lang=\"x-default\">Chats with Ann</rdf:li>"), std::string::npos);
  EXPECT_NE(raw.find("<dc:language><rdf:Bag><rdf:li>de</rdf:li>"), std::string::npos);
  EXPECT_NE(raw.find("<xmpMM:DocumentID>export-42</xmpMM:DocumentID>"), std::string::npos);
  EXPECT_NE(raw.find("<xmp:CreateDate>2024-05-06T07:08:09</xmp:CreateDate>"), std::string::npos);

  // Without metadata: no title or author, and the date on auto follows the
  // export's timestamp.
  PdfOptions stamped = untagged();
  stamped.timestamp = Timestamp{2025, 1, 2, 3, 4, 5, Timestamp::Zone::Utc, 0, 0};
  auto bare = export_ok(compile_doc("Text."), stamped);
  std::string bare_info = pdf_tools::run_on(bare, "pdfinfo", " -isodates").out;
  EXPECT_EQ(bare_info.find("Title:"), std::string::npos) << bare_info;
  EXPECT_EQ(bare_info.find("Author:"), std::string::npos) << bare_info;
  EXPECT_NE(bare_info.find("CreationDate:    2025-01-02T03:04:05Z"), std::string::npos) << bare_info;
  // A date of none writes no creation date even with a timestamp.
  auto none = export_ok(compile_doc("#set document(date: none)\nText."), stamped);
  std::string none_info = pdf_tools::run_on(none, "pdfinfo").out;
  EXPECT_EQ(none_info.find("CreationDate:"), std::string::npos) << none_info;
}

TEST(CompiledExport, PageLabelsFromPageNumberings) {
  auto doc = compile_doc(
      "#set page(numbering: \"i\")\n"
      "A #pagebreak() B\n"
      "#set page(numbering: \"1.\")\n"
      "C\n"
      "#set page(numbering: \"p. 1\")\n"
      "D\n");
  PdfOptions o = untagged();
  o.pretty = true;
  auto bytes = export_ok(doc, o);
  std::string raw(bytes.begin(), bytes.end());
  size_t at = raw.find("/Nums [");
  ASSERT_NE(at, std::string::npos);
  // Roman numbers from 1 run on over the second page; a pattern with a
  // suffix is written out whole; "p. 1" is a prefixed decimal number.
  EXPECT_EQ(raw.substr(at, raw.find(']', at) + 1 - at),
            "/Nums [0 <</S /r /St 1>> 2 << /P (3.)>> 3 <</S /D /P (p. ) /St 4>> ]");
  // No numbering and no skipped pages: no labels.
  auto plain = export_ok(compile_doc("A #pagebreak() B"), untagged());
  EXPECT_EQ(std::string(plain.begin(), plain.end()).find("/PageLabels"), std::string::npos);
}

TEST(CompiledExport, PaintsUnderPdfAStandards) {
  auto with = [](std::optional<PdfA> a, PdfVersion v) {
    PdfOptions o;
    o.standards.pdf_a = a;
    o.standards.version = v;
    return o;
  };
  const std::string fill_hints =
      " | try exporting with a different standard that supports transparency"
      " | or don't use colors with transparency in this export mode";
  struct Case {
    const char* name;
    std::string source;
    PdfOptions options;
    std::vector<std::string> errors;
  } cases[] = {
      {"semi-transparent fill under PDF/A-1b",
       "#rect(fill: red.transparentize(50%))\n",
       with(PdfA::A1b, PdfVersion::Pdf14),
       {"PDF/A-1b error: the used fill or stroke has transparency" + fill_hints}},
      {"transparent gradient stop under PDF/A-1b",
       "#rect(fill: gradient.linear(red, blue.transparentize(50%)))\n",
       with(PdfA::A1b, PdfVersion::Pdf14),
       {"PDF/A-1b error: the used fill or stroke has transparency" + fill_hints}},
      {"transparency is allowed by PDF/A-2b",
       "#rect(fill: gradient.linear(red, blue.transparentize(50%)))\n",
       with(PdfA::A2b, PdfVersion::Pdf17),
       {}},
      {"conic gradient under PDF/A-2b",
       "#rect(fill: gradient.conic(red, blue))\n",
       with(PdfA::A2b, PdfVersion::Pdf17),
       {"PDF/A-2b error: the PDF contains PostScript code | conic gradients are not supported in this PDF standard"}},
      {"tiling under PDF/A-2b",
       "#rect(fill: tiling(size: (5pt, 5pt))[#square(size: 2pt, fill: red)])\n",
       with(PdfA::A2b, PdfVersion::Pdf17),
       {}},
  };
  for (const auto& c : cases) EXPECT_EQ(export_errors(compile_doc(c.source), c.options), c.errors) << c.name;
}

TEST(CompiledExport, TaggedStructureTree) {
  auto doc = compile_doc(
      "#set document(title: [Tagged])\n"
      "#set text(lang: \"en\")\n"
      "= Chapter\n"
      "Some text.\n\n"
      "== Part\n"
      "- one\n- two\n\n"
      "#quote(block: true)[Quoted]\n");
  PdfOptions o;
  auto bytes = export_ok(doc, o);
  std::string tree = tree_of(bytes);
  EXPECT_EQ(tree,
            "H1 \"Chapter\" (block)\n"
            "  \"Chapter\"\n"
            "P (block)\n"
            "  \"Some text.\"\n"
            "H2 \"Part\" (block)\n"
            "  \"Part\"\n"
            "L (block):\n"
            "   /ListNumbering /Circle\n"
            "  LI (block)\n"
            "    Lbl (block)\n"
            "      \"\u2022\"\n"
            "    LBody (block)\n"
            "      \"one\"\n"
            "  LI (block)\n"
            "    Lbl (block)\n"
            "      \"\u2022\"\n"
            "    LBody (block)\n"
            "      \"two\"\n"
            // Loose text in a grouping element is wrapped in a block span.
            "BlockQuote\n"
            "  Span (inline):\n"
            "     /Placement /Block\n"
            "    \"Quoted\"\n");
  std::string raw = pdf_tools::qdf(bytes);
  EXPECT_NE(raw.find("/T (Chapter)"), std::string::npos);
  // The same document passes PDF/UA: headings go down one level at a time.
  EXPECT_EQ(export_errors(doc, ua()), std::vector<std::string>{});
}

TEST(CompiledExport, HeadingValidationUnderPdfUa) {
  struct Case {
    const char* name;
    std::string source;
    std::vector<std::string> errors;
  } cases[] = {
      {"first heading below level 1",
       "#heading(level: 2)[A]\n",
       {"PDF/UA-1 error: the first heading must be of level 1"}},
      {"skipped level",
       "= A\n#heading(level: 3)[B]\n= C\n== D\n",
       {"PDF/UA-1 error: skipped from heading level 1 to 3 | heading levels must be consecutive"}},
      {"empty title", "= #[]\n", {"PDF/UA-1 error: heading title is empty"}},
      {"contextual title",
       "= #context []\n",
       {"PDF/UA-1 error: heading title could not be determined"
        " | this seems to be caused by a context expression within the heading"
        " | consider wrapping the entire heading in a context expression instead"}},
  };
  for (const auto& c : cases) {
    auto doc = compile_doc(c.source);
    EXPECT_EQ(export_errors(doc, ua()), c.errors) << c.name;
    // Without PDF/UA the same documents export.
    EXPECT_EQ(export_errors(doc, PdfOptions{}), std::vector<std::string>{}) << c.name;
  }
}

TEST(CompiledExport, TablesBecomeRowsOfHeaderAndDataCells) {
  auto doc = compile_doc(
      "#set document(title: [T])\n"
      "#table(columns: 2, table.header([Name], [Count]), [a], [1], table.cell(colspan: "
      "2)[both])\n");
  auto bytes = export_ok(doc, PdfOptions{});
  // Header cells carry their IDs, data cells the headers above them; the
  // spanning cell is headed by both columns. The table states the border
  // most of its cells share.
  EXPECT_EQ(tree_of(bytes),
            "Table (block):\n"
            "   /BorderThickness 1\n"
            "  THead\n"
            "    TR\n"
            "      TH <1x0y0>:\n"
            "         /Scope /Column\n"
            "        \"Name\"\n"
            "      TH <1x1y0>:\n"
            "         /Scope /Column\n"
            "        \"Count\"\n"
            "  TBody\n"
            "    TR\n"
            "      TD:\n"
            "         /Headers [(1x0y0)]\n"
            "        \"a\"\n"
            "      TD:\n"
            "         /Headers [(1x1y0)]\n"
            "        \"1\"\n"
            "    TR\n"
            "      TD:\n"
            "         /Headers [(1x0y0) (1x1y0)]\n"
            "         /ColSpan 2\n"
            "        \"both\"\n");
  EXPECT_EQ(export_errors(doc, ua()), std::vector<std::string>{});
}

}  // namespace
}  // namespace lanyx_pdf
