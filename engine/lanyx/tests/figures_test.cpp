// Figures, captions, references and footnotes compiled end to end and
// printed as text (page sizes, then every item's position relative to its
// parent and its kind, in points rounded to 0.01). Pages are 100 x 100 with
// margins of 10, text is DejaVu Sans at 10pt (lines 7.6 tall, 1.2em =
// 12 between paragraphs). Each expectation is worked out in the comment
// above it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>
#include <tuple>
#include <unordered_map>

#include "describe.hpp"
#include "documents.hpp"
#include "lanyx_layout/flow.hpp"
#include "lanyx_layout/grid.hpp"
#include "lanyx_library/introspection/element_introspector.hpp"
#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/model/footnote.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/memo.hpp"
#include "sanitized.hpp"

namespace lanyx {
namespace {

// The sanitizers run layout many times slower: the sweeps of many documents
// below take every few of their steps (and of their cases) there, to end
// within the test's time limit on a busy machine; the plain build takes them
// all.
#if defined(__SANITIZE_THREAD__)
constexpr size_t kSweepStride = 4;
#elif defined(__SANITIZE_ADDRESS__)
constexpr size_t kSweepStride = 2;
#else
constexpr size_t kSweepStride = 1;
#endif

using lanyx_layout::testing::describe;

using Compiled = test_support::Printed;
using test_support::Case;

Compiled compile_page(const std::string& body, const char* page = "width: 100pt, height: 100pt") {
  return test_support::print(test_support::compile_body(std::string(page) + ", margin: 10pt", body),
                             [](const PagedDocument& doc) { return describe(doc); });
}

void run(const Case& c) {
  Compiled out = compile_page(c.source);
  test_support::expect_pages(c, out);
  EXPECT_TRUE(out.warnings.empty()) << c.name;
}

// The entry of a footnote "Note" at the foot of a 100pt page: the body ends
// at 90; above the entry (8.5pt text, 6.46 tall) the gap of 0.5em (5), the
// separator line (no height) and the clearance of 1em (10), so the
// separator sits at 90 - 6.46 - 5 = 78.54. The entry starts with its indent
// of 1em at the entry's 8.5pt, then the number in superscript (DejaVu
// Sans has no superscript glyphs, so the "1" is synthesized: 0.7 of its
// size, raised by 983/2048 em, 4.08), 0.05em of weak space, the text.
constexpr const char* kNoteEntry =
    "  (10,78.54) start artifact\n"
    "  (10,78.54) shape\n"
    "  (10,78.54) end\n"
    "  (10,83.54) group 80x6.46 parent\n"
    "    (0,0) start entry\n"
    "    (0,0) group 80x6.46\n"
    "      (8.5,6.46) start pdf-marker-tag\n"
    "      (8.5,6.46) start super\n"
    "      (8.5,6.46) start link-marker\n"
    "      (8.5,2.38) text \"1\"\n"
    "      (8.5,-2.12) link 3.78x10.71\n"
    "      (12.28,6.46) end\n"
    "      (12.28,6.46) end\n"
    "      (12.28,6.46) end\n"
    "      (12.71,6.46) text \"Note\"\n"
    "    (0,6.46) end\n";

// The line "A" with its marker: the number, synthesized in superscript
// (raised by 4.8 at 10pt, 4.45 wide), links to the entry.
constexpr const char* kMarkedLine =
    "  (10,10) start par\n"
    "  (10,10) group 80x7.6\n"
    "    (0,7.6) text \"A\"\n"
    "    (6.84,7.6) start footnote\n"
    "    (6.84,7.6) start pdf-marker-tag\n"
    "    (6.84,7.6) start super\n"
    "    (6.84,7.6) start link-marker\n"
    "    (6.84,2.8) text \"1\"\n"
    "    (6.84,-3.25) link 4.45x14.1\n"
    "    (11.29,7.6) end\n"
    "    (11.29,7.6) end\n"
    "    (11.29,7.6) end\n"
    "    (11.29,7.6) end\n"
    "  (10,17.6) end\n";

TEST(Figures, StackBodyAndCaptionAndFloat) {
  const Case cases[] = {
      // Floating to the top: body 10, the weak gap of 0.65em (6.5), the
      // caption line (7.6) make 24.1; the caption "Figure 1: Cap" (66.08
      // wide) sets the width, centred: 10 + (80 - 66.08) / 2. The block
      // that follows in the flow starts below the float and its clearance
      // of 1.5em: 10 + 24.1 + 15.
      {"float top, caption below",
       "#block(width: 80pt, height: 10pt)\n#figure(placement: top, block(width: 20pt, height: "
       "10pt), caption: [Cap])",
       "page 1 #1 100x100\n"
       "  (16.96,10) group 66.08x24.1 parent\n"
       "    (0,0) group 66.08x24.1\n"
       "      (23.04,0) group 20x10\n"
       "      (0,16.5) start caption\n"
       "      (0,16.5) group 66.08x7.6\n"
       "        (0,7.6) text \"Figure\u00A01: Cap\"\n"
       "      (0,24.1) end\n"
       "  (10,49.1) group 80x10\n"
       "  (10,59.1) start figure\n"
       "  (10,59.1) start place\n"
       "  (10,59.1) end\n"
       "  (10,59.1) end\n"},
      // In the flow, the caption above: caption, gap, body (at 7.6 + 6.5).
      {"in flow, caption above",
       "#figure(block(width: 20pt, height: 10pt), caption: figure.caption(position: top)[Cap])",
       "page 1 #1 100x100\n"
       "  (10,10) start figure\n"
       "  (16.96,10) group 66.08x24.1\n"
       "    (0,0) start caption\n"
       "    (0,0) group 66.08x7.6\n"
       "      (0,7.6) text \"Figure\u00A01: Cap\"\n"
       "    (0,14.1) end\n"
       "    (23.04,14.1) group 20x10\n"
       "  (10,34.1) end\n"},
  };
  for (const auto& c : cases) run(c);
}

TEST(Figures, NumberByKind) {
  // Tables and images count apart; the second image is number 2.
  Compiled out = compile_page(
      "#set page(height: 300pt)\n"
      "#figure(block(width: 5pt, height: 5pt), caption: [a])\n"
      "#figure(table[x], caption: [t])\n"
      "#figure(block(width: 5pt, height: 5pt), caption: [b])");
  ASSERT_TRUE(out.errors.empty()) << out.errors[0];
  EXPECT_NE(out.pages.find("text \"Figure\u00A01: a\""), std::string::npos) << out.pages;
  EXPECT_NE(out.pages.find("text \"Table\u00A01: t\""), std::string::npos) << out.pages;
  EXPECT_NE(out.pages.find("text \"Figure\u00A02: b\""), std::string::npos) << out.pages;
}

TEST(References, ShowTheTargetsSupplementAndNumber) {
  // A heading numbered "1." is referenced without the trailing period; the
  // figure and the custom kind show their supplements. Each becomes a link.
  Compiled out = compile_page(
      "#set page(height: 300pt)\n#set heading(numbering: \"1.\")\n= Intro <h>\n"
      "#figure(block(width: 10pt, height: 5pt), caption: [A]) <f>\n"
      "#figure(kind: \"eq\", supplement: [Eq], block(width: 5pt, height: 5pt)) <e>\n"
      "@h, @f, @e, @f[Fig.]");
  ASSERT_TRUE(out.errors.empty()) << out.errors[0];
  for (const char* shown : {"\"Section\u00A01\"", "\"Figure\u00A01\"", "\"Eq\u00A01\"", "\"Fig.\u00A01\""})
    EXPECT_NE(out.pages.find(std::string("text ") + shown), std::string::npos) << shown;
  EXPECT_EQ(out.warnings, std::vector<std::string>{});
}

TEST(References, FailForMissingOrUnreferenceableTargets) {
  struct Error {
    const char* source;
    const char* message;
    const char* hint;
  } cases[] = {
      {"@missing", "label `<missing>` does not exist in the document", nullptr},
      {"#block[x] <b>\n@b", "cannot reference block", nullptr},
      {"#table[x] <t>\n@t", "cannot reference table directly, try putting it into a figure", nullptr},
      {"= Intro <h>\n#ref(<h>, form: \"page\")", "cannot reference without page numbering",
       "you can enable page numbering with `#set page(numbering: \"1\")`"},
      {"= Intro <h>\n@h", "cannot reference heading without numbering",
       "you can enable heading numbering with `#set heading(numbering: \"1.\")`"},
      {"#figure(scope: \"parent\", block(width: 5pt, height: 5pt))",
       "parent-scoped placement is only available for floating figures",
       "you can enable floating placement with `figure(placement: auto, ..)`"},
  };
  for (const auto& c : cases) {
    Compiled out = compile_page(c.source);
    ASSERT_EQ(out.errors.size(), 1u) << c.source;
    EXPECT_EQ(out.errors[0], c.message) << c.source;
    EXPECT_EQ(out.hints, c.hint ? std::vector<std::string>{c.hint} : std::vector<std::string>{}) << c.source;
  }
}

TEST(References, PageFormAndSupplements) {
  struct Shown {
    const char* name;
    const char* source;
    std::vector<std::string> texts;
  } cases[] = {
      // The page form shows the target's page with the page supplement, for a
      // footnote too (the normal form would repeat its marker).
      {"page form",
       "#set page(numbering: \"1\")\n= H <h>\n#pagebreak()\nA#footnote[N] <n>\n"
       "#ref(<h>, form: \"page\") #ref(<n>, form: \"page\")",
       {"page\u00A01", "page\u00A02"}},
      // Without a supplement the number stands alone.
      {"no supplement",
       "#figure(block(width: 5pt, height: 5pt), caption: [A]) <f>\n#set ref(supplement: none)\n@f",
       {"1"}},
      // A function supplement receives the referenced figure.
      {"function supplement",
       "#figure(block(width: 5pt, height: 5pt), caption: [A]) <f>\n"
       "#ref(<f>, supplement: it => it.supplement + [!])",
       {"Figure!\u00A01"}},
  };
  for (const auto& c : cases) {
    Compiled out = compile_page(c.source);
    ASSERT_TRUE(out.errors.empty()) << c.name << ": " << out.errors[0];
    for (const auto& t : c.texts)
      EXPECT_NE(out.pages.find("text \"" + t + "\""), std::string::npos) << c.name << ": " << t << "\n" << out.pages;
  }
}

// A label that a bibliography holds as a key is cited: here the citation
// is not laid out yet, so it only warns; a key no bibliography holds, or a
// label that is both, fails as a reference.
TEST(References, ToBibliographyKeys) {
  const char* bibs =
      "#bibliography(bytes(\"@book{first, title = {A}}\"))\n"
      "#bibliography(bytes(\"@book{second, title = {B}}\"))\n";
  struct Outcome {
    const char* name;
    std::string source;
    std::vector<std::string> errors;
  } cases[] = {
      {"key of the second bibliography", std::string(bibs) + "@second[p. 4]", {}},
      {"no bibliography", "@second", {"label `<second>` does not exist in the document"}},
      {"key in no bibliography", std::string(bibs) + "@third", {"label `<third>` does not exist in the document"}},
      {"label and key",
       std::string(bibs) + "= Intro <first>\n@first",
       {"label `<first>` occurs both in the document and a bibliography"}},
  };
  for (const auto& c : cases) {
    Compiled out = compile_page(c.source.c_str());
    EXPECT_EQ(out.errors, c.errors) << c.name;
  }
  // The citation carries the reference's content supplement.
  Compiled shown = compile_page(std::string(bibs) + "#show ref: it => it.citation.supplement\n@second[p. 4]");
  ASSERT_TRUE(shown.errors.empty()) << shown.errors[0];
  EXPECT_NE(shown.pages.find("text \"p. 4\""), std::string::npos) << shown.pages;
}

TEST(Footnotes, EntriesGoToTheFootOfTheMarkersPage) {
  // The expected text outlives the case that points into it.
  const std::string same_page = std::string("page 1 #1 100x100\n") + kMarkedLine + kNoteEntry;
  run({"same page", "A#footnote[Note]", same_page.c_str()});
  // Below a 40pt block the line would fit (40 + 12 + 7.6) but not with its
  // entry (21.46 more): line and entry move to the next page together.
  Compiled out = compile_page("#block(width: 10pt, height: 40pt)\nA#footnote[Note]");
  EXPECT_EQ(out.pages,
            std::string("page 1 #1 100x100\n  (10,10) group 10x40\npage 2 #2 100x100\n") + kMarkedLine + kNoteEntry);
}

TEST(Footnotes, AnEntryTooTallForItsPageContinuesOnTheNext) {
  // The entry gets what the page leaves: 80 - 7.6 (the line) - 10 - 5 =
  // 57.4. In it the number's line (6.46), 10.2 of paragraph spacing at the
  // entry's 8.5pt and 40.74 of the block; the other 59.26 go to the next
  // page's foot under a separator of their own (90 - 59.26 - 5).
  run({"spill", "A#footnote[#block(width: 10pt, height: 100pt)]\nB",
       "page 1 #1 100x100\n"
       "  (10,10) start par\n"
       "  (10,10) group 80x7.6\n"
       "    (0,7.6) text \"A\"\n"
       "    (6.84,7.6) start footnote\n"
       "    (6.84,7.6) start pdf-marker-tag\n"
       "    (6.84,7.6) start super\n"
       "    (6.84,7.6) start link-marker\n"
       "    (6.84,2.8) text \"1\"\n"
       "    (6.84,-3.25) link 4.45x14.1\n"
       "    (11.29,7.6) end\n"
       "    (11.29,7.6) end\n"
       "    (11.29,7.6) end\n"
       "    (11.29,7.6) end\n"
       "    (11.29,7.6) text \" B\"\n"
       "  (10,17.6) end\n"
       "  (10,27.6) start artifact\n"
       "  (10,27.6) shape\n"
       "  (10,27.6) end\n"
       "  (10,32.6) group 80x57.4 parent\n"
       "    (0,0) start entry\n"
       "    (0,0) start par\n"
       "    (0,0) group 80x6.46\n"
       "      (8.5,6.46) start pdf-marker-tag\n"
       "      (8.5,6.46) start super\n"
       "      (8.5,6.46) start link-marker\n"
       "      (8.5,2.38) text \"1\"\n"
       "      (8.5,-2.12) link 3.78x10.71\n"
       "      (12.28,6.46) end\n"
       "      (12.28,6.46) end\n"
       "      (12.28,6.46) end\n"
       "    (0,16.66) end\n"
       "    (0,16.66) group 10x40.74\n"
       "page 2 #2 100x100\n"
       "  (10,25.74) start artifact\n"
       "  (10,25.74) shape\n"
       "  (10,25.74) end\n"
       "  (10,30.74) group 80x59.26 parent\n"
       "    (0,0) group 10x59.26\n"
       "    (0,59.26) end\n"});
  // Every continued piece sits under a separator of its own, so it gets what
  // the page leaves beneath it: 80 - 10 - 5 = 65. A 150pt block takes 40.74
  // on page 1, 65 on page 2 and the other 44.26 on page 3.
  Compiled out = compile_page("A#footnote[#block(width: 10pt, height: 150pt)]\nB");
  ASSERT_TRUE(out.errors.empty()) << out.errors[0];
  EXPECT_EQ(out.pages.substr(out.pages.find("page 2")),
            "page 2 #2 100x100\n"
            "  (10,20) start artifact\n"
            "  (10,20) shape\n"
            "  (10,20) end\n"
            "  (10,25) group 80x65 parent\n"
            "    (0,0) group 10x65\n"
            "page 3 #3 100x100\n"
            "  (10,40.74) start artifact\n"
            "  (10,40.74) shape\n"
            "  (10,40.74) end\n"
            "  (10,45.74) group 80x44.26 parent\n"
            "    (0,0) group 10x44.26\n"
            "    (0,44.26) end\n");
}

// Where the footnote markers and the starts of the entries are, each in
// document order: the page (from 1) and, with `columns`, the column (from
// 0) of a 220pt page with margins of 15pt.
struct NotePages {
  std::vector<std::pair<size_t, size_t>> markers, entries;
};
void note_pages(const lanyx_library::layout::Frame& frame, size_t page, double x0, bool columns, NotePages& out) {
  namespace model = lanyx_library::model;
  using lanyx_library::introspection::Tag;
  for (const auto& [pos, item] : frame.items()) {
    double x = x0 + pos.x.to_pt();
    if (const auto* g = std::get_if<lanyx_library::layout::GroupItem>(&item.v)) {
      note_pages(g->frame, page, x, columns, out);
    } else if (const auto* tag = std::get_if<Tag>(&item.v)) {
      if (tag->kind != Tag::Kind::Start) continue;
      size_t column = columns && x >= 110 ? 1 : 0;
      if (tag->elem.is<model::FootnoteElem>()) out.markers.emplace_back(page, column);
      if (tag->elem.is<model::FootnoteEntry>()) out.entries.emplace_back(page, column);
    }
  }
}

NotePages compile_notes(const std::string& source, bool columns) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
  world.add_font_path(LANYX_MATH_TEST_FONT);
  world.add_source("/main.lnx", "#show math.equation: set text(font: \"round math\")\n" + source);
  auto r = compile(world);
  NotePages out;
  EXPECT_TRUE(r.output) << (r.output ? "" : r.output.error().front().message);
  if (!r.output) return out;
  for (size_t i = 0; i < r.output->pages().size(); ++i) note_pages(r.output->pages()[i].frame, i + 1, 0, columns, out);
  return out;
}

// A marker whose line fits, with the entry's room, only while the lines it
// must keep with it are not counted: the line then moves on to keep them,
// and its entry must move with it, never sit a page before it.
TEST(Footnotes, AnEntryStaysWithItsMarkerWhenTheLineMovesOnForTheLinesItKeeps) {
  const std::string setup =
      "#set page(width: 220pt, height: 180pt, margin: 15pt)\n"
      "#set text(font: \"DejaVu Serif\", size: 8pt)\n";
  const std::string floats =
      "#place(top, float: true, block(width: 100%, height: 30pt))\n"
      "#place(bottom, float: true, block(width: 100%, height: 20pt))\n";
  struct Case {
    const char* name;
    std::string body;
    bool columns = false;
  };
  const Case cases[] = {
      // The marker in the first line of a paragraph, which keeps the second
      // line with it (no orphan).
      {"orphan", floats + "#lorem(130)\n\nTall#footnote[#lorem(120)] #lorem(20)"},
      // The marker in the last line but one, which keeps the last line with
      // it (no widow).
      {"widow", floats + "#lorem(140)\n\n#lorem(24) Tall#footnote[#lorem(120)] #lorem(8)"},
      // In columns the entry belongs to the marker's column.
      {"column", "#set page(columns: 2)\n" + floats + "#lorem(70)\n\nTall#footnote[#lorem(60)] #lorem(12)", true},
  };
  for (const Case& c : cases) {
    NotePages pages = compile_notes(setup + c.body, c.columns);
    ASSERT_EQ(pages.markers.size(), 1u) << c.name;
    EXPECT_EQ(pages.entries, pages.markers) << c.name;
  }
}

// Whatever holds the marker's line, the entry starts on that line's page
// and column: a line of a paragraph, an item, a quote, a block that breaks
// or not, a cell, a heading, one inside the other. The text before the
// container grows word by word, so that the marker's line takes each place
// about the page's (or the column's) end; the sweep must carry it across.
TEST(Footnotes, AnEntryStartsInTheRegionOfItsMarkersLineWhateverHoldsIt) {
  const std::string setup =
      "#set page(width: 220pt, height: 180pt, margin: 15pt)\n"
      "#set text(font: \"DejaVu Serif\", size: 8pt)\n";
  const std::string note = "Tall#footnote[Entry #lorem(40)]";
  // The marker in the first line of what holds it, and in a later one.
  const std::string marked[] = {note + " #lorem(20)", "#lorem(14) " + note + " #lorem(8)"};
  struct Container {
    const char* name;
    std::string before, after;
    std::vector<std::string> own = {};  // what it holds, where the text around the marker is its own
  };
  const Container containers[] = {
      {"paragraph line", "", ""},
      {"list item", "- ", ""},
      {"enum item", "+ ", ""},
      {"quote", "#quote(block: true)[", "]"},
      {"breakable block", "#block[", "]"},
      {"unbreakable block", "#block(breakable: false)[", "]"},
      {"box", "#lorem(2) #box[", "]"},
      {"grid cell", "#grid(columns: 2, gutter: 4pt, [#lorem(6)], [", "])"},
      {"table cell", "#table(columns: 2, [#lorem(6)], [", "])"},
      {"heading", "= ", "\n\n#lorem(20)"},
      {"quote in a list item", "- #quote(block: true)[", "]"},
      {"block in a grid cell", "#grid(columns: 1, [#block[", "]])"},
      {"enum item in a table cell", "#table(columns: 1, [+ ", "])"},
      {"list in a block in a quote", "#quote(block: true)[#block[- ", "]]"},
      {"term item", "/ Term: ", ""},
      {"figure", "#figure(block[", "])"},
      {"figure with a caption", "#figure(caption: [Cap])[", "]"},
      {"breakable figure", "#show figure: set block(breakable: true)\n#figure(caption: [Cap])[", "]"},
      {"grid with spans and a header",
       "#grid(columns: 2, grid.header([H], [H]), grid.cell(rowspan: 2)[#lorem(6)], [#lorem(30)], grid.cell(colspan: 1)[",
       "], grid.cell(colspan: 2)[end])"},
      {"sticky heading", "#show heading: it => block(sticky: true)[#it.body]\n= ", "\n\n#lorem(20)"},
      {"pad", "#pad(left: 6pt)[", "]"},
      {"align", "#align(center)[", "]"},
      {"stack", "#stack(dir: ttb, spacing: 2pt, [#lorem(3)], [", "])"},
      {"move", "#move(dx: 2pt)[", "]"},
      {"inline equation", "#lorem(3) ", "", {"$x#footnote[Entry #lorem(40)]$ #lorem(20)"}},
      {"block equation", "#lorem(3)\n", "", {"$ x#footnote[Entry #lorem(40)] $ #lorem(8)"}},
      // The marker's line reaches below the marker: the other inner column
      // and the tall box take the room the entry must leave.
      {"columns in a block", "#block[#columns(2)[", "]]"},
      {"tall box in a block", "#block[", "]",
       {"#lorem(3) #box[" + note + " #lorem(20) \\ #lorem(2) \\ #lorem(2)] #lorem(10)",
        "#lorem(3) #box[#lorem(10) " + note + " #lorem(6) \\ #lorem(2) \\ #lorem(2)] #lorem(10)"}},
  };
  struct Layout {
    const char* name;
    std::string page;
    bool columns;
  };
  const Layout layouts[] = {{"one column", "", false}, {"two columns", "#set page(columns: 2)\n", true}};
  for (size_t l = 0; l < std::size(layouts); ++l) {
    const Layout& layout = layouts[l];
    for (size_t i = 0; i < std::size(containers); ++i) {
      // Where the sweep is sparse, every few containers, in turn by layout.
      if ((i + l) % kSweepStride != 0) continue;
      const Container& c = containers[i];
      std::vector<std::string> held =
          c.own.empty() ? std::vector<std::string>(std::begin(marked), std::end(marked)) : c.own;
      for (size_t m = 0; m < held.size(); ++m) {
        std::string name = std::string(layout.name) + ", " + c.name + ", marker " + std::to_string(m);
        auto compile_at = [&](size_t words) {
          return compile_notes(setup + layout.page + "#lorem(" + std::to_string(words) + ")\n\n" + c.before +
                                   held[m] + c.after + "\n",
                               layout.columns);
        };
        auto place = [&](size_t words) {
          NotePages pages = compile_at(words);
          return pages.markers.empty() ? std::pair<size_t, size_t>{} : pages.markers.back();
        };
        // The fewest words before that carry the marker past the first
        // region's end.
        auto first = place(0);
        size_t low = 0, high = 160;
        ASSERT_NE(place(high), first) << name;
        while (high - low > 1) {
          size_t mid = (low + high) / 2;
          (place(mid) == first ? low : high) = mid;
        }
        // Ten words either side, the count that carries it over among them.
        const size_t reach = 10 / kSweepStride * kSweepStride;
        for (size_t words = high > reach ? high - reach : high % kSweepStride; words <= high + reach;
             words += kSweepStride) {
          NotePages pages = compile_at(words);
          ASSERT_EQ(pages.markers.size(), 1u) << name << ", " << words << " words";
          EXPECT_EQ(pages.entries, pages.markers) << name << ", " << words << " words";
        }
      }
    }
  }
}

// The words of every text drawn on the pages, and whether a text of the
// body reaches down to the entries of footnotes in its column.
struct Drawn {
  std::vector<std::string> words;
  bool overlaps = false;
};
struct ColumnExtent {
  double body_bottom = -1e9, entries_top = 1e9;
};
void drawn_words(const lanyx_library::layout::Frame& frame, double x0, double y0, bool entry, bool columns,
                 std::vector<std::string>& words, ColumnExtent (&extent)[2]) {
  for (const auto& [pos, item] : frame.items()) {
    double x = x0 + pos.x.to_pt(), y = y0 + pos.y.to_pt();
    ColumnExtent& column = extent[columns && x >= 110 ? 1 : 0];
    if (const auto* g = std::get_if<lanyx_library::layout::GroupItem>(&item.v)) {
      bool is_entry = g->parent() && g->parent()->flag == 1;
      if (is_entry && !entry) column.entries_top = std::min(column.entries_top, y);
      drawn_words(g->frame, x, y, entry || is_entry, columns, words, extent);
    } else if (const auto* t = std::get_if<lanyx_library::text::TextItem>(&item.v)) {
      std::istringstream in{std::string(t->text.view())};
      for (std::string w; in >> w;) words.push_back(w);
      if (!entry) column.body_bottom = std::max(column.body_bottom, y);
    }
  }
}

Drawn compile_words(const std::string& source, bool columns) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  world.add_source("/main.lnx", source);
  auto r = compile(world);
  Drawn out;
  EXPECT_TRUE(r.output) << (r.output ? "" : r.output.error().front().message);
  if (!r.output) return out;
  for (const auto& page : r.output->pages()) {
    ColumnExtent extent[2];
    drawn_words(page.frame, 0, 0, false, columns, out.words, extent);
    for (const ColumnExtent& c : extent) out.overlaps |= c.body_bottom >= c.entries_top;
  }
  // A header repeats on every page the table reaches.
  std::erase(out.words, "Head");
  std::sort(out.words.begin(), out.words.end());
  return out;
}

// What a document's pages show of its flow: every word drawn, with the box
// it takes, where each footnote's marker is and where its entry starts.
struct FlowPages {
  std::optional<std::string> error;
  std::vector<std::string> words;
  // A text of an entry and one of the body whose boxes overlap, described,
  // if any.
  std::optional<std::string> overlap;
  // Footnotes whose entry starts on a page before its marker's, or in an
  // earlier page column than its marker's, or that have a marker but no
  // entry.
  std::vector<std::string> misplaced;
  size_t pages = 0;
};

// Half the narrowest gap between page columns in these documents (the
// default gutter, 4% of a page 220pt wide less its margins).
constexpr double kHalfGutter = 3.5;

// Where each footnote's marker is or its entry starts: the page, and across
// it, the marker's left edge or the entry's extent.
struct DrawnAt {
  size_t page;
  double x0, x1;
};
using PageOf = std::unordered_map<lanyx_library::introspection::Location, DrawnAt,
                                  lanyx_library::introspection::LocationHash>;

struct DrawnText {
  double x0, y0, x1, y1;
  std::string text;
  // Of an entry's text, the horizontal extent of the entry.
  std::optional<std::pair<double, double>> entry;
};

void flow_items(const lanyx_library::layout::Frame& frame, double x0, double y0, size_t page,
                std::optional<std::pair<double, double>> entry,
                std::vector<DrawnText>& texts, PageOf& markers, PageOf& entries) {
  using lanyx_library::introspection::Tag;
  for (const auto& [pos, item] : frame.items()) {
    double x = x0 + pos.x.to_pt(), y = y0 + pos.y.to_pt();
    if (const auto* g = std::get_if<lanyx_library::layout::GroupItem>(&item.v)) {
      const auto* parent = g->parent();
      bool is_entry = parent && parent->flag == 1;
      if (is_entry) entries.try_emplace(parent->location, DrawnAt{page, x, x + g->frame.width().to_pt()});
      auto within = entry;
      if (is_entry && !within) within = std::pair{x, x + g->frame.width().to_pt()};
      flow_items(g->frame, x, y, page, within, texts, markers, entries);
    } else if (const auto* t = std::get_if<lanyx_library::text::TextItem>(&item.v)) {
      // From the baseline up to about the height of a capital: the lines of
      // a paragraph never reach into each other's.
      double size = t->size().to_pt();
      texts.push_back(DrawnText{x, y - 0.7 * size, x + t->width().to_pt(), y, std::string(t->text.view()), entry});
    } else if (const auto* tag = std::get_if<Tag>(&item.v)) {
      if (tag->kind == Tag::Kind::Start && tag->elem.is<lanyx_library::model::FootnoteElem>()) {
        if (auto loc = tag->elem.location()) markers.try_emplace(*loc, DrawnAt{page, x, x});
      }
    }
  }
}

FlowPages compile_flow(const std::string& source) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
  world.add_source("/main.lnx", source);
  auto r = compile(world);
  FlowPages out;
  if (!r.output) {
    out.error = r.output.error().front().message;
    return out;
  }
  PageOf markers, entries;
  out.pages = r.output->pages().size();
  for (size_t p = 0; p < out.pages; ++p) {
    std::vector<DrawnText> texts;
    flow_items(r.output->pages()[p].frame, 0, 0, p + 1, std::nullopt, texts, markers, entries);
    for (size_t i = 0; i < texts.size() && !out.overlap; ++i) {
      for (size_t j = i + 1; j < texts.size(); ++j) {
        const DrawnText &a = texts[i], &b = texts[j];
        constexpr double tolerance = 0.05;
        // A word of the body that starts in the entry's column; one too
        // long for its column may reach into the next.
        auto crosses = [](const DrawnText& e, const DrawnText& t) {
          return e.entry && !t.entry && t.x0 >= e.entry->first - tolerance && t.x0 < e.entry->second;
        };
        if ((crosses(a, b) || crosses(b, a)) && a.x0 + tolerance < b.x1 && b.x0 + tolerance < a.x1 && a.y0 + tolerance < b.y1 &&
            b.y0 + tolerance < a.y1) {
          out.overlap = fmt::format("page {}: \"{}\" at ({:.2f},{:.2f}) and \"{}\" at ({:.2f},{:.2f})", p + 1,
                                    a.text, a.x0, a.y1, b.text, b.x0, b.y1);
          break;
        }
      }
    }
    for (const DrawnText& t : texts) {
      std::istringstream in{t.text};
      for (std::string w; in >> w;) out.words.push_back(w);
    }
  }
  for (const auto& [loc, marker] : markers) {
    auto it = entries.find(loc);
    if (it == entries.end()) {
      out.misplaced.push_back(fmt::format("marker on page {} without an entry", marker.page));
    } else if (it->second.page < marker.page) {
      out.misplaced.push_back(fmt::format("marker on page {}, entry on page {}", marker.page, it->second.page));
    } else if (it->second.page == marker.page && marker.x0 >= it->second.x1 + kHalfGutter) {
      // An entry spans its page column: a marker past the gutter right of
      // it is in a later column (the pages here run left to right). A table
      // wider than its column may reach into the gutter.
      out.misplaced.push_back(fmt::format("marker on page {} at x {:.2f}, entry in an earlier column ({:.2f}-{:.2f})",
                                          marker.page, marker.x0, it->second.x0, it->second.x1));
    }
  }
  // A header repeats on every page the table reaches.
  std::erase_if(out.words, [](const std::string& w) { return w.starts_with("Head"); });
  std::sort(out.words.begin(), out.words.end());
  return out;
}

// Expects the document `setup` + `body` to lay out with every word of it
// drawn once (as on one tall page), no entry before its marker and no
// entry over the body.
void expect_flow(const std::string& name, const std::string& setup, const std::string& body) {
  FlowPages paged = compile_flow(setup + body);
  ASSERT_FALSE(paged.error) << name << ": " << *paged.error;
  FlowPages whole = compile_flow(setup + "#set page(height: 20000pt, columns: 1)\n" + body);
  ASSERT_FALSE(whole.error) << name << ", on one page: " << *whole.error;
  EXPECT_EQ(paged.words, whole.words) << name;
  EXPECT_FALSE(paged.overlap) << name << ": " << paged.overlap.value_or("");
  EXPECT_EQ(paged.misplaced, std::vector<std::string>{}) << name;
}

// The words w`from` to w`to`, each unique, as a generated document writes them.
std::string words(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += fmt::format("{}w{}", i == from ? "" : " ", i);
  return out;
}

// Documents that lay out without their footnotes must lay out with them,
// every word once, no entry before its marker, nothing drawn over anything.
TEST(Footnotes, NeverMakeADocumentFailRepeatOrMisplaceText) {
  const std::string small =
      "#set page(width: 220pt, height: 180pt, margin: 15pt)\n"
      "#set text(font: \"DejaVu Serif\", size: 8pt)\n";
  struct Case {
    const char* name;
    std::string setup, body;
  };
  const Case cases[] = {
      // A region that shows only a table's repeated header or an empty piece
      // of a row takes nothing of the flow.
      {"long entry in a table cell", small,
       "#table(columns: 2, [a], [b], [M#footnote[#lorem(120)]], [x], "
       "..range(30).map(i => ([s#i], [t#i])).flatten())\n"},
      {"long entry in a table cell, A4 in two columns",
       "#set page(paper: \"a4\", columns: 2)\n#set text(font: \"DejaVu Serif\")\n",
       "#table(columns: 2, [a], [b], [M#footnote[#lorem(600)]], [x], "
       "..range(30).map(i => ([s#i], [t#i])).flatten())\n"},
      {"table with a header in a padded block",
       "#set page(width: 200pt, height: 233pt, margin: 22pt)\n#set text(font: \"DejaVu Serif\")\n",
       "#block(inset: 6pt)[a #table(columns: 2, table.header([h]), [b c], [d#footnote[#lorem(60)] e f g h i])]\n"},
      {"heading in inner columns",
       "#set page(width: 200pt, height: 168pt, margin: 23pt)\n#set text(font: \"DejaVu Serif\")\n",
       "#columns(2)[Intro\n=== Notes\nText#footnote[#lorem(11)] #box(height: 60pt, width: 10pt, fill: gray) end]\n"},
      {"column break in a grid cell", "#set text(font: \"DejaVu Serif\")\n",
       "#grid(inset: 5pt, [#colbreak() x])\n#footnote[f]\n"},
      // The row with the marker in three page columns, under a header.
      {"table with a header in three columns", small + "#set page(columns: 3)\n",
       "#table(columns: 2, table.header[*Head HeadA*][*Head HeadB*], [r0 w0 w1 w2], [r1 w0 w1 w2], "
       "[MARK#footnote[ENTRY #lorem(25)] w0 w1 w2 w3 w4 w5], [x], "
       "..range(20).map(i => ([s#i w0 w1 w2], [t#i])).flatten())\n"},
      // A marker in a float over the whole page, whose entry continues on
      // the next page.
      {"float over the page, entry continued",
       "#set page(width: 200pt, height: 200pt)\n#set text(font: \"DejaVu Serif\", size: 7pt)\n",
       "#lorem(49)\n#place(bottom, float: true, scope: \"parent\", block[m#footnote[#lorem(99)]])\n"},
      {"float over the page, A4", "#set page(paper: \"a4\")\n#set text(font: \"DejaVu Serif\")\n",
       "#lorem(300)\n#place(bottom, float: true, scope: \"parent\", block[m#footnote[#lorem(500)]])\n"},
      {"float over the page, A4 in two columns",
       "#set page(paper: \"a4\", columns: 2)\n#set text(font: \"DejaVu Serif\")\n",
       "#lorem(300)\n#place(bottom, float: true, scope: \"parent\", block[m#footnote[#lorem(500)]])\n"},
      // A heading that moves on with what follows it in its block.
      {"heading in a block",
       "#set page(width: 200pt, height: 134pt, margin: 23pt)\n#set text(font: \"DejaVu Serif\")\n",
       "#block[#heading(level: 2)[Title#footnote[#lorem(20)]] Body.]\n"},
      {"heading in a block, A4", "#set page(paper: \"a4\")\n#set text(font: \"DejaVu Serif\")\n",
       "#block[#heading(level: 2)[Title#footnote[#lorem(880)]] Body.]\n"},
      // The entry's own footnote, placed after it, moves the marker's line
      // on to the next page column: both entries go with it.
      {"entry at the foot of column 1, its marker in column 2", small + "#set page(columns: 3)\n",
       "#lorem(45)\n\n#block[M#footnote[Entry #lorem(12) N#footnote[Inner #lorem(30)]] #lorem(8)]\n"},
      {"entry at the foot of a page, its marker on the next", small + "#set page(columns: 3)\n",
       "#lorem(24)\n\n#block[M#footnote[Entry #lorem(12) N#footnote[Inner #lorem(30)]] #lorem(8)]\n"},
      // Shrunk from random documents: entries that find no room below their
      // markers' lines in grid cells.
      {"grid cells with long entries and a column break",
       "#set page(width: 217pt, height: 87pt, margin: 23pt, columns: 1)\n#set text(font: \"DejaVu Sans\", size: 8pt)\n",
       "#grid(columns: 1, gutter: 4pt, [#quote(block: true)[" + words(1, 11) + "#footnote[" + words(12, 38) +
           "]]], [w39 w40 w41#footnote[" + words(42, 74) + "\n\n" + words(75, 117) + "#footnote[" + words(118, 125) +
           "]]], [#block[#colbreak()\n\nw126 w127]])\n"},
      // An unbreakable block that a breakable one moved on to the next
      // column, where the entry of its own footnote takes room: the block
      // is measured against the column's whole height, so that it moves on
      // again rather than being squeezed into the room the entry leaves.
      {"unbreakable block resumed in a quote above its entry",
       "#set page(width: 272pt, height: 99pt, margin: 27pt, columns: 3)\n#set text(font: \"DejaVu Sans\", size: 6pt)\n",
       "#quote(block: true)[#terms.item[w1][]\n\n#block(breakable: false)[" + words(2, 9) + "#footnote[" +
           words(10, 19) + "] " + words(20, 24) + "]]\n"},
      {"entry taller than the page in a grid cell, two columns",
       "#set page(width: 354pt, height: 115pt, margin: 13pt, columns: 2)\n#set text(font: \"DejaVu Sans\", size: "
       "7pt)\n",
       "#grid(columns: 1, gutter: 4pt, [w1#footnote[" + words(2, 157) + "]], [" + words(158, 166) + "])\n"},
      // The entries carry the grid over so many pages that a cell laid out
      // again from the grid's start has more of them before its last region
      // than a flow tries in vain: the block that starts with a column break
      // moves on from each of them.
      {"grid over many pages, a cell's block starting with a column break",
       "#set page(width: 217pt, height: 89pt, margin: 23pt, columns: 1)\n#set text(size: 8pt)\n",
       "#grid(columns: 1, gutter: 4pt, [#block[#quote(block: true)[" + words(1, 9) + "#footnote[w10 w11] " +
           words(12, 41) + "#footnote[w42 w43]\n\n" + words(44, 64) + "#footnote[" + words(65, 91) + "]]]], [" +
           words(92, 96) + "#footnote[" + words(97, 135) + "\n\n" + words(136, 168) + "\n\n" + words(169, 182) +
           "#footnote[" + words(183, 191) + "]]], [#block[#colbreak()\n\nw192 w193]])\n"},
      // The unbreakable block above its entry again, in a term's description.
      {"unbreakable block resumed in a term above its entry",
       "#set page(width: 272pt, height: 99pt, margin: 27pt, columns: 3)\n#set text(font: \"DejaVu Sans\", size: 6pt)\n",
       "#terms.item[w1][#block(breakable: false)[" + words(2, 9) + "#footnote[" + words(10, 19) +
           "] " + words(20, 24) + "]]\n"},
      // The grid over many pages again, inside an enum item.
      {"grid in an enum item over many pages, a cell's block starting with a column break",
       "#set page(width: 217pt, height: 89pt, margin: 23pt, columns: 1)\n#set text(size: 8pt)\n",
       "#enum.item[#grid(columns: 1, gutter: 4pt, [#block[#quote(block: true)[" + words(1, 9) + "#footnote[w10 w11] " +
           words(12, 41) + "#footnote[w42 w43]\n\n" + words(44, 64) + "#footnote[" + words(65, 91) + "]]]], [" +
           words(92, 96) + "#footnote[" + words(97, 135) + "\n\n" + words(136, 168) + "\n\n" + words(169, 182) +
           "#footnote[" + words(183, 191) + "]]], [#block[#colbreak()\n\nw192 w193]])]\n"},
      // The entries leave each page less room than a line with a tall box
      // in a table cell takes: the line, fitting none of the pieces the row
      // is offered, is placed where it is, not moved on to the last of them
      // (which the row, continued, then offers again a page further on).
      {"line taller than every piece of its row",
       "#set page(width: 305pt, height: 126pt, margin: 28pt, columns: 1)\n#set text(font: \"DejaVu Sans\", size: 8pt)\n",
       "#table(columns: 1, gutter: 4pt, table.header([Head]), [" + words(1, 21) + "#footnote[" + words(22, 28) + "] " +
           words(29, 39) + "#footnote[" + words(40, 42) + "#footnote[" + words(43, 80) + "] " + words(81, 87) + "] " +
           words(88, 93) + "#footnote[" + words(94, 99) + "]], [" + words(100, 127) + "#footnote[" + words(128, 141) +
           "#footnote[" + words(142, 147) + "]]], [w148], [" + words(149, 161) + "#footnote[" + words(162, 166) + "] " +
           words(167, 185) + "#footnote[" + words(186, 188) + "] " + words(189, 194) + "], [#block[#block[#block[" +
           words(195, 218) + "#footnote[" + words(219, 226) + "] #box(width: 8pt, height: 44.8pt, fill: gray) " +
           words(227, 239) + "\n\n" + words(240, 276) + "\n\n" + words(277, 290) + "]]]])\n"},
      // A grid with a header resumed in inner columns, the entries in its
      // cells long: in the last column it is offered, laid out as it was
      // drawn, the grid gives that column an empty piece, which is drawn
      // there rather than handed on to an identical column again and again.
      {"grid with a header in inner columns, long entries",
       "#set page(width: 260pt, height: 147pt, margin: 13pt, columns: 1)\n#set text(font: \"DejaVu Sans\", size: 9pt)\n",
       "#columns(2)[#grid(columns: 1, gutter: 4pt, grid.header([Head]), [" + words(1, 5) + "], [" + words(6, 13) +
           "#footnote[" + words(14, 20) + "] " + words(21, 24) + "#footnote[" + words(25, 55) + "]], [" + words(56, 60) +
           "#footnote[" + words(61, 140) + "\n\n" + words(141, 157) + "]], [" + words(158, 161) +
           " #box(width: 8pt, height: 38.7pt, fill: gray)])]\n"},
      // An entry a column long continues at the top of the next page's
      // first column, where the resumed block must stay whole: the entry
      // waits for the next column rather than lie under the block's piece.
      {"entry continued below a resumed piece that stays whole",
       "#set page(width: 375pt, height: 201pt, margin: 26pt, columns: 2)\n#set text(font: \"DejaVu Sans\", size: "
       "7pt)\n",
       "#block[#place(top, float: true, scope: \"parent\", block(width: 100%)[" + words(1, 10) + "])\n\n#terms.item[w11][" +
           words(12, 16) + " #box(width: 8pt, height: 47.7pt, fill: gray) " + words(17, 22) + "]\n\n#terms.item[w23][w24 " +
           "w25#footnote[" + words(26, 34) + "] " + words(35, 40) + "#footnote[" + words(41, 44) + "] " + words(45, 59) +
           "#footnote[" + words(60, 116) + "\n\n" + words(117, 181) + "\n\n" + words(182, 211) + "#footnote[] " +
           words(212, 230) + "\n\n" + words(231, 249) + "#footnote[] " + words(250, 303) + "\n\n" + words(304, 328) +
           "] w329 w330#footnote[] " + words(331, 335) + "]\n\n#terms.item[w336][]]\n"},
      // The same in the page's last column, which no later region offers
      // more room than: the entry waits for the next page all the same.
      {"entry continued below a resumed piece in a page's last column",
       "#set page(width: 375pt, height: 311pt, margin: 26pt, columns: 2)\n#set text(font: \"DejaVu Sans\", size: "
       "7pt)\n",
       "#block[#place(top, float: true, scope: \"parent\", block(width: 100%)[" + words(1, 10) + "])\n\n#terms.item[w11][" +
           words(12, 16) + " #box(width: 8pt, height: 82.9pt, fill: gray) " + words(17, 22) + "]\n\n#terms.item[w23][w24 " +
           "w25#footnote[" + words(26, 34) + "] " + words(35, 40) + "#footnote[" + words(41, 44) + "] " + words(45, 59) +
           "#footnote[" + words(60, 134) + "\n\n" + words(135, 141) + "\n\n" + words(142, 198) + "\n\n" +
           words(199, 263) + "\n\n" + words(264, 293) + "#footnote[] " + words(294, 312) + "\n\n" + words(313, 331) +
           "#footnote[] " + words(332, 385) + "\n\n" + words(386, 410) + "] w411 w412#footnote[] " + words(413, 417) +
           "]\n\n#terms.item[w418][]]\n"},
      // A float over the page leaves the next page's columns too little room
      // for the entry's continued piece: it waits for the page after.
      {"entry continued on a page a float over the page makes smaller",
       "#set page(width: 271pt, height: 72pt, margin: 10pt, columns: 2)\n#set text(font: \"DejaVu Sans\", size: 8pt)\n",
       words(1, 6) + "#footnote[" + words(7, 73) + "\n\n" + words(74, 97) +
           "]\n\n#place(top, float: true, scope: \"parent\", block(width: 100%)[" + words(98, 108) + "])\n"},
  };
  for (const Case& c : cases) expect_flow(c.name, c.setup, c.body);
}

// The shapes of those documents, each with a short entry and with one
// taller than a column, in one to three page columns, with the text before
// them growing so that the marker takes each place about a page's end.
TEST(Footnotes, NeverFailRepeatOrMisplaceTextWhateverHoldsThem) {
  const std::string setup =
      "#set page(width: 220pt, height: 180pt, margin: 15pt)\n"
      "#set text(font: \"DejaVu Serif\", size: 8pt)\n";
  // `@` stands for the marker with its footnote.
  const char* holders[][2] = {
      {"table cell", "#table(columns: 2, [a], [b], [M@], [x], ..range(12).map(i => ([s#i], [t#i])).flatten())"},
      {"table with a repeated header",
       "#table(columns: 2, table.header[*Head HeadA*][*Head HeadB*], [r0 w0 w1], [MARK@ w0 w1 w2 w3 w4], [x], "
       "..range(12).map(i => ([s#i w0 w1], [t#i])).flatten())"},
      {"header table in a padded block",
       "#block(inset: 6pt)[a #table(columns: 2, table.header([Head]), [b c], [d@ e f g h i])]"},
      {"heading in inner columns",
       "#columns(2)[Intro\n=== Notes\nText@ #box(height: 60pt, width: 10pt, fill: gray) end]"},
      {"column break in a grid cell", "#grid(inset: 5pt, [#colbreak() x])\nT@"},
      {"float over the page", "#place(bottom, float: true, scope: \"parent\", block[m@])"},
      {"heading in a block", "#block[#heading(level: 2)[Title@] Body.]"},
      {"inner columns in an unbreakable block in a block",
       "#block[#block(breakable: false)[#columns(2)[#lorem(30) M@ #lorem(10)]]]"},
      {"list item in a quote", "#quote(block: true)[- #lorem(10)\n- M@ #lorem(6)]"},
  };
  const char* notes[] = {"#footnote[Entry #lorem(12)]", "#footnote[Entry #lorem(150)]",
                         // An entry whose own footnote takes room once the
                         // entry is placed.
                         "#footnote[Entry #lorem(12) N#footnote[Inner #lorem(30)]]"};
  size_t step = 0;
  for (const auto& [name, holder] : holders) {
    for (const char* note : notes) {
      std::string body = holder;
      body.replace(body.find('@'), 1, note);
      for (size_t columns = 1; columns <= 3; ++columns) {
        for (size_t words : {0, 40, 80, 120}) {
          if (step++ % kSweepStride != 0) continue;
          std::string page = "#set page(columns: " + std::to_string(columns) + ")\n";
          std::string text = "#lorem(" + std::to_string(words) + ")\n\n" + body + "\n";
          expect_flow(fmt::format("{}, {}, {} columns, {} words", name, note, columns, words), setup + page, text);
        }
      }
    }
  }
}

// A block resumed in a later region is laid out again from its start; the
// pieces it gave the earlier regions must come out as they were drawn even
// when the later region has become smaller (here by the entry of a footnote
// in the resumed piece). Every word is drawn once, whatever holds it and
// wherever the break falls, above the entries, and the entry stays on its
// marker's page.
TEST(Footnotes, ABlockResumedInASmallerRegionDrawsEveryLineOnce) {
  const std::string setup =
      "#set page(width: 220pt, height: 180pt, margin: 15pt)\n"
      "#set text(font: \"DejaVu Serif\", size: 8pt)\n";
  const std::string note = "Tall#footnote[Entry #lorem(40)] #lorem(20)";
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"table with a header", "#table(columns: 1, table.header([Head]), [#lorem(30)], [" + note + "])"},
      {"table", "#table(columns: 1, [#lorem(30)], [" + note + "])"},
      {"grid", "#grid(columns: 2, gutter: 4pt, [#lorem(20)], [#lorem(30) " + note + "])"},
      {"list", "- #lorem(30)\n- " + note},
      {"quote", "#quote(block: true)[#lorem(30) " + note + "]"},
      {"breakable block", "#block[#lorem(30)\n\n" + note + "]"},
      {"block in a table cell", "#table(columns: 1, table.header([Head]), [#block[#lorem(30)\n\n" + note + "]])"},
      {"table before a float", "#table(columns: 1, table.header([Head]), [#lorem(30)], [" + note +
                                   "])\n#place(bottom, float: true, block(width: 100%, height: 30pt))"},
      {"list in a quote in a grid cell", "#grid(columns: 1, [#quote(block: true)[- #lorem(30)\n- " + note + "]])"},
  };
  for (const Case& c : cases) {
    for (size_t words = 0; words <= 120; words += 2 * kSweepStride) {
      std::string body = "#lorem(" + std::to_string(words) + ")\n\n" + c.body + "\n";
      auto whole = compile_words("#set page(width: 220pt, height: auto, margin: 15pt)\n"
                                 "#set text(font: \"DejaVu Serif\", size: 8pt)\n" + body,
                                 false)
                       .words;
      for (const char* layout : {"", "#set page(columns: 2)\n"}) {
        std::string name = std::string(layout) + c.name + ", " + std::to_string(words) + " words";
        bool columns = *layout != '\0';
        Drawn drawn = compile_words(setup + layout + body, columns);
        ASSERT_EQ(drawn.words, whole) << name;
        EXPECT_FALSE(drawn.overlaps) << name;
        NotePages pages = compile_notes(setup + layout + body, columns);
        ASSERT_EQ(pages.markers.size(), 1u) << name;
        std::vector<size_t> marker_pages, entry_pages;
        for (auto [page, column] : pages.markers) marker_pages.push_back(page);
        for (auto [page, column] : pages.entries) entry_pages.push_back(page);
        EXPECT_EQ(entry_pages, marker_pages) << name;
      }
    }
  }
}

// A row over more regions than are laid out again from its start: its later
// pieces come from where its cells stand. A marker far into the row, at the
// top of a column, lost its line there to the room its entry took (the
// lines kept with it, the repeated header and the cell's inset need more),
// and so in every column after it, which showed only the header, until the
// marker and its entry stood pages on. It stays with its entry instead.
TEST(Footnotes, AMarkerFarIntoALongRowHasItsEntryOnItsPage) {
  const std::string setup =
      "#set page(width: 220pt, height: 180pt, margin: 15pt, columns: 2)\n"
      "#set text(font: \"DejaVu Serif\", size: 8pt)\n";
  // The cell holds the marker's paragraph in a block, or as it is: in the
  // second, the paragraph's first two lines stay together, and the marker's
  // line at a column's top lost the room its entry took.
  const char* cells[] = {"#block[#lorem(400)\n\nTall#footnote[Entry #lorem(40)] #lorem(20)]",
                         "#lorem(200)\n\nTall#footnote[Entry #lorem(40)] #lorem(20)"};
  for (const char* cell : cells) {
    // Words before the table that brought such a marker to a column's top.
    for (int words : {0, 6, 12, 18, 78, 84, 96}) {
      std::string body =
          "#lorem(" + std::to_string(words) + ")\n\n#table(columns: 1, table.header([Head]), [" + cell + "])\n";
      NotePages pages = compile_notes(setup + body, true);
      ASSERT_EQ(pages.markers.size(), 1u) << words;
      ASSERT_EQ(pages.entries.size(), 1u) << words;
      EXPECT_EQ(pages.entries[0].first, pages.markers[0].first) << words << " words before the table: " << cell;
    }
  }
}

// The same over the shapes of its kind: one to three page columns, cells
// of several lengths with the marker's paragraph in a block or not, short
// and long entries, and the marker brought to every height of its column by
// the words before the table. Each document is laid out afresh: a layout
// found in the caches from a neighbour goes on without the states of a
// fresh one. No entry stands before its marker, and each stands on its
// marker's page, but for the few listed that still go a page later.
TEST(Footnotes, MarkersInLongRowsHaveTheirEntriesOnTheirPagesWhereverTheyFall) {
  // Sanitized builds take every fifth of the word counts.
  const int step = lanyx_test::kSanitizedSlower > 1 ? 20 : 4;
  // (columns, words in the cell, words in the entry, in a block, words
  // before the table) of the shapes whose entry still goes a page later:
  // none since a table's piece taken up in the rooms its layout had is the
  // piece that layout drew (the marker's line in a block, alone at a
  // column's top of three, was kept as a replay of its row made it, and the
  // entry found no room below it).
  const std::set<std::tuple<int, int, int, bool, int>> later = {};
  for (int columns : {1, 2, 3}) {
    for (int cell : {150, 200, 300}) {
      for (int entry : {40, 80}) {
        for (bool block : {false, true}) {
          for (int words = 0; words <= 120; words += step) {
            std::string body = "#lorem(" + std::to_string(cell) + ")\n\nTall#footnote[Entry #lorem(" +
                               std::to_string(entry) + ")] #lorem(20)";
            if (block) body = "#block[" + body + "]";
            std::string source =
                "#set page(width: 220pt, height: 180pt, margin: 15pt, columns: " + std::to_string(columns) +
                ")\n#set text(font: \"DejaVu Serif\", size: 8pt)\n#lorem(" + std::to_string(words) +
                ")\n\n#table(columns: 1, table.header([Head]), [" + body + "])\n";
            std::string shape = fmt::format("{} columns, {} words in the cell{}, {} in the entry, {} before", columns,
                                            cell, block ? " (in a block)" : "", entry, words);
            lanyx_utils::memo::evict(0);
            NotePages pages = compile_notes(source, columns > 1);
            ASSERT_EQ(pages.markers.size(), 1u) << shape;
            ASSERT_EQ(pages.entries.size(), 1u) << shape;
            size_t expected = pages.markers[0].first + (later.contains({columns, cell, entry, block, words}) ? 1 : 0);
            EXPECT_EQ(pages.entries[0].first, expected) << shape;
          }
        }
      }
    }
  }
}

// Many markers, each in a line whose entry finds no room below it even at
// the top of a column, under a header that every column repeats. Holding
// such a line back gains nothing: the next column repeats the header above
// it in no more room. Each line went on alone to a column that showed only
// the header before, and the document took twice its pages; its entry then
// stood a page after its marker wherever the marker was in the second of
// two columns. The line stays, with its entry in the next column.
TEST(Footnotes, MarkersWhoseEntriesFitNowhereBesideThemLeaveNoColumnWithOnlyAHeader) {
  auto lines = [](int n, const std::string& sep) {
    std::string out;
    for (int i = 0; i < n; ++i) {
      if (i > 0) out += sep;
      out +=
          "Line " + std::to_string(i) + " with a few words#footnote[Note " + std::to_string(i) + " with words] in it.";
    }
    return out;
  };
  constexpr int kLines = 8;
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"block in a cell", "#table(columns: 1, table.header([Head]), [#block[" + lines(kLines, "\n\n") + "]])"},
      {"cell", "#table(columns: 1, table.header([Head]), [" + lines(kLines, "\n\n") + "])"},
      {"cell of a grid with gutters",
       "#grid(columns: 1, gutter: 4pt, grid.header([Head]), [" + lines(kLines, "\n\n") + "])"},
      {"rows", "#table(columns: 1, table.header([Head]), [" + lines(kLines, "], [") + "])"},
  };
  for (const Case& c : cases) {
    for (int columns : {1, 2}) {
      // From the first height at which the header and a whole line fit a
      // column (below it, each line breaks over two).
      for (int height = 76; height <= 124; height += 4) {
        std::string source = fmt::format(
            "#set page(width: {}pt, height: {}pt, margin: 15pt, columns: {})\n"
            "#set text(font: \"DejaVu Serif\", size: 8pt)\n{}\n",
            columns == 1 ? 125 : 220, height, columns, c.body);
        std::string name = fmt::format("{}, {} columns, {}pt", c.name, columns, height);
        NotePages pages = compile_notes(source, columns > 1);
        ASSERT_EQ(pages.markers.size(), size_t(kLines)) << name;
        ASSERT_EQ(pages.entries.size(), size_t(kLines)) << name;
        size_t last_page = 0;
        for (size_t i = 0; i < pages.markers.size(); ++i) {
          auto [page, column] = pages.markers[i];
          EXPECT_GE(pages.entries[i], pages.markers[i]) << name << ", note " << i;
          // A marker in the first of two columns has its entry beside it.
          if (columns > 1 && column == 0) {
            EXPECT_EQ(pages.entries[i].first, page) << name << ", note " << i;
          }
          last_page = std::max({last_page, page, pages.entries[i].first});
        }
        // A line and its entry take two columns at most.
        EXPECT_LE(last_page * size_t(columns), size_t(2 * kLines + 1)) << name;
      }
    }
  }
}

// A marker in a float at the top or the bottom of its column or of the
// whole page, or in a float of a block. Its entry
// goes to the foot of the marker's page, once, however often the float has
// the page laid out again.
TEST(Footnotes, AMarkerInAFloatHasItsEntryOnItsPage) {
  const std::string setup =
      "#set page(width: 220pt, height: 180pt, margin: 15pt)\n"
      "#set text(font: \"DejaVu Serif\", size: 8pt)\n";
  const char* placed[] = {
      "#place(top, float: true)[F#footnote[Entry #lorem(8)]]",
      "#place(bottom, float: true)[F#footnote[Entry #lorem(8)]]",
      "#place(top, float: true, scope: \"parent\")[F#footnote[Entry #lorem(8)]]",
      "#place(bottom, float: true, scope: \"parent\")[F#footnote[Entry #lorem(8)] G#footnote[More]]",
      "#block[#place(top, float: true, scope: \"parent\")[F#footnote[Entry #lorem(8)]]]",
  };
  for (const char* columns : {"", "#set page(columns: 2)\n"}) {
    for (const char* p : placed) {
      for (size_t words : {0, 90, 170}) {
        std::string body = "#lorem(" + std::to_string(words) + ")\n" + p + "\n#lorem(60)\n";
        NotePages pages = compile_notes(setup + columns + body, false);
        ASSERT_FALSE(pages.markers.empty()) << columns << body;
        std::vector<size_t> marker_pages, entry_pages;
        for (auto [page, column] : pages.markers) marker_pages.push_back(page);
        for (auto [page, column] : pages.entries) entry_pages.push_back(page);
        EXPECT_EQ(entry_pages, marker_pages) << columns << body;
      }
    }
  }
}

// Many markers in many containers over many pages and columns: every entry
// starts where its marker is, and holding entries back never costs more
// than a few layouts of a column (the bound only a runaway would reach).
TEST(Footnotes, ManyMarkersEachStartTheirEntryWhereTheyAre) {
  for (bool columns : {false, true}) {
    std::string source =
        "#set page(width: 220pt, height: 180pt, margin: 15pt)\n"
        "#set text(font: \"DejaVu Serif\", size: 8pt)\n";
    if (columns) source += "#set page(columns: 2)\n";
    const char* holders[][2] = {{"- ", ""}, {"#quote(block: true)[", "]"}, {"#block[", "]"},
                                {"#table(columns: 2, [#lorem(4)], [", "])"}, {"= ", "\n\n#lorem(9)"},
                                {"#block[#columns(2)[", "]]"}};
    for (size_t i = 0; i < 300; ++i) {
      const auto& h = holders[i % std::size(holders)];
      source += std::string(h[0]) + "#lorem(" + std::to_string(3 + i % 13) + ") Tall#footnote[Entry #lorem(" +
                std::to_string(4 + i % 23) + ")] #lorem(" + std::to_string(2 + i % 17) + ")" + h[1] + "\n\n";
    }
    // A marker sixteen boxes deep (about as deep as layout goes), whose line
    // each box's line carries down.
    source +=
        "#let b = [Tall#footnote[Entry #lorem(9)]]\n#for i in range(16) { b = box(b) }\n"
        "#block[#lorem(20) #b #lorem(20)]\n";
    auto begin = std::chrono::steady_clock::now();
    NotePages pages = compile_notes(source, columns);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(120) * lanyx_test::kSanitizedSlower)
        << columns;
    ASSERT_EQ(pages.markers.size(), 301u) << columns;
    EXPECT_EQ(pages.entries, pages.markers) << columns;
  }
}

TEST(Footnotes, RepeatedThroughALabelShareOneEntry) {
  // The second marker shows the first footnote's number and adds no entry.
  Compiled out = compile_page("A#footnote[Note] <n> B#footnote(<n>) C@n");
  ASSERT_TRUE(out.errors.empty()) << out.errors[0];
  size_t entries = 0;
  for (size_t at = out.pages.find("start entry"); at != std::string::npos; at = out.pages.find("start entry", at + 1))
    ++entries;
  EXPECT_EQ(entries, 1u) << out.pages;
  EXPECT_EQ(out.pages.find("text \"2\""), std::string::npos) << out.pages;
}

TEST(Footnotes, NestedEntriesThatDoNotFitWaitForTheNextPage) {
  // Ten footnotes, each in the previous one's body. Page 1 holds the line
  // and the entries that fit under it (11.46 each with their gap); the
  // others follow on page 2. The marker's line stays with its entry, and no
  // page grows past its height.
  std::string nest = "N";
  for (int i = 0; i < 9; ++i) nest = "N#footnote[" + nest + "]";
  Compiled out = compile_page("A#footnote[" + nest + "]");
  ASSERT_TRUE(out.errors.empty()) << out.errors[0];
  std::vector<std::string> pages;
  std::vector<size_t> entries;
  std::istringstream lines(out.pages);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("page ", 0) == 0) {
      pages.push_back(line);
      entries.push_back(0);
    } else if (line.find("start entry") != std::string::npos) {
      ++entries.back();
    }
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"page 1 #1 100x100", "page 2 #2 100x100"}));
  EXPECT_EQ(entries, (std::vector<size_t>{5, 5}));
  EXPECT_LT(out.pages.find("text \"A\""), out.pages.find("page 2"));
}

TEST(Footnotes, FailWithTheirMessages) {
  struct Error {
    const char* source;
    const char* message;
    const char* hint;
  } cases[] = {
      // A repeating footnote must name another footnote.
      {"A#footnote(<a>) <a>", "footnote cannot reference itself", nullptr},
      {"= H <h>\nA#footnote(<h>)", "referenced element should be a footnote", nullptr},
      {"A#footnote(<b>) <a> B#footnote(<a>) <b>", "footnotes reference each other in a cycle", nullptr},
      // An entry made by hand from a new footnote has nothing to number.
      {"#footnote.entry(footnote[x])", "footnote entry must have a location",
       "try using a query or a show rule to customize the footnote instead"},
  };
  for (const auto& c : cases) {
    Compiled out = compile_page(c.source);
    ASSERT_FALSE(out.errors.empty()) << c.source;
    for (const auto& e : out.errors) EXPECT_EQ(e, c.message) << c.source;
    EXPECT_EQ(out.hints, c.hint ? std::vector<std::string>{c.hint} : std::vector<std::string>{}) << c.source;
  }
}

TEST(Footnotes, EntriesNumberTheirFootnoteAsItWasWritten) {
  // The footnote's own numbering shows in the marker and the entry.
  Compiled own = compile_page("A#footnote(numbering: \"a\")[N]");
  ASSERT_TRUE(own.errors.empty()) << own.errors[0];
  EXPECT_EQ(own.pages.find("text \"1\""), std::string::npos) << own.pages;
  EXPECT_NE(own.pages.find("text \"a\""), own.pages.rfind("text \"a\"")) << own.pages;
  // A numbering set where the listing is laid out does not reach the entry.
  Compiled listing = compile_page("#show footnote.entry: set footnote(numbering: \"a\")\nA#footnote[N]");
  ASSERT_TRUE(listing.errors.empty()) << listing.errors[0];
  EXPECT_EQ(listing.pages.find("text \"a\""), std::string::npos) << listing.pages;
  // An entry made from a queried footnote has its location and number.
  Compiled queried = compile_page("A#footnote[N]\n#context footnote.entry(query(footnote).first())");
  ASSERT_TRUE(queried.errors.empty()) << queried.errors[0];
  size_t ones = 0;
  for (size_t at = queried.pages.find("text \"1\""); at != std::string::npos;
       at = queried.pages.find("text \"1\"", at + 1))
    ++ones;
  EXPECT_EQ(ones, 3u) << "marker, entry at the foot, entry in the text\n" << queried.pages;
}

TEST(Footnotes, ThatContainThemselvesAreCut) {
  // Every entry brings a new footnote: the chain ends at the nesting limit
  // with an error instead of laying out entries without end, whether it
  // fits one page or runs on over many.
  for (const char* page : {"width: 100pt, height: 450pt", "width: 100pt, height: 100pt"}) {
    Compiled out = compile_page("#show footnote.entry: it => it + footnote[again]\nA#footnote[Note]", page);
    ASSERT_EQ(out.errors.size(), 1u) << page;
    EXPECT_EQ(out.errors[0], "footnotes are nested too deeply (the limit is 32 levels)");
    EXPECT_EQ(out.hints,
              std::vector<std::string>{"check whether a footnote contains itself, directly or through a show rule"});
  }
}

// Hundreds of footnotes in one holder that breaks over many pages: each
// entry placed makes the holder's page smaller and the holder is resumed
// there. Every entry still starts on its marker's page, and the whole stays
// within a bound that only a runaway cost would reach. One case per holder,
// so that each has the test's time limit to itself in the sanitizer builds.
struct HeldNotes {
  const char* name;
  // The holder, with `{n}` for the number of notes.
  std::string source;
};
void PrintTo(const HeldNotes& c, std::ostream* os) { *os << c.name; }

class FootnotesInOneHolder : public ::testing::TestWithParam<HeldNotes> {};

TEST_P(FootnotesInOneHolder, StayWithTheirMarkersAndLayOutPromptly) {
  // Sanitized builds run layout many times slower; ThreadSanitizer's so much
  // slower that half the notes keep the case within the test's time limit.
  constexpr int kSlower = lanyx_test::kSanitizedSlower;
#if defined(__SANITIZE_THREAD__)
  constexpr size_t kNotes = 200;
#else
  constexpr size_t kNotes = 400;
#endif
  const HeldNotes& c = GetParam();
  std::string holder = c.source;
  holder.replace(holder.find("{n}"), 3, std::to_string(kNotes));
  auto begin = std::chrono::steady_clock::now();
  size_t realized = lanyx_layout::flow::block_bodies_realized();
  size_t composed = lanyx_layout::flow::block_body_regions_composed();
  size_t grid_regions = lanyx_layout::grid::grid_regions_laid_out();
  size_t flow_regions = lanyx_layout::flow::flow_regions_composed();
  NotePages pages = compile_notes(
      "#set page(width: 220pt, height: 180pt, margin: 15pt)\n"
      "#set text(font: \"DejaVu Serif\", size: 8pt)\n" +
          holder,
      false);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(60) * kSlower) << c.name;
  // A holder's body is realized once per attempt and width, not again each
  // time one of its pages loses room to an entry (twice a page or so). A
  // list's items are bodies of their own: one cut by a page is laid out
  // again to keep where it stood, a few times a page at most.
  std::string_view name = c.name;
  size_t bodies = kNotes / 20;
  // Each holder around the body (padding, inner columns) realizes what it
  // holds once per attempt and width too, whatever the number of notes,
  // and lays a list's cut item out again with it.
  bool padded = name.find("quote") != std::string_view::npos || name.starts_with("padded");
  if (padded || name.starts_with("columns")) bodies += 20;
  // A block's first layout, made before it is known to break, realizes its
  // body on its own, and those after it share one realization: one more
  // for each block of the holder and attempt, whatever the number of notes.
  bodies += 10;
  if (name.find("list") != std::string_view::npos && !pages.markers.empty())
    bodies += (padded ? 8 : 3) * pages.markers.back().first;
  // So is a stack's child (a term list's item) cut by a page or moved on
  // whole from it, each time the page is laid out again.
  if ((name.starts_with("stack") || name == "terms") && !pages.markers.empty())
    bodies += 16 * pages.markers.back().first;
  // A cell whose row is resumed within is laid out once more to keep where
  // it stands, with its padded body, each time its row is laid out whole:
  // a number of times that does not grow with the cell, larger where gutter
  // rows stand between the rows (188 in all for this table, whatever the
  // number of notes).
  bool one_cell = name.starts_with("one_table_cell");
  if (one_cell) bodies += name.find("gutters") != std::string_view::npos ? 200 : 20;
  EXPECT_LT(lanyx_layout::flow::block_bodies_realized() - realized, bodies) << c.name;
  // Resumed where its last drawn piece ended, a block body is composed in
  // a few regions per page, not again from its start on every page.
  if (name == "block") {
    EXPECT_LT(lanyx_layout::flow::block_body_regions_composed() - composed, 12 * pages.markers.back().first)
        << c.name;
  }
  // So is a padded body, a quote's, and each block around or inside it:
  // laid out again from its start on every page, a quote of 400 notes
  // composed over 300 regions a page.
  if (padded) {
    EXPECT_LT(lanyx_layout::flow::block_body_regions_composed() - composed, 60 * pages.markers.back().first)
        << c.name;
  }
  // A table resumed where its last drawn piece ended lays out a few regions
  // per page, not the whole table again on every page.
  if (std::string_view(c.name) == "table_with_a_repeated_header") {
    EXPECT_LT(lanyx_layout::grid::grid_regions_laid_out() - grid_regions, 30 * pages.markers.back().first)
        << c.name;
  }
  // A row over many pages is resumed within: a few regions per page, not
  // the row again from its start each time one of its pages loses room,
  // with gutters between the rows and columns as without them. A table
  // in the cell lays out its own regions on each page beside the outer
  // table's, about twice as many (laid out again from the row's start on
  // every page, over 1,000 a page at 400 notes).
  if (one_cell) {
    size_t per_page = name.find("holding_a_table") != std::string_view::npos ? 120 : 40;
    EXPECT_LT(lanyx_layout::grid::grid_regions_laid_out() - grid_regions, per_page * pages.markers.back().first)
        << c.name;
  }
  // Inner columns, stacks and what a function given the room answers are
  // resumed too where they break: a few regions per page, not all of it
  // again from its start on every page (over 700 a page for the columns,
  // over 120 for the answer, whose layouts the cache takes in part).
  bool columns = name.starts_with("columns");
  if (columns || name.starts_with("stack") || name == "terms" || name == "layout") {
    size_t per_page = name == "layout" ? 60 : 200;
    EXPECT_LT(lanyx_layout::flow::flow_regions_composed() - flow_regions, per_page * pages.markers.back().first)
        << c.name;
  }
  ASSERT_EQ(pages.markers.size(), kNotes) << c.name;
  if (columns) {
    // The entries of markers in inner columns come on their marker's page
    // or the next, never before it.
    ASSERT_EQ(pages.entries.size(), pages.markers.size()) << c.name;
    for (size_t i = 0; i < pages.markers.size(); ++i) {
      EXPECT_GE(pages.entries[i].first, pages.markers[i].first) << c.name << ", note " << i;
      EXPECT_LE(pages.entries[i].first, pages.markers[i].first + 1) << c.name << ", note " << i;
    }
  } else {
    EXPECT_EQ(pages.entries, pages.markers) << c.name;
  }
  // Spread over many pages, so that the holder was resumed again and again.
  EXPECT_GT(pages.markers.back().first, kNotes / 10) << c.name;
}

const std::string kHeldNote = "#footnote[Note #i with some words in it.]";
INSTANTIATE_TEST_SUITE_P(
    Footnotes, FootnotesInOneHolder,
    ::testing::Values(
        HeldNotes{"block", "#block[#for i in range({n}) [Line #i has a note." + kHeldNote + " #parbreak()]]\n"},
        HeldNotes{"list", "#list(..range({n}).map(i => [Item #i has a note." + kHeldNote + "]))\n"},
        HeldNotes{"table_with_a_repeated_header",
                  "#table(columns: 2, table.header([Head A], [Head B]), ..range({n}).map(i => ([Row #i has a note." +
                      kHeldNote + "], [cell])).flatten())\n"},
        HeldNotes{"one_table_cell", "#table(columns: 1, table.header([Head]), [#for i in range({n}) [Line #i has a note." +
                                        kHeldNote + " #parbreak()]])\n"},
        HeldNotes{"one_table_cell_with_gutters",
                  "#table(columns: 2, gutter: 3pt, table.header([Head A], [Head B]), [#for i in range({n}) [Line #i "
                  "has a note." +
                      kHeldNote + " #parbreak()]], [cell])\n"},
        // A show rule that may put a grid in a cell (this one never does)
        // leaves the row resumed within where it holds markers, as the row
        // of a grid with gutters whose cell does hold a grid is.
        HeldNotes{"one_table_cell_with_gutters_under_a_show_rule",
                  "#show quote: it => grid(columns: 1, it)\n"
                  "#table(columns: 2, gutter: 3pt, table.header([Head A], [Head B]), [#for i in range({n}) [Line #i "
                  "has a note." +
                      kHeldNote + " #parbreak()]], [cell])\n"},
        HeldNotes{"one_table_cell_holding_a_table_with_gutters_under_a_show_rule",
                  "#show quote: it => grid(columns: 1, it)\n"
                  "#table(columns: 1, gutter: 3pt, table.header([Head]), [#table(columns: 2, gutter: 3pt, "
                  "..range({n}).map(i => ([Row #i has a note." +
                      kHeldNote + "], [cell])).flatten())])\n"},
        // Padded bodies: a block quote is its body padded.
        HeldNotes{"quote", "#quote(block: true)[#for i in range({n}) [Line #i has a note." + kHeldNote + " #parbreak()]]\n"},
        HeldNotes{"padded_block", "#pad(x: 12pt)[#for i in range({n}) [Line #i has a note." + kHeldNote + " #parbreak()]]\n"},
        HeldNotes{"quote_in_two_blocks", "#block[#block[#quote(block: true)[#for i in range({n}) [Line #i has a note." +
                                             kHeldNote + " #parbreak()]]]]\n"},
        HeldNotes{"list_in_a_quote",
                  "#quote(block: true)[#list(..range({n}).map(i => [Item #i has a note." + kHeldNote + "]))]\n"},
        // Inner columns, alone and in a block.
        HeldNotes{"columns", "#columns(2)[#for i in range({n}) [Line #i has a note." + kHeldNote + " #parbreak()]]\n"},
        HeldNotes{"columns_in_a_block", "#block[#columns(2)[#for i in range({n}) [Line #i has a note." + kHeldNote +
                                            " #parbreak()]]]\n"},
        // What a function given the room answers.
        HeldNotes{"layout", "#layout(size => [#for i in range({n}) [Line #i has a note." + kHeldNote +
                                " #parbreak()]])\n"},
        // Stacks: of items, and a term list's (its items stacked, padded).
        HeldNotes{"stack", "#stack(spacing: 2pt, ..range({n}).map(i => [Line #i has a note." + kHeldNote + "]))\n"},
        HeldNotes{"stack_of_paragraphs", "#stack(spacing: 2pt, ..range({n}).map(i => [Line #i has a note." + kHeldNote +
                                             " #lorem(30)]))\n"},
        HeldNotes{"terms", "#terms(..range({n}).map(i => terms.item[Term #i][has a note." + kHeldNote + "]))\n"},
        HeldNotes{"quote_in_a_list_item", "#list[#quote(block: true)[#for i in range({n}) [Line #i has a note." +
                                              kHeldNote + " #parbreak()]]]\n"}),
    [](const ::testing::TestParamInfo<HeldNotes>& info) { return std::string(info.param.name); });

// The pages of a document, one hash each, from a compile with no cache
// entries left by an earlier one unless `keep` says so.
std::vector<lanyx_utils::u128> page_hashes(const std::string& source, CacheUse caches, bool keep = false) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
  world.add_source("/main.lnx", "#set page(width: 200pt, height: 145pt, margin: 16pt)\n"
                                "#set text(font: \"DejaVu Serif\", size: 8pt)\n" +
                                    source);
  if (!keep) lanyx_utils::memo::evict(0);
  auto r = compile(world, default_stages(), caches);
  std::vector<lanyx_utils::u128> out;
  EXPECT_TRUE(r.output) << (r.output ? "" : r.output.error().front().message);
  if (!r.output) return out;
  for (const auto& page : r.output->pages()) out.push_back(lanyx_library::layout::hash128(page.frame));
  return out;
}

// The layouts of a block that breaks over pages share its realized body
// within the flow that holds it. Whatever the block holds, its pages are
// those it has when every layout realizes it anew, in a compile whose
// caches stay and in one that drops them; and a later compile that finds
// those layouts in the caches sees what changed in what the body asked (a
// counter set before the block, which numbers its notes).
TEST(Footnotes, ABlockThatSharesItsBodyOverItsPagesLaysOutAsOneThatDoesNot) {
  struct Case {
    const char* name;
    // With `{lines}` for forty footnoted paragraphs.
    std::string source;
  };
  const std::string lines =
      "#for i in range(40) [Line #i of the text has a note.#footnote[Note #i with some words in it.] #parbreak()]";
  const std::vector<Case> cases = {
      {"plain", "#block[{lines}]"},
      {"decorated", "#block(inset: 6pt, fill: luma(230), stroke: 1pt, radius: 2pt)[{lines}]"},
      {"in_a_link", "#link(\"https://example.com\")[#block[{lines}]]"},
      {"nested", "#block(inset: 4pt)[Intro. #block(stroke: 0.5pt)[{lines}] Outro.]"},
      {"in_a_list_item", "- #block[{lines}]"},
      {"asking_its_page",
       "#block[#for i in range(40) [Line #i on page #context here().page().#footnote[Note #i on page "
       "#context here().page().] #parbreak()]]"},
      {"in_inner_columns", "#block[#columns(2)[{lines}]]"},
      {"of_fixed_height", "#block(height: 500pt, fill: luma(240))[{lines}]"},
      {"of_uneven_pieces",
       "#block[#for i in range(40) [#(\"word \" * calc.rem(i * 7, 13))#footnote[n #i] #parbreak()]]"},
      {"with_a_float", "#block[{lines} #place(bottom, float: true)[#box(width: 40pt, height: 20pt, fill: gray)] {lines}]"},
      {"with_nested_notes",
       "#block[#for i in range(30) [Line #i.#footnote[Note #i.#footnote[Inner #i.]] #parbreak()]]"},
      {"with_a_heading_and_a_list",
       "#set heading(numbering: \"1.\")\n#block[= Title#footnote[t]\n#list(..range(30).map(i => [Item "
       "#i.#footnote[Item note #i]]))\n= Next\n{lines}]"},
  };
  auto expand = [&](std::string s) {
    for (size_t at; (at = s.find("{lines}")) != std::string::npos;) s.replace(at, 7, lines);
    return s;
  };
  struct Sharing {
    ~Sharing() { lanyx_layout::flow::share_block_bodies(true); }
  } restore;
  for (const Case& c : cases) {
    std::string source = expand(c.source);
    lanyx_layout::flow::share_block_bodies(false);
    auto alone = page_hashes(source, CacheUse::LaterCompiles);
    lanyx_layout::flow::share_block_bodies(true);
    ASSERT_GE(alone.size(), 3u) << c.name;
    EXPECT_EQ(page_hashes(source, CacheUse::LaterCompiles), alone) << c.name;
    EXPECT_EQ(page_hashes(source, CacheUse::ThisCompile), alone) << c.name;
    // Numbered from 3, then from 4, with the first compile's entries kept.
    (void)page_hashes("#counter(footnote).update(3)\n" + source, CacheUse::LaterCompiles);
    auto kept = page_hashes("#counter(footnote).update(4)\n" + source, CacheUse::LaterCompiles, true);
    EXPECT_EQ(kept, page_hashes("#counter(footnote).update(4)\n" + source, CacheUse::LaterCompiles)) << c.name;
  }
}

// A table that breaks over pages is laid out piece by piece from where its
// last drawn piece left it. Whatever it holds, its pages are those it has
// when it is laid out whole each time, in a compile whose caches stay and in
// one that drops them.
TEST(Footnotes, ATableResumedOverItsPagesLaysOutAsOneLaidOutWhole) {
  struct Case {
    const char* name;
    // The table's arguments, with `{rows}` for its footnoted rows.
    std::string args;
    // One row's cells, with `#i` for its number.
    std::string row;
  };
  const std::string note = "#footnote[Note #i with some words in it.]";
  const std::vector<Case> cases = {
      {"repeated_header", "columns: 2, table.header([Head A], [Head B]), {rows}", "[Row #i." + note + "], [cell]"},
      {"header_and_footer",
       "columns: 2, stroke: 0.5pt, table.header([H]), {rows} table.footer([F1], [F2])",
       "[Row #i." + note + "], [cell]"},
      {"gutters_lines_and_fills",
       "columns: (1fr, 2fr), gutter: 3pt, fill: (x, y) => if calc.odd(y) { luma(220) }, "
       "table.hline(stroke: 2pt), table.header([A], [B]), {rows}",
       "[Row #i." + note + "], table.cell(stroke: (bottom: 1pt + red))[c]"},
      {"breaking_rows",
       "columns: 2, table.header([A], [B]), {rows}",
       "[#(\"Many words in a long cell \" * calc.rem(i * 5, 17)) #i." + note + "], [short]"},
      {"rowspans", "columns: 3, table.header([A], [B], [C]), {rows}",
       "table.cell(rowspan: 2)[Span #i." + note + "], [b #i], [c], [d #i], [e]"},
      {"right_to_left", "columns: 2, table.header([A], [B]), {rows}", "[Row #i." + note + "], [cell]"},
      {"in_a_block", "columns: 2, table.header([A], [B]), {rows}", "[Row #i." + note + "], [cell]"},
      {"a_grid", "columns: 2, {rows}", "[Row #i." + note + "], [cell]"},
      // One row over every page, resumed within.
      {"one_long_row", "columns: 2, table.header([A], [B]), {rows}", "[Row #i." + note + "], [cell]"},
  };
  struct Sharing {
    ~Sharing() { lanyx_layout::flow::share_block_bodies(true); }
  } restore;
  for (const Case& c : cases) {
    std::string name = c.name;
    std::string rows = "..range(30).map(i => (" + c.row + ")).flatten(),";
    if (name == "one_long_row") {
      rows = "[#for i in range(120) [Line #i." + note + " #parbreak()]], [short],";
    }
    std::string args = c.args;
    args.replace(args.find("{rows}"), 6, rows);
    std::string source = (name == "a_grid" ? "#grid(" : "#table(") + args + ")";
    if (name == "right_to_left") source = "#set text(dir: rtl)\n" + source;
    if (name == "in_a_block") source = "#block(inset: 5pt, stroke: 1pt)[Before. " + source + " After.]";
    lanyx_layout::flow::share_block_bodies(false);
    size_t before = lanyx_layout::grid::grid_regions_laid_out();
    auto whole = page_hashes(source, CacheUse::LaterCompiles);
    size_t laid_whole = lanyx_layout::grid::grid_regions_laid_out() - before;
    lanyx_layout::flow::share_block_bodies(true);
    ASSERT_GE(whole.size(), 3u) << c.name;
    before = lanyx_layout::grid::grid_regions_laid_out();
    EXPECT_EQ(page_hashes(source, CacheUse::LaterCompiles), whole) << c.name;
    size_t resumed = lanyx_layout::grid::grid_regions_laid_out() - before;
    EXPECT_EQ(page_hashes(source, CacheUse::ThisCompile), whole) << c.name;
    // A few regions per page, where laid out whole each time a table lays
    // out all of its regions again on every page.
    EXPECT_LT(resumed, 20 * whole.size()) << c.name << ": " << laid_whole << " laid out whole";
  }
}

// A grid measures a cell in the room left below the rows above it, which
// each entry placed on the page changes; a cell that came out in one frame
// its room did not shape is taken from the room it was first laid out in.
// Cells that do read their room (columns fill it, fractions share it,
// breaks and floats go by it, relative padding takes a share of it) lay out
// as they do when every layout is made in the room it is asked for.
TEST(Footnotes, CellsInRoomsThatFootnotesChangeLayOutAsInTheRoomsAsked) {
  struct Case {
    const char* name;
    // The second cell of each row, with `#i` for the row's number.
    std::string cell;
  };
  const std::vector<Case> cases = {
      {"text", "[Cell #i has a few words.]"},
      {"inner_columns", "[#columns(2)[#(\"word \" * calc.rem(i * 3, 11))]]"},
      {"fractional_spacing", "[a #v(1fr) b]"},
      {"fractional_grid_row", "[#grid(rows: (auto, 1fr, auto), [a #i], [], [b])]"},
      {"relative_height", "[#block(height: 20%, fill: luma(220))[h]]"},
      {"asking_its_size", "[#layout(size => [#calc.round(size.height.pt()) high])]"},
      {"column_break", "[x #colbreak() y]"},
      {"float", "[#place(bottom, float: true)[f #i] c]"},
      {"relative_padding", "[#pad(y: 10%)[p #i]]"},
      {"relative_inset", "[#block(inset: (y: 8%), fill: luma(230))[q #i]]"},
      {"bottom_aligned", "[#align(bottom)[z #i]]"},
      {"breakable_block", "[#block(inset: 2pt, stroke: 0.5pt)[#(\"many \" * calc.rem(i * 7, 23))]]"},
      {"nested_table", "[#table(columns: 2, [i #i], [j#footnote[Inner #i.]])]"},
      {"a_note_of_its_own", "[k#footnote[Second note #i with more words in it than the first.]]"},
  };
  struct Hints {
    ~Hints() { lanyx_layout::flow::use_room_hints(true); }
  } restore;
  for (const Case& c : cases) {
    std::string source = "#table(columns: 2, table.header([A], [B]), ..range(30).map(i => ([Row #i.#footnote[Note "
                         "#i with some words in it.]], " +
                         c.cell + ")).flatten())";
    lanyx_layout::flow::use_room_hints(false);
    auto asked = page_hashes(source, CacheUse::LaterCompiles);
    lanyx_layout::flow::use_room_hints(true);
    ASSERT_GE(asked.size(), 3u) << c.name;
    EXPECT_EQ(page_hashes(source, CacheUse::LaterCompiles), asked) << c.name;
    EXPECT_EQ(page_hashes(source, CacheUse::ThisCompile), asked) << c.name;
  }
}

}  // namespace
}  // namespace lanyx
