// The writer's output checked by meaning: qpdf accepts every file, poppler
// extracts the text and the structure, and the objects say what was asked.

#include <gtest/gtest.h>
#include <hb.h>
#include <tbb/global_control.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "lanyx_pdf_writer/document.hpp"
#include "lanyx_pdf_writer/font.hpp"
#include "lanyx_pdf_writer/image.hpp"
#include "pdf_tools.hpp"

namespace lanyx_pdf_writer {
namespace {

const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kArabic = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";
const char* kCff = "/usr/share/fonts/opentype/stix-word/STIX-Bold.otf";

std::shared_ptr<Font> load(const char* path) {
  return Font::create(SharedBytes::from_vec(pdf_tools::read_file(path)), 0);
}

// Shapes a text with HarfBuzz into the writer's glyphs.
std::vector<Glyph> shape(const Font& font, const std::string& text) {
  hb_font_t* f = hb_font_create(font.face());
  hb_buffer_t* b = hb_buffer_create();
  hb_buffer_add_utf8(b, text.data(), static_cast<int>(text.size()), 0, -1);
  hb_buffer_guess_segment_properties(b);
  hb_shape(f, b, nullptr, 0);
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(b, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(b, &n);
  float upem = static_cast<float>(font.units_per_em());
  std::vector<Glyph> out;
  for (unsigned i = 0; i < n; ++i) {
    Glyph g;
    g.id = info[i].codepoint;
    g.start = info[i].cluster;
    // The cluster ends where the next different cluster starts.
    uint32_t end = static_cast<uint32_t>(text.size());
    for (unsigned k = 0; k < n; ++k) {
      if (info[k].cluster > g.start && info[k].cluster < end) end = info[k].cluster;
    }
    g.end = end;
    g.x_advance = static_cast<float>(pos[i].x_advance) / upem;
    g.x_offset = static_cast<float>(pos[i].x_offset) / upem;
    g.y_offset = static_cast<float>(pos[i].y_offset) / upem;
    g.location = 100 + i;
    out.push_back(g);
  }
  hb_buffer_destroy(b);
  hb_font_destroy(f);
  return out;
}

PageSettings a5() { return PageSettings{Rect{0, 0, 420, 595}, std::nullopt, std::nullopt}; }

void text(Surface& s, const std::shared_ptr<Font>& f, const std::string& t, float x, float y) {
  auto glyphs = shape(*f, t);
  s.set_fill(Fill{Color{Rgb{0, 0, 0}}, 1, FillRule::NonZero});
  s.set_stroke(std::nullopt);
  s.draw_glyphs({x, y}, glyphs, f, t, 12);
}

std::vector<uint8_t> finish_ok(Document& doc) {
  auto r = doc.finish();
  EXPECT_TRUE(r.ok());
  if (!r.ok()) return {};
  auto bytes = std::move(r).value();
  auto check = pdf_tools::qpdf_check(bytes);
  EXPECT_EQ(check.status, 0) << check.out;
  return bytes;
}

TEST(WriterText, TextInSeveralFontsAndScriptsExtractsAndEmbedsSubsets) {
  auto sans = load(kSans), arabic = load(kArabic), cff = load(kCff);
  ASSERT_TRUE(sans && arabic && cff);
  EXPECT_TRUE(cff->is_cff());
  EXPECT_FALSE(sans->is_cff());
  Document doc(Settings{});
  {
    Page p = doc.start_page(a5());
    text(p.surface(), sans, "Hello, world: office ﬁ", 20, 40);
    text(p.surface(), sans, "שלום עולם", 20, 60);
    text(p.surface(), arabic, "مرحبا بالعالم", 20, 80);
    text(p.surface(), cff, "Bold CFF", 20, 100);
  }
  auto bytes = finish_ok(doc);
  std::string txt = pdf_tools::pdftotext(bytes);
  EXPECT_NE(txt.find("Hello, world: office"), std::string::npos) << txt;
  EXPECT_NE(txt.find("Bold CFF"), std::string::npos) << txt;
  // Right-to-left runs come back in logical order through ToUnicode.
  EXPECT_NE(txt.find("שלום"), std::string::npos) << txt;
  EXPECT_NE(txt.find("بالعالم"), std::string::npos) << txt;
  std::string fonts = pdf_tools::pdffonts(bytes);
  EXPECT_NE(fonts.find("+DejaVuSans"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("CID TrueType"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("CID Type 0C"), std::string::npos) << fonts;
  // Every font is embedded, subset, with a ToUnicode map: "yes yes yes".
  size_t rows = 0, good = 0;
  for (size_t pos = fonts.find("Identity-H"); pos != std::string::npos; pos = fonts.find("Identity-H", pos + 1)) {
    ++rows;
    if (fonts.compare(pos + 10, fonts.find('\n', pos) - pos - 10, "") != 0 &&
        fonts.substr(pos, fonts.find('\n', pos) - pos).find("yes yes yes") != std::string::npos)
      ++good;
  }
  EXPECT_EQ(rows, 3u);
  EXPECT_EQ(good, rows) << fonts;
}

TEST(WriterText, SubsetHoldsOnlyTheDrawnGlyphs) {
  auto sans = load(kSans);
  SubsetFont sub;
  std::string reason;
  ASSERT_TRUE(subset_font(*sans, {36, 37}, sub, reason)) << reason;
  EXPECT_LT(sub.file.size(), sans->data().size() / 10);
  auto again = Font::create(SharedBytes::from_vec(sub.file), 0);
  ASSERT_TRUE(again);
  // Ids are kept, so the drawn glyphs keep their advances.
  EXPECT_EQ(again->advance(36), sans->advance(36));
}

// Runs readied on another thread, each page's runs of a font listing only
// what the page's earlier runs did not, draw the file their glyphs draw:
// the same operators, first texts, and missing and unmapped glyphs.
TEST(WriterText, ReadiedRunsDrawWhatTheirGlyphsDraw) {
  auto sans = load(kSans), arabic = load(kArabic);
  ASSERT_TRUE(sans && arabic);
  struct Run {
    std::shared_ptr<Font> font;
    std::string text;
    std::vector<Glyph> glyphs;
  };
  auto run = [](const std::shared_ptr<Font>& f, const std::string& t) { return Run{f, t, shape(*f, t)}; };
  std::vector<Glyph> abc = shape(*sans, "abc");
  auto glyph = [](uint32_t id, uint32_t start, uint32_t end) {
    Glyph g;
    g.id = id;
    g.start = start;
    g.end = end;
    g.x_advance = 0.5f;
    g.x_offset = start == end ? 0.1f : 0.f;
    g.location = 9;
    return g;
  };
  uint32_t a = abc[0].id, b = abc[1].id, c = abc[2].id;
  std::vector<std::vector<Run>> pages = {
      {run(sans, "office ﬁle"), run(arabic, "مرحبا"), run(sans, "Hello, office")},
      {
          // "b" first stands for no text, then gets its first text; "a"
          // already has its text from the first page.
          Run{sans, "", {glyph(b, 0, 0)}},
          Run{sans, "qa", {glyph(b, 0, 1), glyph(a, 1, 2)}},
          // A cluster of two glyphs gives its text to the first, and the
          // font's missing glyph shows text too.
          Run{sans, "cz?", {glyph(c, 0, 2), glyph(a, 0, 2), glyph(0, 2, 3)}},
          Run{sans, "", {}},
      },
  };
  auto draw = [&](bool readied) -> std::vector<uint8_t> {
    Document doc(Settings{});
    for (const auto& runs : pages) {
      std::vector<ReadyGlyphs> ready(runs.size());
      if (readied) {
        std::thread([&] {
          std::map<const Font*, GlyphsListed> listed;
          for (size_t i = 0; i < runs.size(); ++i) {
            ready[i] = Surface::ready_glyphs({20, 40.f + 20 * i}, runs[i].glyphs, runs[i].font, runs[i].text, 12,
                                             &listed[runs[i].font.get()]);
          }
        }).join();
      }
      Page p = doc.start_page(a5());
      for (size_t i = 0; i < runs.size(); ++i) {
        p.surface().set_fill(Fill{Color{Rgb{0, 0, 0}}, 1, FillRule::NonZero});
        if (readied) {
          EXPECT_TRUE(ready[i].ready);
          p.surface().draw_ready(ready[i]);
        } else {
          p.surface().draw_glyphs({20, 40.f + 20 * i}, runs[i].glyphs, runs[i].font, runs[i].text, 12);
        }
      }
    }
    return finish_ok(doc);
  };
  std::vector<uint8_t> direct = draw(false);
  EXPECT_EQ(draw(true), direct);
  std::string txt = pdf_tools::pdftotext(direct);
  EXPECT_NE(txt.find("office ﬁle"), std::string::npos) << txt;
  EXPECT_NE(txt.find("qa"), std::string::npos) << txt;
}

// Lines of runs drawn one after another in one document copy as exactly
// their texts: a glyph drawn for several texts (a precomposed letter, then
// the same letter with more marks), marks that continue a cluster and later
// stand alone, a cluster longer than a font's mapping can hold, a cluster
// split over runs (as layout splits it where a mark is raised), and missing
// glyphs, which stand for a different text each time.
TEST(WriterText, EveryClusterCopiesAsItsText) {
  auto sans = load(kSans);
  ASSERT_TRUE(sans);
  std::string marks = "a";
  for (int i = 0; i < 300; ++i) marks += "\u0301";
  // Each line: its runs, each as (text, glyphs); empty glyphs are shaped.
  struct Run {
    std::string text;
    std::vector<Glyph> glyphs;
  };
  auto shaped = [&](const std::string& t) { return Run{t, shape(*sans, t)}; };
  auto notdef = [](const std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
    std::vector<Glyph> out;
    for (auto [start, end] : ranges) {
      Glyph g;
      g.start = start;
      g.end = end;
      g.x_advance = 0.6f;
      g.location = 7;
      out.push_back(g);
    }
    return out;
  };
  // A letter with two marks and no precomposed glyph: the letter in one
  // run, its marks in the next, with
  // empty ranges there.
  std::string e_marks = "q\u0302\u0301";
  std::vector<Glyph> e_glyphs = shape(*sans, e_marks);
  ASSERT_EQ(e_glyphs.size(), 3u);
  std::vector<Glyph> e_first(e_glyphs.begin(), e_glyphs.begin() + 1), e_rest(e_glyphs.begin() + 1, e_glyphs.end());
  for (Glyph& g : e_rest) g.start = g.end = 0;
  // Three hundred marks on one letter, each as layout hands them on after
  // the first few: not raised further and carrying no text of their own.
  std::vector<Glyph> marks_glyphs = shape(*sans, marks);
  for (size_t i = 1; i < marks_glyphs.size(); ++i) {
    marks_glyphs[i].start = marks_glyphs[i].end = 0;
    marks_glyphs[i].y_offset = 0;
  }
  std::vector<std::pair<std::string, std::vector<Run>>> lines = {
      {"\u00E1\u0301\u0301", {shaped("\u00E1\u0301\u0301")}},
      {"\u00E1 ok", {shaped("\u00E1 ok")}},
      {e_marks + " Z\u0351\u0352\u0353", {Run{e_marks, e_first}, Run{e_marks, e_rest}, shaped(" Z\u0351\u0352\u0353")}},
      {"x\u0302", {shaped("x\u0302")}},
      {"\u00E9\u1EBF", {shaped("\u00E9\u1EBF")}},
      {"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD", {shaped("\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD")}},
      {marks, {Run{marks, marks_glyphs}}},
      {"\U0001F1E9\U0001F1EA", {Run{"\U0001F1E9\U0001F1EA", notdef({{0, 4}, {4, 8}})}}},
      {"\U0001F44D", {Run{"\U0001F44D", notdef({{0, 4}})}}},
  };
  Document doc(Settings{});
  {
    Page p = doc.start_page(a5());
    float y = 40;
    for (const auto& [want, runs] : lines) {
      float x = 20;
      for (const Run& r : runs) {
        p.surface().set_fill(Fill{Color{Rgb{0, 0, 0}}, 1, FillRule::NonZero});
        p.surface().draw_glyphs({x, y}, r.glyphs, sans, r.text, 12);
        for (const Glyph& g : r.glyphs) x += g.x_advance * 12;
      }
      y += 40;
    }
  }
  auto bytes = finish_ok(doc);
  std::string txt = pdf_tools::pdftotext(bytes);
  std::vector<std::string> got;
  std::istringstream in(txt);
  for (std::string line; std::getline(in, line);) {
    // Poppler marks right-to-left lines with embeddings.
    for (const char* mark : {"\u202B", "\u202C"}) {
      for (size_t at; (at = line.find(mark)) != std::string::npos;) line.erase(at, 3);
    }
    if (!line.empty() && line != "\f") got.push_back(line);
  }
  ASSERT_EQ(got.size(), lines.size()) << txt;
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(got[i], lines[i].first) << "line " << i;
  // No entry of the font's mapping is longer than the format allows.
  std::string file = pdf_tools::qdf(bytes);
  for (size_t at = file.find("beginbfchar"); at != std::string::npos; at = file.find("beginbfchar", at + 1)) {
    std::istringstream entries(file.substr(at, file.find("endbfchar", at) - at));
    for (std::string line; std::getline(entries, line);) {
      size_t dst = line.find("> <");
      if (dst != std::string::npos) {
        EXPECT_LE(line.size() - dst - 4, 1024u) << line.substr(0, 40);
      }
    }
  }
}

TEST(WriterFonts, UnreadableBytesGiveNoFont) {
  EXPECT_EQ(Font::create(SharedBytes::from_string("not a font at all"), 0), nullptr);
  EXPECT_EQ(Font::create(SharedBytes::from_vec(pdf_tools::read_file(kSans)), 3), nullptr);
}

TEST(WriterFonts, AdvancesAreHarfBuzzsFromEveryThread) {
  // Advances are kept once asked for, by threads racing to ask first.
  auto sans = load(kSans);
  hb_font_t* f = hb_font_create(sans->face());
  auto upem = static_cast<int>(sans->units_per_em());
  hb_font_set_scale(f, upem, upem);
  uint32_t count = sans->glyph_count();
  // Two ids past the glyph count, which are never kept.
  std::vector<float> expected(count + 2);
  for (uint32_t g = 0; g < count + 2; ++g)
    expected[g] = static_cast<float>(hb_font_get_glyph_h_advance(f, g)) * 1000.0f / static_cast<float>(upem);
  hb_font_destroy(f);
  std::vector<std::vector<float>> seen(8, std::vector<float>(count + 2));
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      // Each thread from its own starting glyph, twice: first asks, then
      // kept ones.
      uint32_t n = count + 2, from = static_cast<uint32_t>(t * n / seen.size());
      for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t k = 0; k < n; ++k) seen[t][(from + k) % n] = sans->advance((from + k) % n);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (size_t t = 0; t < seen.size(); ++t) EXPECT_EQ(seen[t], expected) << "thread " << t;
}

std::vector<uint8_t> sample(Settings settings) {
  auto sans = load(kSans);
  Document doc(settings);
  for (int i = 0; i < 3; ++i) {
    Page p = doc.start_page(a5());
    text(p.surface(), sans, "Page " + std::to_string(i + 1), 20, 40);
    PathBuilder b;
    b.push_rect({10, 10, 100, 50});
    p.surface().set_fill(Fill{Color{Gray{128}}, 0.5f, FillRule::NonZero});
    p.surface().set_stroke(Stroke{Color{Rgb{200, 0, 0}}, 2, 4, LineCap::Round, LineJoin::Bevel, 1, Dash{{3, 1}, 0}});
    p.surface().draw_path(*b.finish());
  }
  auto r = doc.finish();
  EXPECT_TRUE(r.ok());
  return r.ok() ? std::move(r).value() : std::vector<uint8_t>{};
}

TEST(WriterSerialisation, VersionsAndPrettyOutput) {
  struct Case {
    PdfVersion version;
    bool pretty;
    bool xref_stream;
  } cases[] = {{PdfVersion::Pdf14, false, false},
               {PdfVersion::Pdf15, false, true},
               {PdfVersion::Pdf17, false, true},
               {PdfVersion::Pdf20, false, true},
               {PdfVersion::Pdf17, true, false}};
  for (const auto& c : cases) {
    Settings s;
    s.standards.version = c.version;
    s.pretty = c.pretty;
    s.ascii_compatible = c.pretty;
    s.compress_content_streams = !c.pretty;
    auto bytes = sample(s);
    auto check = pdf_tools::qpdf_check(bytes);
    EXPECT_EQ(check.status, 0) << check.out;
    std::string raw(bytes.begin(), bytes.end());
    EXPECT_EQ(raw.rfind(std::string("%PDF-") + version_number(c.version), 0), 0u);
    EXPECT_EQ(raw.find("/Type /XRef") != std::string::npos, c.xref_stream) << version_name(c.version);
    EXPECT_EQ(raw.find("/Type /ObjStm") != std::string::npos, c.xref_stream);
    if (c.pretty) {
      // Content readable as it is, binary data as hexadecimal, objects indented.
      EXPECT_NE(raw.find("BT\n"), std::string::npos);
      EXPECT_NE(raw.find("/ASCIIHexDecode"), std::string::npos);
      EXPECT_NE(raw.find("\n  /Type /Page"), std::string::npos);
      EXPECT_EQ(pdf_tools::pdftotext(bytes).find("Page 2") != std::string::npos, true);
    } else {
      EXPECT_EQ(raw.find("BT\n"), std::string::npos);
    }
  }
}

// "%.5f" without trailing zeros, and "0" for what rounds to zero.
std::string five_places(double v) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.5f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

TEST(WriterSerialisation, NumbersAreWrittenRoundedToFivePlaces) {
  // Ties (multiples of 1/64 are exact) round to even, as "%.5f" does.
  std::vector<std::pair<float, std::string>> cases = {
      {0.015625f, "0.01562"}, {0.046875f, "0.04688"}, {-0.015625f, "-0.01562"}, {12.5f, "12.5"},
      {0.000004f, "0"},       {-0.000004f, "0"},      {0.000006f, "0.00001"},   {123456.789f, "123456.78906"},
      {3e9f, "3000000000"},   {-7.25f, "-7.25"},
      // Whole numbers past an integer's range keep their point, so that a
      // reader takes them as reals.
      {1e20f, "100000002004087734272.0"}, {-1e20f, "-100000002004087734272.0"},
      {3.4e38f, "339999995214436424907732413799364296704.0"}};
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> spread(-2000, 2000);
  for (int i = 0; i < 400; ++i) {
    float tie = static_cast<float>(static_cast<int>(rng() % 200000) - 100000) / 64.0f;
    float any = spread(rng) / static_cast<float>(1 << (rng() % 12));
    for (float v : {tie, any}) cases.emplace_back(v, five_places(v));
  }
  Settings st;
  st.pretty = true;
  st.compress_content_streams = false;
  Document doc(st);
  Page p = doc.start_page(a5());
  for (const auto& [v, _] : cases) {
    p.surface().push_transform(Transform::translate(v, 0));
    p.surface().pop();
  }
  p.finish();
  auto bytes = finish_ok(doc);
  std::string raw(bytes.begin(), bytes.end());
  for (const auto& [v, text] : cases) {
    EXPECT_NE(raw.find("\n1 0 0 1 " + text + " 0 cm\n"), std::string::npos) << v << " as " << text;
  }
}

TEST(WriterSerialisation, OutputDoesNotDependOnThreads) {
  std::vector<uint8_t> one, many;
  {
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 1);
    one = sample(Settings{});
  }
  many = sample(Settings{});
  EXPECT_EQ(one, many);
}

TEST(WriterSerialisation, DeflateWritesWhatAFreshStreamWrites) {
  // Each thread keeps its compressor: what it compressed before, and
  // whether that was large enough for a buffer of its own, must not show.
  auto fresh = [](const std::string& data) {
    uLongf cap = compressBound(static_cast<uLong>(data.size()));
    std::string out(cap, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &cap, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 6);
    out.resize(cap);
    return out;
  };
  std::string content;
  while (content.size() < 300000) content += "BT /F0 11 Tf [<0048> 12 <0065>] TJ ET " + std::to_string(content.size());
  std::mt19937 rng(7);
  std::string noise(5 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  const std::vector<std::string> inputs = {"", content, noise, "q 1 0 0 -1 0 842 cm\n", content.substr(0, 999), ""};
  for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(deflate(inputs[i]), fresh(inputs[i])) << "input " << i;
  std::string other;
  std::thread([&] { other = deflate(content); }).join();
  EXPECT_EQ(other, fresh(content));
}

TEST(WriterSerialisation, OutputDoesNotDependOnTheClock) {
  // Colour profiles once carried the second they were made in.
  auto first = sample(Settings{});
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(first, sample(Settings{}));
}

}  // namespace
}  // namespace lanyx_pdf_writer
