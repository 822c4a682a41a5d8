// Transcripts rendered end to end and checked through the PDF: qpdf's check,
// the text poppler extracts, the embedded fonts, the bookmarks, the footer and
// the structure tree.
#include "cv_export_pdf/render.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "cv_testkit/archive_builder.hpp"
#include "cv_testkit/temp_dir.hpp"
#include "pdf_tools.hpp"

namespace cv_export_pdf {
namespace {

using cv_testkit::ArchiveBuilder;
using cv_testkit::utc;

// The name in lower case begins the document's identifier, and name and version together form the
// creator text; the options test below checks both.
cv_model::ExportOptions export_options() {
  cv_model::ExportOptions o;
  o.app_name = "Corvane";
  o.app_version = "1.0.0";
  return o;
}

// The export id is a parameter because the options test passes ids with blanks around them and one
// made of blanks only.
PdfOptions pdf_options(std::string id = "E1") {
  PdfOptions o;
  o.export_id = std::move(id);
  o.thumbnail_size = 144;
  return o;
}

// Runs a command with the PDF's path appended; its standard output and status.
struct Tool {
  std::string out;
  // Stays -1 when the command couldn't be started. Otherwise it is what pclose returns, which is a
  // wait status and not a plain exit code, so the tests compare it with 0 only.
  int status = -1;
};

// Holds one rendered PDF in a temporary directory of its own, so that command line tools can read
// it. The tools must be installed where the shell finds them.
class PdfFile {
 public:
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before a tool opens it.
  explicit PdfFile(const std::vector<uint8_t>& bytes) : path_(dir_ / "transcript.pdf") {
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  Tool run(const std::string& command) const {
    Tool t;
    // The path is quoted for the shell, and error output is merged into the standard output so
    // that a failed check can print what the tool said.
    std::string full = command + " '" + path_.string() + "' 2>&1";
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe) return t;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) t.out.append(buf.data(), n);
    // Waits for the command to end, so files it writes are finished when run returns.
    t.status = pclose(pipe);
    return t;
  }
  // The text as it reads: without the invisible isolates around names.
  std::string text() const {
    // Given no output name, pdftotext writes a .txt file beside the PDF, so the text is read from
    // there and not from the tool's output. A failed run gives an empty text, and the searches in
    // the tests then fail.
    std::string t = run("pdftotext -layout -enc UTF-8").status == 0 ? read_text() : "";
    for (std::string_view mark : {"\u2068", "\u2069"}) {
      // Erases one mark at a time until none is left, so that a name can be searched for as plain
      // text.
      for (size_t at; (at = t.find(mark)) != std::string::npos;) t.erase(at, mark.size());
    }
    return t;
  }
  // What the last pdftotext run wrote.
  std::string text_file() const { return read_text(); }

 private:
  std::string read_text() const {
    // Replaces the four characters of ".pdf" with ".txt", the name pdftotext chooses.
    std::ifstream in(path_.string().substr(0, path_.string().size() - 4) + ".txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Must stay declared before path_: members are initialised in order of declaration, and the
  // constructor builds path_ from this directory.
  cv_testkit::TempDir dir_{"cv-render"};
  std::filesystem::path path_;
};

// Marks a message as received from the given handle and returns the same reference, so it can wrap
// the call that creates the message.
cv_model::Message& from(cv_model::Message& m, int64_t handle) {
  m.sender = cv_model::Sender::of_handle(cv_model::HandleId(handle));
  m.incoming = true;
  return m;
}

// One conversation with three messages over two days. Having a single conversation matters to the
// bookmark test, which expects none for it.
cv_model::Archive simple_archive() {
  ArchiveBuilder b;
  b.handle(1, "+15550001", "Ann");
  auto& c = b.conversation(10, {}, {1});
  c.service_name = "iMessage";
  c.message_count = 3;
  from(b.message(100, 10, utc(2025, 3, 3, 14, 5, 9), "Hello there"), 1);
  b.message(101, 10, utc(2025, 3, 3, 14, 6, 0), "Shalom שלום and marhaba مرحبا 😀");
  // Each part would mean something in a markup or template language. The text must come through as
  // typed and not be run as code.
  from(b.message(102, 10, utc(2025, 3, 4, 9, 0, 0), "#panic(\"x\") $x$ *bold* #include \"/etc/passwd\""), 1);
  b.base().source.snapshot_taken_at = utc(2025, 3, 5);
  return b.build();
}

TEST(TranscriptRender, SimpleArchiveBecomesACheckedPdf) {
  auto rendered = render_transcript(simple_archive(), {}, export_options(), pdf_options());
  ASSERT_TRUE(rendered) << rendered.error().display();
  PdfFile pdf(rendered->pdf);
  auto check = pdf.run("qpdf --check");
  // qpdf gives a status other than 0 for warnings as well as for errors, so this asks for a file
  // with neither.
  EXPECT_EQ(check.status, 0) << check.out;
  // The cover takes one page and the messages at least one more.
  EXPECT_GE(rendered->report.pages, 2u);
  std::string text = pdf.text();
  EXPECT_NE(text.find("Hello there"), std::string::npos) << text;
  EXPECT_NE(text.find("#panic(\"x\") $x$ *bold* #include \"/etc/passwd\""), std::string::npos) << text;
}

// Two conversations with Hebrew, Arabic and emoji words.
cv_model::Archive two_conversations() {
  ArchiveBuilder b;
  b.handle(1, "+15550001", "Ann");
  b.handle(2, "+15550002", "Ben");
  auto& one = b.conversation(10, "Ann", {1});
  // The conversation's details and its message count are set by hand to agree with the messages
  // added below.
  one.service_name = "iMessage";
  one.message_count = 2;
  auto& two = b.conversation(20, "Book club", {1, 2});
  two.service_name = "iMessage";
  two.message_count = 1;
  from(b.message(100, 10, utc(2025, 3, 3, 14, 5, 9), "First line"), 1);
  b.message(101, 10, utc(2025, 3, 3, 14, 6, 0), "Shalom שלום then marhaba مرحبا and 😀 last");
  from(b.message(200, 20, utc(2025, 3, 5, 8, 0, 0), "Club message"), 2);
  b.base().source.snapshot_taken_at = utc(2025, 3, 6);
  return b.build();
}

// Font names as they stand in the PDF after the subset tag, compared with the names that pdffonts
// lists.
const std::set<std::string> kEmbeddedFonts = {"NotoSans-Regular",    "NotoSans-Bold",          "NotoSans-Italic",
                                              "NotoSans-BoldItalic", "NotoSansHebrew-Regular", "Amiri-Regular",
                                              "Amiri-Bold",          "NotoColorEmoji"};

// Checks the order of the Latin words, and for Hebrew, Arabic and the emoji only that they are
// there.
TEST(TranscriptRender, TextComesOutInOrderWithEveryScript) {
  auto rendered = render_transcript(two_conversations(), {}, export_options(), pdf_options());
  ASSERT_TRUE(rendered) << rendered.error().display();
  PdfFile pdf(rendered->pdf);
  EXPECT_EQ(pdf.run("qpdf --check").status, 0);
  std::string text = pdf.text();
  size_t at = 0;
  for (std::string word : {"First line", "Shalom", "שלום", "marhaba", "مرحبا", "😀", "last", "Club message"}) {
    // Words in right-to-left scripts and the emoji are searched for from the start, because the
    // extracted text may place them differently within the line. The other words are searched for
    // from the last one found, which proves their order.
    size_t found = text.find(word, word == "שלום" || word == "مرحبا" || word == "😀" ? 0 : at);
    ASSERT_NE(found, std::string::npos) << word << " in\n" << text;
    if (word != "שלום" && word != "مرحبا" && word != "😀") {
      EXPECT_GE(found, at) << word;
      at = found;
    }
  }
}

// How many marks of Hebrew and Arabic a text holds, by mark.
std::map<char32_t, int> rtl_marks(const std::string& s) {
  std::map<char32_t, int> out;
  // Stops one byte early because each step reads a pair.
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    auto b0 = static_cast<unsigned char>(s[i]), b1 = static_cast<unsigned char>(s[i + 1]);
    // Keeps only lead bytes of two-byte UTF-8 sequences, which is enough for these marks. A
    // continuation byte never matches, so a pair can't be read from its middle.
    if ((b0 & 0xE0) != 0xC0) continue;
    // For example, the bytes D6 B8 give 0x16 shifted left by 6, or 0x580, plus 0x38, which is
    // U+05B8.
    char32_t cp = char32_t((b0 & 0x1F) << 6 | (b1 & 0x3F));
    // The two ranges hold the Hebrew accents and points and the Arabic vowel marks. Letters of the
    // same scripts fall outside them.
    if ((cp >= 0x591 && cp <= 0x5C7) || (cp >= 0x64B && cp <= 0x65F)) ++out[cp];
  }
  return out;
}

// Letters with marks, a precomposed letter after the same letter with more
// marks, flags and a letter with thousands of marks copy as exactly what was
// sent, each once; Hebrew points and Arabic vowel marks each once (poppler
// places them by position, so not always in the order sent).
TEST(TranscriptRender, MarkedLettersAndFlagsCopyAsSent) {
  std::string many = "a";
  // One letter with 50000 marks is a single cluster, far beyond ordinary text, and it must still
  // copy whole.
  for (int i = 0; i < 50000; ++i) many += "\u0301";
  const std::vector<std::string> exact = {
      "\u00E1\u0301\u0301",
      "then \u00E1 alone",
      "Vi\u1EC7t \u1EBF e\u0302\u0301 Z\u0351\u0352\u0353",
      "flags \U0001F1FA\U0001F1F8 \U0001F1E9\U0001F1EA \U0001F1EF\U0001F1F5 done",
      many + " tail",
  };
  const std::vector<std::string> rtl = {
      "\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD",
      "\u0643\u064E\u062A\u064E\u0628\u064E",
  };
  ArchiveBuilder b;
  b.handle(1, "+15550001", "Ann");
  auto& c = b.conversation(10, {}, {1});
  c.service_name = "iMessage";
  c.message_count = exact.size() + rtl.size();
  int minute = 0;
  for (const auto* list : {&exact, &rtl}) {
    for (const auto& m : *list) {
      // The running number gives each message its own id, minute and guid and keeps them in list
      // order.
      b.message(100 + minute, 10, utc(2025, 3, 3, 14, minute), m).guid = "g" + std::to_string(minute);
      ++minute;
    }
  }
  b.base().source.snapshot_taken_at = utc(2025, 3, 5);
  auto rendered = render_transcript(b.build(), {}, export_options(), pdf_options());
  ASSERT_TRUE(rendered) << rendered.error().display();
  PdfFile pdf(rendered->pdf);
  // Runs without the layout option that text() uses, and reads the raw file, so the isolates
  // aren't removed here.
  std::string text = pdf.run("pdftotext -enc UTF-8").status == 0 ? pdf.text_file() : "";
  // These are the direction marks U+202A to U+202C that can surround right-to-left text in the
  // extraction. Each takes three bytes in UTF-8, hence the 3 below.
  for (const char* mark : {"\u202A", "\u202B", "\u202C"}) {
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.erase(at, 3);
  }
  for (const auto& m : exact) {
    size_t at = text.find(m);
    ASSERT_NE(at, std::string::npos) << m.substr(0, 60) << " in\n" << text.substr(0, 3000);
    // Nothing of a cluster follows it a second time.
    EXPECT_EQ(text.substr(at + m.size(), 4).find('\xCC'), std::string::npos) << m.substr(0, 60);
  }
  std::string all_rtl;
  for (const auto& m : rtl) all_rtl += m;
  // Compares how often each mark occurs, whatever its place. The counts cover the whole extracted
  // text, so a lost or a doubled mark shows.
  EXPECT_EQ(rtl_marks(text), rtl_marks(all_rtl));
}

TEST(TranscriptRender, EmojiDrawInColour) {
  auto rendered = render_transcript(two_conversations(), {}, export_options(), pdf_options());
  ASSERT_TRUE(rendered);
  // The message with the emoji is on page 2; the face is yellow and drawn
  // nowhere else on the page, which is black and grey text on white.
  auto pic = pdf_tools::render(rendered->pdf, 2, 72);
  ASSERT_GT(pic.width, 0);
  int yellow = 0;
  for (int y = 0; y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) {
      auto [r, g, b] = pic.at(x, y);
      // The comparison counts as 1 or 0. Strong red and green with little blue is yellow, and grey
      // can't pass because its three values are about equal.
      yellow += r > 200 && g > 150 && b < 100;
    }
  }
  // A low limit, so that changes in smoothing or size don't matter but a missing or black emoji
  // does.
  EXPECT_GT(yellow, 20);
}

// Reads the table that pdffonts prints, where the three yes or no columns say embedded, subset and
// with a Unicode map.
TEST(TranscriptRender, OnlySubsetsOfTheEightFontsAreEmbedded) {
  auto rendered = render_transcript(two_conversations(), {}, export_options(), pdf_options());
  ASSERT_TRUE(rendered);
  PdfFile pdf(rendered->pdf);
  auto fonts = pdf.run("pdffonts");
  ASSERT_EQ(fonts.status, 0) << fonts.out;
  std::istringstream lines(fonts.out);
  std::string line;
  int listed = 0, colour = 0;
  std::getline(lines, line);  // header
  std::getline(lines, line);  // rule
  while (std::getline(lines, line)) {
    // The emoji are drawn by glyph programs of a Type 3 font, with a
    // Unicode map; it embeds no font file.
    if (line.find(" Type 3 ") != std::string::npos) {
      EXPECT_NE(line.find(" yes no  yes "), std::string::npos) << line;
      ++colour;
      continue;
    }
    std::istringstream cols(line);
    std::string name;
    cols >> name;
    auto plus = name.find('+');
    // A subset font is named with six letters and a plus sign before the real name, so the plus
    // stands at index 6. A name without one fails here too.
    ASSERT_EQ(plus, 6u) << "not a subset: " << line;
    // The name after the tag must be one of the expected fonts, so a fallback taken from the
    // system would fail.
    EXPECT_TRUE(kEmbeddedFonts.count(name.substr(plus + 1))) << line;
    EXPECT_NE(line.find(" yes yes yes "), std::string::npos) << "embedded, subset, with a Unicode map: " << line;
    ++listed;
  }
  EXPECT_GE(listed, 3);  // Noto Sans regular and bold, Hebrew, Amiri at least
  EXPECT_EQ(colour, 1);  // the emoji
}

TEST(TranscriptRender, SeveralConversationsGetHeadingsAndPagesOfTheirOwn) {
  auto rendered = render_transcript(two_conversations(), {}, export_options(), pdf_options());
  ASSERT_TRUE(rendered);
  PdfFile pdf(rendered->pdf);
  // Each conversation opens with its heading.
  std::string text = pdf.text();
  auto first = text.find("First line");
  // Starts after the first conversation's message, so that an earlier mention of the title, such
  // as one on the cover, isn't taken for the heading.
  auto club = text.find("Book club\n", first);
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(club, std::string::npos) << text;
  EXPECT_LT(club, text.find("Club message"));

  // The cover, then each conversation on pages of its own: the footer counts
  // every page of the document.
  uint64_t n = rendered->report.pages;
  // The cover and one page for each of the two conversations are the least possible.
  ASSERT_GE(n, 3u);
  for (uint64_t page = 1; page <= n; ++page)
    EXPECT_NE(text.find(fmt::format("Page {} of {}", page, n)), std::string::npos) << page;
  // Pages split on form feeds: no page holds both conversations' messages.
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    // pdftotext ends each page with a form feed. After the last one, end is set to the text's
    // size, which also ends the loop.
    end = text.find('\f', start);
    if (end == std::string::npos) end = text.size();
    std::string page = text.substr(start, end - start);
    EXPECT_FALSE(page.find("First line") != std::string::npos && page.find("Club message") != std::string::npos);
  }
}

// The PDF's bookmarks as (title, page) pairs, read back by qpdf.
std::vector<std::pair<std::string, int>> outline_of(const PdfFile& pdf) {
  // Parses the tool's whole output, so a failed run with no valid JSON throws and fails the test.
  auto json = nlohmann::json::parse(pdf.run("qpdf --json --json-key=outlines").out);
  std::vector<std::pair<std::string, int>> out;
  for (const auto& entry : json.at("outlines")) {
    // The page number counts from 1 and includes the cover, so the first conversation is on page
    // 2.
    out.emplace_back(entry.at("title").get<std::string>(), entry.at("destpageposfrom1").get<int>());
    // Bookmarks form a flat list, with one entry for each conversation and nothing below it.
    EXPECT_TRUE(entry.at("kids").empty());
  }
  return out;
}

TEST(TranscriptRender, EachConversationIsBookmarkedWhenThereAreSeveral) {
  // The cover is page 1; each conversation starts a page of its own.
  auto two = render_transcript(two_conversations(), {}, export_options(), pdf_options());
  ASSERT_TRUE(two) << two.error().display();
  EXPECT_EQ(outline_of(PdfFile(two->pdf)), (std::vector<std::pair<std::string, int>>{{"Ann", 2}, {"Book club", 3}}));
  // A single conversation has no heading, so nothing to bookmark.
  auto one = render_transcript(simple_archive(), {}, export_options(), pdf_options());
  ASSERT_TRUE(one) << one.error().display();
  EXPECT_EQ(outline_of(PdfFile(one->pdf)), (std::vector<std::pair<std::string, int>>{}));
}

// Looks for the marks of a tagged PDF in qpdf's JSON dump of the objects: the tree's root, the
// marked flag, its elements and a heading at level one.
TEST(TranscriptRender, TheDocumentIsTaggedWithAStructureTree) {
  auto rendered = render_transcript(two_conversations(), {}, export_options(), pdf_options());
  ASSERT_TRUE(rendered);
  PdfFile pdf(rendered->pdf);
  auto json = pdf.run("qpdf --json --json-key=qpdf");
  EXPECT_NE(json.out.find("/StructTreeRoot"), std::string::npos);
  // The searched text follows the exact spacing of qpdf's JSON output.
  EXPECT_NE(json.out.find("\"/Marked\": true"), std::string::npos);
  EXPECT_NE(json.out.find("\"/Type\": \"/StructElem\""), std::string::npos);
  EXPECT_NE(json.out.find("\"/S\": \"/H1\""), std::string::npos) << "conversation headings are tagged";
}

// An archive with nothing in it is not an error: the result is a valid PDF that says so.
TEST(TranscriptRender, AnEmptySelectionStillRenders) {
  ArchiveBuilder b;
  auto rendered = render_transcript(b.build(), {}, export_options(), pdf_options());
  ASSERT_TRUE(rendered) << rendered.error().display();
  PdfFile pdf(rendered->pdf);
  EXPECT_EQ(pdf.run("qpdf --check").status, 0);
  EXPECT_NE(pdf.text().find("No messages matched this selection."), std::string::npos);
  EXPECT_EQ(rendered->report.pages, 2u);  // the cover and the sentence
}

TEST(TranscriptRender, PicturesAreShownAsThumbnails) {
  cv_testkit::TempDir dir("cv-render-pics");
  ArchiveBuilder b;
  b.handle(1, "+15550001", "Ann");
  b.conversation(10, {}, {1}).message_count = 1;
  auto& m = from(b.message(100, 10, utc(2025, 3, 3, 14, 5, 9), "Look"), 1);
  // A small PNG written with libpng's simplified API.
  png_image image{};
  // libpng's simplified API needs a zeroed structure with the version set before it is used.
  image.version = PNG_IMAGE_VERSION;
  image.width = 60;
  image.height = 40;
  image.format = PNG_FORMAT_RGB;
  // 60 by 40 pixels of three bytes each, all one grey.
  std::vector<uint8_t> pixels(60 * 40 * 3, 0x40);
  auto path = (dir / "photo.png").string();
  // The row stride of 0 tells libpng that the rows are packed without gaps, which fits the buffer
  // above.
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
  // The file has to exist before the archive is rendered, because the thumbnail is made from it.
  auto& a = b.attachment(7, cv_model::FileStatus::Present, "photo.png", path);
  a.mime_type = "image/png";
  m.attachments.push_back(a.id);
  auto rendered = render_transcript(b.build(), {}, export_options(), pdf_options());
  ASSERT_TRUE(rendered) << rendered.error().display();
  PdfFile pdf(rendered->pdf);
  EXPECT_EQ(pdf.run("qpdf --check").status, 0);
  auto images = pdf.run("pdfimages -list");
  // The picture is smaller than the thumbnail size of 144, so it keeps its 60 by 40 pixels.
  EXPECT_NE(images.out.find(" 60    40 "), std::string::npos) << images.out;
  EXPECT_NE(pdf.text().find("photo.png"), std::string::npos);
}

// Checks the translation of export settings into the engine's options without rendering anything.
TEST(TranscriptRender, EnginePdfOptions) {
  auto o = engine_pdf_options(export_options(), pdf_options("  E-42 \n"));
  // The blanks and the line feed around the id are trimmed, and its inner hyphen and capital
  // letter are kept.
  EXPECT_EQ(o.ident, "corvane-export-E-42");
  EXPECT_EQ(o.creator.kind, lanyx_pdf::Creator::Kind::Custom);
  EXPECT_EQ(o.creator.text, "Corvane 1.0.0");
  EXPECT_TRUE(o.tagged);
  EXPECT_TRUE(o.document_root);
  EXPECT_FALSE(o.pretty);
  // No timestamp is set by this call, which the test fixes together with the other options that
  // stay off or empty.
  EXPECT_FALSE(o.timestamp);
  EXPECT_FALSE(o.page_ranges);
  EXPECT_FALSE(o.standards.pdf_ua);
  EXPECT_FALSE(o.standards.pdf_a);
  // An id made of blanks only gives no identifier at all, instead of one that ends after the
  // prefix.
  EXPECT_FALSE(engine_pdf_options(export_options(), pdf_options(" \t")).ident);
}

// Calls render_view with a hand-made view, so the builder's part of the report is known exactly.
TEST(TranscriptRender, WarningsOfTheBuilderComeFirst) {
  BuiltView view;
  // The data has a title, a cover and no groups, which is enough for the layout to succeed.
  view.json = R"({"meta":{"title":"T","footer_left":[],"footer_right":[]},)"
              R"("cover":{"title":[["t","T"]],"subtitle":[],"note":null,"sections":[]},"groups":[]})";
  view.warnings = {"from the builder"};
  // This character occurs nowhere in the data. It must reach the report unchanged, since the
  // builder counted it and not the renderer.
  view.missing_glyphs = {{U'\u4E00', 2}};
  auto rendered = render_view(view, export_options(), pdf_options());
  ASSERT_TRUE(rendered) << rendered.error().display();
  ASSERT_FALSE(rendered->report.warnings.empty());
  EXPECT_EQ(rendered->report.warnings[0], "from the builder");
  for (size_t i = 1; i < rendered->report.warnings.size(); ++i)
    EXPECT_EQ(rendered->report.warnings[i].rfind("lanyx: ", 0), 0u);
  EXPECT_EQ(rendered->report.missing_glyphs, view.missing_glyphs);
}

// Bad input gives an error value with a readable message: first for data that can't be parsed,
// then for a preview file with a path that isn't allowed.
TEST(TranscriptRender, BadDataFailsWithTheEngineMessage) {
  BuiltView view;
  view.json = "{not json";
  auto rendered = render_view(view, export_options(), pdf_options());
  ASSERT_FALSE(rendered);
  // Searching backwards from position 0 only finds a match at the start, so this checks how the
  // message begins.
  EXPECT_EQ(rendered.error().display().rfind("lanyx could not lay out the transcript: ", 0), 0u)
      << rendered.error().display();
  EXPECT_NE(rendered.error().display().find("failed to parse JSON"), std::string::npos) << rendered.error().display();
  // The error lies in the data file, not in the template: no template line.
  EXPECT_EQ(rendered.error().display().find("template line"), std::string::npos) << rendered.error().display();

  // Valid JSON this time, so that the path of the preview is what fails.
  view.json = "{}";
  view.previews = {{"/att\\0.jpg", {}}};
  auto bad_path = render_view(view, export_options(), pdf_options());
  ASSERT_FALSE(bad_path);
  // The path holds one backslash; the message shows it escaped as two, which takes four in this
  // literal.
  EXPECT_EQ(bad_path.error().display(), "invalid virtual path \"/att\\\\0.jpg\": path contains backslash");
}

}  // namespace
}  // namespace cv_export_pdf
