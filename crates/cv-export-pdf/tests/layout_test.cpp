// Transcripts read as a person, a screen reader and a copy-paste would:
// right-to-left paragraphs on the right edge and inside the text area, text
// extracted in logical order with its languages marked, a tag tree that
// follows the page, and page breaks that keep a message's picture with its
// first lines and never leave one row of a cover table alone.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "cv_export_pdf/build.hpp"
#include "cv_export_pdf/fonts.hpp"
#include "cv_export_pdf/glyphs.hpp"
#include "cv_export_pdf/render.hpp"
#include "cv_testkit/archive_builder.hpp"
#include "cv_testkit/right_to_left.hpp"
#include "cv_testkit/temp_dir.hpp"
#include "pdf_tools.hpp"

namespace cv_export_pdf {
namespace {

using cv_testkit::ArchiveBuilder;
using cv_testkit::utc;
using T = cv_testkit::RightToLeftTexts;

// The page's text area, in points from the top left: US Letter with margins
// of 0.8 in left and right and 0.75 in at the top.
constexpr double kLeft = 57.6, kRight = 554.4, kTop = 54.0;

cv_model::ExportOptions layout_export_options() {
  cv_model::ExportOptions o;
  o.app_name = "Corvane";
  o.app_version = "1.0.0";
  o.display_zone = "UTC";
  o.show_conversation_ids = true;
  return o;
}

PdfOptions layout_pdf_options(float thumbnail = 144) {
  PdfOptions o;
  o.export_id = "E1";
  o.thumbnail_size = thumbnail;
  return o;
}

// The view model of an archive, as the renderer gets it.
BuiltView view_of(const cv_model::Archive& archive, const PdfOptions& p = layout_pdf_options(),
                  const cv_export_csv::ExportSelection& selection = {}) {
  static const auto maps = glyphs::char_maps(fonts::COVERAGE());
  auto built = build::build(archive, selection, layout_export_options(), p, glyphs::Preflight(maps));
  BuiltView view;
  view.json = view::to_json(built.doc);
  view.previews = std::move(built.previews);
  return view;
}

std::vector<uint8_t> render(const cv_model::Archive& archive, const PdfOptions& p = layout_pdf_options(),
                            const cv_export_csv::ExportSelection& selection = {}) {
  auto rendered = render_view(view_of(archive, p, selection), layout_export_options(), p);
  EXPECT_TRUE(rendered) << (rendered ? "" : rendered.error().display());
  return rendered ? rendered->pdf : std::vector<uint8_t>{};
}

// One word of `pdftotext -bbox`, on its page (1-based).
struct Word {
  int page;
  double x1, y1, x2, y2;
  std::string text;
};

std::vector<Word> words(const std::vector<uint8_t>& pdf) {
  auto html = pdf_tools::run_on(pdf, "pdftotext -bbox -enc UTF-8", " -").out;
  std::vector<Word> out;
  int page = 0;
  static const std::regex word(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::istringstream lines(html);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("<page ") != std::string::npos) ++page;
    std::smatch m;
    if (std::regex_search(line, m, word))
      out.push_back({page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
  }
  return out;
}

// `s` with its characters in reverse order: poppler gives the words of a
// right-to-left line in the order they are drawn.
std::string reversed(const std::string& s) {
  std::vector<std::string> chars;
  for (size_t i = 0; i < s.size();) {
    size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    chars.push_back(s.substr(i, n));
    i += n;
  }
  std::string out;
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) out += *it;
  return out;
}

// The words on the line of the first word that contains `needle`, in either
// order.
std::vector<Word> line_of(const std::vector<Word>& all, const std::string& needle) {
  for (const auto& w : all) {
    if (w.text.find(needle) == std::string::npos && w.text.find(reversed(needle)) == std::string::npos) continue;
    std::vector<Word> line;
    for (const auto& o : all) {
      if (o.page == w.page && std::abs((o.y1 + o.y2) / 2 - (w.y1 + w.y2) / 2) < 2) line.push_back(o);
    }
    return line;
  }
  ADD_FAILURE() << "no word holds " << needle;
  return {};
}

double left_edge(const std::vector<Word>& line) {
  double x = 1e9;
  for (const auto& w : line) x = std::min(x, w.x1);
  return x;
}
double right_edge(const std::vector<Word>& line) {
  double x = -1e9;
  for (const auto& w : line) x = std::max(x, w.x2);
  return x;
}

TEST(TranscriptLayout, RightToLeftParagraphsSitOnTheRightEdgeInsideTheTextArea) {
  auto pdf = render(cv_testkit::right_to_left_archive());
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(pdf_tools::qpdf_check(pdf).status, 0);
  auto all = words(pdf);
  ASSERT_FALSE(all.empty());
  for (const auto& w : all) {
    EXPECT_GE(w.x1, kLeft - 0.5) << w.text << " on page " << w.page;
    EXPECT_LE(w.x2, kRight + 0.5) << w.text << " on page " << w.page;
  }
  // Bodies that start with a right-to-left letter end at the right margin;
  // those that start with a Latin one begin at the left margin.
  for (std::string rtl : {"שלומך", "أصدقاء", "Starbucks", "מגיעה", "בבוקר"}) {
    auto line = line_of(all, rtl);
    // Amiri's last letter may end short of its advance.
    EXPECT_NEAR(right_edge(line), kRight, rtl == "أصدقاء" ? 6 : 1.5) << rtl;
    EXPECT_GT(left_edge(line), kLeft + 100) << rtl;
  }
  // An earlier version in Hebrew: its list item's marker ends at the right,
  // short of the edge by the list's indent.
  EXPECT_NEAR(right_edge(line_of(all, "בערב")), kRight - 4, 1.5);
  auto english = line_of(all, "Meeting");
  EXPECT_NEAR(left_edge(english), kLeft, 1.5);
  // The long word breaks into lines, each on the right edge.
  const std::string word = T::long_hebrew_word();
  std::map<std::pair<int, long>, double> long_lines;  // (page, line) -> right edge
  for (const auto& w : all) {
    if (w.text.size() >= 8 * 2 && word.find(reversed(w.text)) != std::string::npos) {
      double& edge = long_lines[{w.page, std::lround((w.y1 + w.y2) / 2)}];
      edge = std::max(edge, w.x2);
    }
  }
  for (const auto& [line, edge] : long_lines) EXPECT_NEAR(edge, kRight, 1.5) << "line at " << line.second;
  EXPECT_GE(long_lines.size(), 2u);
}

// Every line holding a word that contains `needle`, in either order, in
// page order.
std::vector<std::vector<Word>> lines_of(const std::vector<Word>& all, const std::string& needle) {
  std::vector<std::vector<Word>> out;
  std::pair<int, double> last{0, -1e9};
  for (const auto& w : all) {
    if (w.text.find(needle) == std::string::npos && w.text.find(reversed(needle)) == std::string::npos) continue;
    const double mid = (w.y1 + w.y2) / 2;
    if (w.page == last.first && std::abs(mid - last.second) < 2) continue;
    last = {w.page, mid};
    std::vector<Word> line;
    for (const auto& o : all) {
      if (o.page == w.page && std::abs((o.y1 + o.y2) / 2 - mid) < 2) line.push_back(o);
    }
    std::sort(line.begin(), line.end(), [](const Word& a, const Word& b) { return a.x1 < b.x1; });
    out.push_back(std::move(line));
  }
  return out;
}

// The words of a line from left to right, joined with spaces.
std::string left_to_right(const std::vector<Word>& line) {
  std::string out;
  for (const auto& w : line) out += (out.empty() ? "" : " ") + w.text;
  return out;
}

// The left edges, in points, of the vertical bars of the rule's grey that
// reach over the middle of a line's height (poppler's page at `dpi`).
std::vector<double> grey_bars(const pdf_tools::Picture& page, int dpi, const std::vector<Word>& line) {
  double y1 = 1e9, y2 = -1e9;
  for (const auto& w : line) {
    y1 = std::min(y1, w.y1);
    y2 = std::max(y2, w.y2);
  }
  const double top = y1 + (y2 - y1) / 4, bottom = y2 - (y2 - y1) / 4;
  const double px = dpi / 72.0;
  std::vector<double> out;
  bool in = false;
  for (int x = 0; x < page.width; ++x) {
    bool grey = true;
    for (int y = int(std::ceil(top * px)); y <= int(bottom * px) && grey; ++y) {
      auto [r, g, b] = page.at(x, y);
      grey = std::abs(r - 170) < 10 && std::abs(g - 170) < 10 && std::abs(b - 170) < 10;
    }
    if (grey && !in) out.push_back(x / px);
    in = grey;
  }
  return out;
}

cv_model::Archive every_block(const std::filesystem::path& dir);

// A quote's bar stands at its start edge, beside its text and its head: at
// the left for an English quote, at the right for a Hebrew one.
TEST(TranscriptLayout, AQuoteHasItsBarBesideItsText) {
  cv_testkit::TempDir dir("cv-layout-quote");
  struct Case {
    cv_model::Archive archive;
    std::string quote;  // a word of the quote, which also stands in the message quoted before it
    bool rtl;
  };
  std::vector<Case> cases;
  cases.push_back({every_block(dir.path()), "morning,", false});
  cases.push_back({cv_testkit::right_to_left_archive(), "שלומך", true});
  for (auto& c : cases) {
    SCOPED_TRACE(c.quote);
    auto pdf = render(c.archive);
    ASSERT_FALSE(pdf.empty());
    auto all = words(pdf);
    auto quoted = lines_of(all, c.quote);
    ASSERT_EQ(quoted.size(), 2u);
    const auto& quote = quoted[1];
    auto heads = lines_of(all, "Reply");
    ASSERT_EQ(heads.size(), 1u);
    const auto& head = heads[0];
    EXPECT_EQ(head.front().text, "Reply");
    EXPECT_EQ(head.at(1).text, "to");
    constexpr int kDpi = 144;
    auto page = pdf_tools::render(pdf, quote.front().page, kDpi);
    auto bars = grey_bars(page, kDpi, quote);
    ASSERT_EQ(bars.size(), 1u);
    // The bar runs on beside the head (the head's muted letters may show
    // grey columns of their own).
    auto beside_head = grey_bars(page, kDpi, head);
    EXPECT_NE(std::find(beside_head.begin(), beside_head.end(), bars[0]), beside_head.end());
    const double bar = bars[0];
    if (c.rtl) {
      EXPECT_NEAR(bar, kRight - 1.5, 1);
      for (const auto* line : {&quote, &head}) {
        EXPECT_GT(bar, right_edge(*line));
        EXPECT_LT(bar - right_edge(*line), 9);
      }
    } else {
      EXPECT_NEAR(bar, kLeft, 1);
      for (const auto* line : {&quote, &head}) {
        EXPECT_GT(left_edge(*line), bar);
        EXPECT_LT(left_edge(*line) - bar, 9);
      }
    }
  }
}

// A Hebrew edit history is a list with its markers at the right; the
// transcript's own words in it, the head and each version's label, read as
// written, at the right.
TEST(TranscriptLayout, AHebrewEditHistoryStandsAtTheRight) {
  auto all = words(render(cv_testkit::right_to_left_archive()));
  auto heads = lines_of(all, "Edited");
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(left_to_right(heads[0]), "Edited (last edit 2025-03-03 09:30:00 UTC). Earlier versions:");
  EXPECT_NEAR(right_edge(heads[0]), kRight, 1.5);
  for (std::string version : {"בערב", "בצהריים"}) {
    SCOPED_TRACE(version);
    auto lines = lines_of(all, version);
    ASSERT_EQ(lines.size(), 1u);
    const auto& line = lines[0];
    ASSERT_GE(line.size(), 3u);
    // The marker on the right, the label beside it, the earlier text left of that.
    const Word& marker = line.back();
    EXPECT_EQ(marker.text, "•");
    EXPECT_NEAR(marker.x2, kRight - 4, 2);
    auto label = std::find_if(line.begin(), line.end(), [](const Word& w) { return w.text == "Version"; });
    ASSERT_NE(label, line.end());
    EXPECT_EQ(
        left_to_right(std::vector<Word>(label, line.end() - 1)),
        fmt::format("Version {} (2025-03-03 09:0{}:00 UTC):", version == "בערב" ? 1 : 2, version == "בערב" ? 7 : 8));
    for (auto w = line.begin(); w != label; ++w) EXPECT_LT(w->x2, label->x1) << w->text;
    EXPECT_NE(std::find_if(line.begin(), label,
                           [&](const Word& w) { return w.text == version || w.text == reversed(version); }),
              label);
  }
}

// An edit history whose versions change direction lists each version on
// its own side: an English one with its marker at the left, a Hebrew one
// with its marker at the right.
TEST(TranscriptLayout, EachEarlierVersionStandsOnTheSideOfItsText) {
  ArchiveBuilder b;
  b.handle(1, "+15550001", std::string("Ann"));
  b.conversation(10, std::string("Ann"), {1});
  auto& m = b.message(100, 10, utc(2025, 3, 3, 9, 0, 0), "See you at noon.");
  m.edited = cv_testkit::stamp(utc(2025, 3, 3, 9, 30, 0));
  m.edits.push_back({{}, utc(2025, 3, 3, 9, 1, 0), std::string("See you tonight.")});
  m.edits.push_back({{}, utc(2025, 3, 3, 9, 2, 0), std::string(T::kEarlierVersion)});
  m.edits.push_back({{}, utc(2025, 3, 3, 9, 3, 0), std::string("See you at one.")});
  b.base().source.snapshot_taken_at = utc(2025, 3, 4);
  auto all = words(render(b.build()));
  auto heads = lines_of(all, "Edited");
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_NEAR(left_edge(heads[0]), kLeft, 1.5);
  for (std::string version : {"tonight.", "בערב", "one."}) {
    SCOPED_TRACE(version);
    auto lines = lines_of(all, version);
    ASSERT_EQ(lines.size(), 1u);
    const auto& line = lines[0];
    if (version == "בערב") {
      EXPECT_EQ(line.back().text, "•");
      EXPECT_NEAR(line.back().x2, kRight - 4, 2);
    } else {
      EXPECT_EQ(line.front().text, "•");
      EXPECT_NEAR(line.front().x1, kLeft + 4, 2);
      EXPECT_EQ(line.at(1).text, "Version");
    }
  }
}

// Extracted text without the invisible directional marks: the isolates of
// the transcript and the embeddings poppler adds around right-to-left runs.
std::string without_marks(std::string t) {
  for (std::string_view mark : {"\u2068", "\u2069", "\u202A", "\u202B", "\u202C"}) {
    for (size_t at; (at = t.find(mark)) != std::string::npos;) t.erase(at, mark.size());
  }
  return t;
}

TEST(TranscriptLayout, RightToLeftTextIsExtractedInLogicalOrderWithItsLanguage) {
  auto pdf = render(cv_testkit::right_to_left_archive());
  ASSERT_FALSE(pdf.empty());
  const std::string poppler = without_marks(pdf_tools::pdftotext(pdf));
  for (std::string s :
       {T::kHebrewName, T::kArabicName, T::kHebrewAddress, T::kArabicAddress, T::kGroupName, "שלומך", "מגיעה"}) {
    EXPECT_NE(poppler.find(s), std::string::npos) << s << " in\n" << poppler;
  }
  // The size and status after a name with an override read as they should.
  EXPECT_NE(poppler.find("5.0 KB · not downloaded"), std::string::npos) << poppler;
  EXPECT_EQ(poppler.find("BK 0.5"), std::string::npos) << poppler;

  const std::string qdf = pdf_tools::qdf(pdf);
  EXPECT_NE(qdf.find("/Lang (he)"), std::string::npos);
  EXPECT_NE(qdf.find("/Lang (ar)"), std::string::npos);
}

// The words of a right-to-left message reach the content stream and the
// tag tree in the order they were written, also where the fonts change
// between them (the spaces and punctuation are set in the Latin font).
TEST(TranscriptLayout, RightToLeftWordsAreDrawnAndTaggedInTheOrderTheyWereWritten) {
  auto pdf = render(cv_testkit::right_to_left_archive());
  ASSERT_FALSE(pdf.empty());
  const std::string raw = without_marks(pdf_tools::pdftotext_raw(pdf)),
                    tree = without_marks(pdf_tools::struct_text(pdf));
  // Poppler reads the letters of a word in the order they are drawn in the
  // tag tree, and in the order they are written in the content stream.
  const std::vector<std::vector<std::string>> messages = {
      {"שלום", "מה", "שלומך", "היום"}, {"כן", "אני", "מגיעה"}, {"נתראה", "מחר", "בערב"}, {"يا", "أصدقاء"}};
  for (const auto& message : messages) {
    for (const auto* text : {&raw, &tree}) {
      size_t at = 0;
      for (const auto& word : message) {
        size_t found = text->find(word, at);
        if (text == &tree) found = std::min(found, text->find(reversed(word), at));
        ASSERT_NE(found, std::string::npos)
            << word << (text == &raw ? " in the content stream\n" : " in the tags\n") << *text;
        at = found + word.size();
      }
    }
  }
}

// A small PNG of `w` x `h` grey pixels.
std::string write_png(const std::filesystem::path& path, uint32_t w, uint32_t h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(size_t(w) * h * 3, 0x60);
  EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
  return path.string();
}

cv_model::Message& sent_by(cv_model::Message& m, int64_t handle) {
  m.sender = cv_model::Sender::of_handle(cv_model::HandleId(handle));
  m.incoming = true;
  return m;
}

// Two conversations with days, replies, edits, reactions, a group event and
// a picture: every kind of block the template sets.
cv_model::Archive every_block(const std::filesystem::path& dir) {
  ArchiveBuilder b;
  b.handle(1, "+15550001", std::string("Ann"));
  b.handle(2, "+15550002", std::string("Ben"));
  auto& one = b.conversation(10, std::string("Ann"), {1});
  one.service_name = "iMessage";
  auto& two = b.conversation(20, std::string("Club"), {1, 2});
  two.service_name = "SMS";
  two.is_group = true;
  sent_by(b.message(100, 10, utc(2025, 3, 3, 9, 0, 0), "Good morning, are we still on for today?"), 1);
  auto& reply = b.message(101, 10, utc(2025, 3, 3, 9, 1, 0), "Yes, see you at the station at ten.");
  reply.reply = cv_model::ReplyLink{"m100", std::nullopt, cv_model::MessageId(100)};
  auto& edited = sent_by(b.message(102, 10, utc(2025, 3, 4, 8, 0, 0), "Running five minutes late"), 1);
  edited.edited = cv_testkit::stamp(utc(2025, 3, 4, 8, 2, 0));
  edited.edits.push_back({{}, utc(2025, 3, 4, 8, 0, 0), std::string("Running late")});
  auto& photo = sent_by(b.message(103, 10, utc(2025, 3, 4, 8, 5, 0), "Look at this"), 1);
  auto& a = b.attachment(1, cv_model::FileStatus::Present, std::string("IMG_0412.png"),
                         write_png(dir / "IMG_0412.png", 120, 80));
  a.mime_type = "image/png";
  photo.attachments.push_back(a.id);
  auto& tapback = b.message(104, 10, utc(2025, 3, 4, 8, 6, 0));
  tapback.kind.tag = cv_model::MessageKind::Reaction;
  photo.reactions.push_back(cv_model::Reaction{cv_model::MessageId(104), cv_model::Sender::me(),
                                               cv_model::ReactionKind::of(cv_model::ReactionKind::Love), std::nullopt,
                                               cv_testkit::stamp(utc(2025, 3, 4, 8, 6, 0))});
  sent_by(b.message(200, 20, utc(2025, 3, 5, 12, 0, 0), "Club starts at seven."), 2);
  b.base().source.snapshot_taken_at = utc(2025, 3, 6);
  return b.build();
}

TEST(TranscriptLayout, TheTagTreeFollowsThePage) {
  cv_testkit::TempDir dir("cv-layout-tags");
  auto pdf = render(every_block(dir.path()));
  ASSERT_FALSE(pdf.empty());

  // One document element under the structure root.
  auto json = nlohmann::json::parse(pdf_tools::run_on(pdf, "qpdf --json --json-key=qpdf").out);
  const auto& objects = json.at("qpdf").at(1);
  auto object = [&](const std::string& ref) -> const nlohmann::json& { return objects.at("obj:" + ref).at("value"); };
  std::string root_ref;
  for (const auto& [key, value] : objects.items()) {
    const auto& v = value.contains("value") ? value.at("value") : value;
    if (v.is_object() && v.contains("/Type") && v.at("/Type") == "/StructTreeRoot") root_ref = key.substr(4);
  }
  ASSERT_FALSE(root_ref.empty());
  const auto& kids = object(root_ref).at("/K");
  std::string document =
      kids.is_array() ? (kids.size() == 1 ? kids.at(0).get<std::string>() : "") : kids.get<std::string>();
  ASSERT_FALSE(document.empty()) << kids.dump();
  EXPECT_EQ(object(document).at("/S"), "/Document");

  // Headings for the cover, the conversations and the days; a paragraph per
  // body; the picture a figure with its alternative text and caption.
  const std::string tree = pdf_tools::struct_text(pdf);
  auto count = [&](const std::string& s) {
    size_t n = 0;
    for (size_t at = tree.find(s); at != std::string::npos; at = tree.find(s, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Document"), 1u) << tree;
  EXPECT_EQ(count("H1"), 3u) << tree;  // the cover's title and two conversations
  EXPECT_EQ(count("H2"), 3u) << tree;  // March 3, 4 and 5
  EXPECT_NE(tree.find("Caption\n"), std::string::npos) << tree;
  EXPECT_NE(tree.find("Figure:"), std::string::npos) << tree;
  EXPECT_NE(pdf_tools::qdf(pdf).find("/Alt (Image IMG_0412.png)"), std::string::npos);
  // A reader meets the texts in the order they stand on the pages.
  const std::string page_text = without_marks(pdf_tools::pdftotext(pdf)), read = without_marks(tree);
  size_t in_tree = 0, on_page = 0;
  for (std::string s : {"Message transcript", "Good morning", "Reply to", "Yes, see you", "Running five minutes",
                        "Edited", "Look at this", "IMG_0412.png", "Loved by", "Club starts"}) {
    size_t t = read.find(s, in_tree), p = page_text.find(s, on_page);
    ASSERT_NE(t, std::string::npos) << s << " in\n" << read;
    ASSERT_NE(p, std::string::npos) << s << " in\n" << page_text;
    in_tree = t;
    on_page = p;
  }
  for (std::string body :
       {"Good morning, are we still on for today?", "Yes, see you at the station at ten.", "Club starts at seven."}) {
    std::regex p("P[^\\n]*\\n[^\\n]*\"" + body);
    EXPECT_TRUE(std::regex_search(tree, p)) << body << " in\n" << tree;
  }
}

// The text of each page, as poppler lays it out.
std::vector<std::string> pages_of(const std::vector<uint8_t>& pdf) {
  std::string text = pdf_tools::run_on(pdf, "pdftotext -layout -enc UTF-8", " -").out;
  std::vector<std::string> pages;
  for (size_t start = 0;;) {
    size_t end = text.find('\f', start);
    pages.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return pages;
}

int page_with(const std::vector<std::string>& pages, const std::string& needle) {
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].find(needle) != std::string::npos) return int(i) + 1;
  }
  return 0;
}

TEST(TranscriptLayout, APictureThatMovesTakesItsMessageAlong) {
  cv_testkit::TempDir dir("cv-layout-pictures");
  const std::string tall = write_png(dir / "IMG_tall.png", 100, 300);
  bool moved = false;
  for (int fillers = 4; fillers <= 12; ++fillers) {
    ArchiveBuilder b;
    b.handle(1, "+15550001", std::string("Ann"));
    b.conversation(10, {}, {1});
    for (int i = 0; i < fillers; ++i) b.message(100 + i, 10, utc(2025, 3, 3, 9, i, 0), fmt::format("Filler {}", i));
    auto& m = sent_by(b.message(200, 10, utc(2025, 3, 3, 10, 0, 0), "Holiday photo"), 1);
    auto& a = b.attachment(1, cv_model::FileStatus::Present, std::string("IMG_tall.png"), tall);
    a.mime_type = "image/png";
    m.attachments.push_back(a.id);
    auto pages = pages_of(render(b.build(), layout_pdf_options(400)));
    const int header = page_with(pages, "10:00:00 UTC Ann");
    const int caption = page_with(pages, "IMG_tall.png");
    ASSERT_GT(header, 0) << fillers;
    EXPECT_EQ(header, caption) << fillers;
    EXPECT_EQ(page_with(pages, "Holiday photo"), caption) << fillers;
    moved = moved || header > page_with(pages, fmt::format("Filler {}", fillers - 1));
  }
  EXPECT_TRUE(moved) << "no case put the picture on a page of its own";
}

TEST(TranscriptLayout, ACoverTableNeverLeavesOneRowAlone) {
  const std::regex heading("^(Conversation: |Dates$|Counts$|Export$)");
  bool split = false;
  for (int people = 18; people <= 44; ++people) {
    ArchiveBuilder b;
    std::vector<int64_t> ids;
    for (int i = 1; i <= people; ++i) {
      b.handle(i, fmt::format("+1555000{:04}", i), fmt::format("Person {:02}", i));
      ids.push_back(i);
    }
    b.conversation(10, std::string("Everyone"), ids).is_group = true;
    b.base().source.snapshot_taken_at = utc(2025, 3, 6);
    cv_export_csv::ExportSelection selection;
    selection.conversations = {cv_model::ConversationId(10)};
    auto pages = pages_of(render(b.build(), layout_pdf_options(), selection));
    // The cover's pages: up to the one that says the conversation is empty.
    const int last = page_with(pages, "No messages") - 1;
    ASSERT_GT(last, 0);
    for (int page = 1; page < last; ++page) {
      // Rows after the page's last heading, and before the next page's first.
      auto rows = [&](int p, bool tail) {
        std::istringstream lines(pages[size_t(p - 1)]);
        std::vector<std::string> kept;
        std::string line;
        while (std::getline(lines, line)) {
          line.erase(0, line.find_first_not_of(' '));
          if (line.empty() || line.find("Page ") != std::string::npos) continue;
          kept.push_back(line);
        }
        int n = 0;
        if (tail) {
          for (auto it = kept.rbegin(); it != kept.rend() && !std::regex_search(*it, heading); ++it) ++n;
        } else {
          for (auto it = kept.begin(); it != kept.end() && !std::regex_search(*it, heading); ++it) ++n;
        }
        return n;
      };
      const int before = rows(page, true), after = rows(page + 1, false);
      EXPECT_NE(before, 1) << people << " people, page " << page;
      EXPECT_NE(after, 1) << people << " people, page " << page + 1;
      split = split || (before >= 2 && after >= 2);
    }
  }
  EXPECT_TRUE(split) << "no case broke a table";
}

// Whether every row (or column) with ink in one picture has ink within
// `slack` pixels in the other, both ways.
bool ink_matches(const pdf_tools::Picture& a, const pdf_tools::Picture& b, bool rows, int slack, std::string& where,
                 int ink_below = 128) {
  auto profile = [&](const pdf_tools::Picture& p) {
    std::vector<bool> ink(size_t(rows ? p.height : p.width));
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        auto [r, g, bl] = p.at(x, y);
        if (std::min({r, g, bl}) < ink_below) ink[size_t(rows ? y : x)] = true;
      }
    }
    return ink;
  };
  auto pa = profile(a), pb = profile(b);
  auto covered = [&](const std::vector<bool>& from, const std::vector<bool>& in) {
    for (size_t i = 0; i < from.size(); ++i) {
      if (!from[i]) continue;
      bool near = false;
      for (int d = -slack; d <= slack && !near; ++d) {
        long j = long(i) + d;
        near = j >= 0 && size_t(j) < in.size() && in[size_t(j)];
      }
      if (!near) {
        where = fmt::format("{} {}", rows ? "row" : "column", i);
        return false;
      }
    }
    return true;
  };
  return covered(pa, pb) && covered(pb, pa);
}

// The paragraphs, headings and figures that give the tags their structure
// change nothing on the page: the same view model laid out by the template
// with bare blocks gives the same pages, to a pixel or two.
TEST(TranscriptLayout, StructureLeavesThePagesAsTheyWere) {
  cv_testkit::TempDir dir("cv-layout-look");
  std::ifstream in(std::string(CV_TEST_DIR) + "/bare_blocks.lnx");
  const std::string bare((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bare.empty());
  auto archive = every_block(dir.path());
  auto now = render_view(view_of(archive), layout_export_options(), layout_pdf_options());
  auto before = render_view(view_of(archive), layout_export_options(), layout_pdf_options(), bare);
  ASSERT_TRUE(now) << now.error().display();
  ASSERT_TRUE(before) << before.error().display();
  ASSERT_EQ(now->report.pages, before->report.pages);
  for (int page = 1; page <= int(now->report.pages); ++page) {
    auto a = pdf_tools::render(now->pdf, page, 72), b = pdf_tools::render(before->pdf, page, 72);
    ASSERT_GT(a.width, 0);
    std::string where;
    EXPECT_TRUE(ink_matches(a, b, true, 2, where)) << "page " << page << ", " << where;
    EXPECT_TRUE(ink_matches(a, b, false, 2, where)) << "page " << page << ", " << where;
  }
}

// A page as mupdf draws it.
pdf_tools::Picture mupdf_render(const std::vector<uint8_t>& pdf, int page, int dpi) {
  cv_testkit::TempDir dir("cv-layout-mupdf");
  const auto in = dir / "t.pdf", out = dir / "p.ppm";
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), std::streamsize(pdf.size()));
  pdf_tools::run(fmt::format("mutool draw -q -r {} -o '{}' '{}' {}", dpi, out.string(), in.string(), page));
  std::ifstream ppm(out, std::ios::binary);
  std::string magic;
  pdf_tools::Picture pic;
  int max = 0;
  ppm >> magic >> pic.width >> pic.height >> max;
  ppm.get();
  if (magic != "P6" || max != 255) return {};
  pic.rgb.resize(size_t(pic.width) * size_t(pic.height) * 3);
  ppm.read(reinterpret_cast<char*>(pic.rgb.data()), std::streamsize(pic.rgb.size()));
  return pic;
}

// mupdf draws the right-to-left transcript as poppler does.
TEST(TranscriptLayout, MupdfDrawsTheRightToLeftPagesAsPopplerDoes) {
  auto pdf = render(cv_testkit::right_to_left_archive());
  ASSERT_FALSE(pdf.empty());
  for (int page : {1, 2}) {
    auto poppler = pdf_tools::render(pdf, page, 72), mupdf = mupdf_render(pdf, page, 72);
    ASSERT_GT(mupdf.width, 0);
    std::string where;
    EXPECT_TRUE(ink_matches(poppler, mupdf, true, 3, where, 224)) << "page " << page << ", " << where;
    EXPECT_TRUE(ink_matches(poppler, mupdf, false, 3, where, 224)) << "page " << page << ", " << where;
  }
}

}  // namespace
}  // namespace cv_export_pdf
