// Documents whose elements reach their layout through the paged show rules,
// compiled end to end and printed as text (page sizes, then every item's
// position relative to its parent and its kind, in points rounded to 0.01).
// Pages are 100 x 100 with margins of 10, so bodies start at (10,10) and are
// 80 wide. Each expectation is worked out in the comment above it.
#include "lanyx_layout/rules.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "describe.hpp"
#include "documents.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/pad.hpp"
#include "lanyx_library/model/link.hpp"
#include "lanyx_library/text/item.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx {
namespace {

using lanyx_layout::testing::describe;

using test_support::Case;

struct CompiledPage : test_support::Printed {
  // The descriptions of the document's link markers, in page order.
  std::vector<std::string> links;
};

// The descriptions of the link markers whose start tags lie in `frame`.
void link_alts(const lanyx_library::layout::Frame& frame, std::vector<std::string>& out) {
  namespace layout = lanyx_library::layout;
  using lanyx_library::introspection::Tag;
  for (const auto& [pos, item] : frame.items()) {
    if (const auto* g = std::get_if<layout::GroupItem>(&item.v)) {
      link_alts(g->frame, out);
    } else if (const auto* tag = std::get_if<Tag>(&item.v)) {
      if (tag->kind != Tag::Kind::Start || !tag->elem.is<lanyx_library::model::LinkMarker>()) continue;
      const auto& alt = tag->elem.payload<lanyx_library::model::LinkMarker>().alt;
      out.push_back(alt ? std::string(alt->view()) : "none");
    }
  }
}

CompiledPage compile_page(const std::string& body) {
  auto r = test_support::compile_body("width: 100pt, height: 100pt, margin: 10pt", body);
  CompiledPage c;
  static_cast<test_support::Printed&>(c) = test_support::print(r, [&](const PagedDocument& doc) {
    for (const auto& page : doc.pages()) link_alts(page.frame, c.links);
    return describe(doc);
  });
  return c;
}

void run(const Case& c) {
  SCOPED_TRACE(c.name);
  CompiledPage out = compile_page(c.source);
  test_support::expect_pages(c, out);
  EXPECT_TRUE(out.warnings.empty()) << c.name << ": " << (out.warnings.empty() ? "" : out.warnings[0]);
}

TEST(LayoutRules, ContainersAndSpacingLayOutFromDocuments) {
  const Case cases[] = {
      // The pad shrinks the region by its sides; its own frame is soft, so
      // the block lands at the padded offset.
      {"pad", "#pad(left: 5pt, top: 3pt, block(width: 10pt, height: 10pt))",
       "page 1 #1 100x100\n"
       "  (15,13) group 10x10\n"},
      // Left to right with 2pt between: the second child starts at 12. The
      // wrapper is the only block of the page, so it fills the body (80x80).
      {"stack",
       "#stack(dir: ltr, spacing: 2pt, block(width: 10pt, height: 10pt), block(width: 5pt, "
       "height: 20pt))",
       "page 1 #1 100x100\n"
       "  (10,10) group 80x80\n"
       "    (0,0) group 10x10\n"
       "    (12,0) group 5x20\n"},
      // Right-aligned: 10 + 80 - 10.
      {"align", "#align(right, block(width: 10pt, height: 10pt))",
       "page 1 #1 100x100\n"
       "  (80,10) group 10x10\n"},
      // A right-only alignment inside a bottom-only one keeps the bottom.
      {"align folds", "#align(bottom)[#align(right, block(width: 10pt, height: 10pt))]",
       "page 1 #1 100x100\n"
       "  (80,80) group 10x10\n"},
      // Three copies of 10 fill the 30 wide block.
      {"repeat", "#block(width: 30pt, repeat(block(width: 10pt, height: 5pt)))",
       "page 1 #1 100x100\n"
       "  (10,10) group 30x5\n"
       "    (0,0) start repeat\n"
       "    (0,0) group 10x5\n"
       "    (10,0) group 10x5\n"
       "    (20,0) group 10x5\n"
       "    (0,5) end\n"},
      // The hidden block keeps its size (one line of 10pt text, 7.6 tall)
      // and its tags but not its text; B follows 12 (1.2em) below.
      {"hide", "#hide(block[A])\nB",
       "page 1 #1 100x100\n"
       "  (10,10) start hide\n"
       "  (10,10) group 6.84x7.6\n"
       "  (10,29.6) end\n"
       "  (10,29.6) start par\n"
       "  (10,37.2) text \"B\"\n"
       "  (10,37.2) end\n"},
      // The function sees the region's width (80) and full height (80).
      {"layout", "#layout(size => block(width: size.width / 2, height: size.height / 8))",
       "page 1 #1 100x100\n"
       "  (10,10) start layout\n"
       "  (10,10) group 40x10\n"
       "  (10,20) end\n"},
      // A string answer is shown as text.
      {"layout string", "#layout(size => \"W\" + str(size.width / 1pt))",
       "page 1 #1 100x100\n"
       "  (10,10) start layout\n"
       "  (10,17.6) text \"W80\"\n"
       "  (10,17.6) end\n"},
      // A function that answers none shows nothing.
      {"layout none", "#layout(size => none)",
       "page 1 #1 100x100\n"
       "  (10,10) start layout\n"
       "  (10,10) end\n"},
      // A `block` set rule reaches the stack's wrapper: 30 above it wins
      // over the first block's automatic 12 below.
      {"block set rule on a wrapper",
       "#block(width: 10pt, height: 10pt)\n#set block(above: 30pt)\n#stack(block(width: 10pt, "
       "height: 10pt))",
       "page 1 #1 100x100\n"
       "  (10,10) group 10x10\n"
       "  (10,50) group 80x10\n"
       "    (0,0) group 10x10\n"},
      {"block and box", "#block(width: 20pt, height: 20pt)[#box(width: 5pt, height: 5pt)]",
       "page 1 #1 100x100\n"
       "  (10,10) group 20x20\n"
       "    (0,0) group 5x5\n"},
      {"place", "#place(bottom + right, block(width: 10pt, height: 10pt))",
       "page 1 #1 100x100\n"
       "  (10,10) start place\n"
       "  (80,80) group 10x10\n"
       "  (10,10) end\n"},
      // 20 of strong spacing after the first block's 12; the weak spacing
      // above the second block yields to the strong one.
      {"v", "#block(width: 10pt, height: 10pt)\n#v(20pt)\n#block(width: 10pt, height: 10pt)",
       "page 1 #1 100x100\n"
       "  (10,10) group 10x10\n"
       "  (10,52) group 10x10\n"},
      {"h", "#box(width: 5pt, height: 5pt)#h(10pt)#box(width: 5pt, height: 5pt)",
       "page 1 #1 100x100\n"
       "  (10,10) start par\n"
       "  (10,10) group 5x5\n"
       "  (25,10) group 5x5\n"
       "  (10,15) end\n"},
      {"pagebreak", "#block(width: 10pt, height: 10pt)\n#pagebreak()\n#block(width: 10pt, height: 10pt)",
       "page 1 #1 100x100\n"
       "  (10,10) group 10x10\n"
       "page 2 #2 100x100\n"
       "  (10,10) group 10x10\n"},
      // Two columns of (80 - 3.2) / 2 = 38.4 with the 4% gutter: the second
      // starts at 41.6.
      {"colbreak",
       "#set page(columns: 2)\n#block(width: 10pt, height: 10pt)\n#colbreak()\n#block(width: "
       "10pt, height: 10pt)",
       "page 1 #1 100x100\n"
       "  (10,10) group 80x80\n"
       "    (0,0) group 10x10\n"
       "    (41.6,0) group 10x10\n"},
      // The linked block's frame gets a link area over all of it.
      {"link", "#link(\"https://example.org\", block(width: 10pt, height: 10pt))",
       "page 1 #1 100x100\n"
       "  (10,10) start link\n"
       "  (10,10) start link-marker\n"
       "  (10,10) group 10x10\n"
       "    (0,0) link 10x10\n"
       "  (10,20) end\n"
       "  (10,20) end\n"},
      // Bodies 30 tall: the stack's wrapper breaks, and so does its second
      // child, 5 on the first page and 15 on the next.
      {"stack across pages",
       "#set page(height: 50pt)\n#stack(spacing: 5pt, block(width: 10pt, height: 20pt), "
       "block(width: 10pt, height: 20pt))",
       "page 1 #1 100x50\n"
       "  (10,10) group 80x30\n"
       "    (0,0) group 10x20\n"
       "    (0,25) group 10x5\n"
       "page 2 #2 100x50\n"
       "  (10,10) group 80x30\n"
       "    (0,0) group 10x15\n"},
      // Unbreakable blocks keep the stack whole: 25 do not fit below the
      // first block and its spacing, so the stack moves on.
      {"stack kept whole",
       "#set page(height: 50pt)\n#set block(breakable: false)\n#block(width: 10pt, height: "
       "10pt)\n#stack(spacing: 5pt, block(width: 10pt, height: 10pt), block(width: 10pt, height: "
       "10pt))",
       "page 1 #1 100x50\n"
       "  (10,10) group 10x10\n"
       "page 2 #2 100x50\n"
       "  (10,10) group 80x25\n"
       "    (0,0) group 10x10\n"
       "    (0,15) group 10x10\n"},
      // A divider is a line in a wrapper block with 2em (20) around it.
      {"divider", "#block(width: 10pt, height: 10pt)\n#divider()\n#block(width: 10pt, height: 10pt)",
       "page 1 #1 100x100\n"
       "  (10,10) group 10x10\n"
       "  (10,40) shape\n"
       "  (10,60) group 10x10\n"},
      // An attachment shows nothing; only its tags remain.
      {"attach", "#pdf.attach(\"/a.txt\", bytes(\"x\"))",
       "page 1 #1 100x100\n"
       "  (10,10) start attach\n"
       "  (10,10) end\n"},
  };
  for (const auto& c : cases) run(c);
}

TEST(LayoutRules, HeadingsHangTheirNumbers) {
  const Case cases[] = {
      // At 14pt (the level-one size) "1." is 13.36 wide and the weak gap
      // 0.3em = 4.2, so the title starts at 17.56; the inset of 17.56 and
      // the pull-back of as much cancel on the first line. The second
      // heading follows the first's 18 below.
      {"numbered", "#set heading(numbering: \"1.\")\n= Intro\n= Two",
       "page 1 #1 100x100\n"
       "  (10,10) start heading\n"
       "  (10,10) group 50.06x10.64\n"
       "    (0,10.64) text \"1.\"\n"
       "    (17.56,10.64) text \"Intro\"\n"
       "  (10,38.64) end\n"
       "  (10,38.64) start heading\n"
       "  (10,38.64) group 43.81x10.64\n"
       "    (0,10.64) text \"2.\"\n"
       "    (17.56,10.64) text \"Two\"\n"
       "  (10,49.27) end\n"},
      // A given indent applies without a number: inset 20 at the left, the
      // first line pulled back by 20, so the block is as wide as its text.
      {"custom indent", "#set heading(hanging-indent: 20pt)\n= Intro",
       "page 1 #1 100x100\n"
       "  (10,10) start heading\n"
       "  (10,10) group 32.5x10.64\n"
       "    (0,10.64) text \"Intro\"\n"
       "  (10,20.64) end\n"},
      // Centred: number and gap, but no indent to hang in; (80 - 50.06) / 2
      // from the margin.
      {"centred", "#set heading(numbering: \"1.\")\n#align(center)[= Intro]",
       "page 1 #1 100x100\n"
       "  (10,10) start heading\n"
       "  (24.97,10) group 50.06x10.64\n"
       "    (0,10.64) text \"1.\"\n"
       "    (17.56,10.64) text \"Intro\"\n"
       "  (10,20.64) end\n"},
      // An empty number still brings its gap, which becomes the indent.
      {"empty number", "#set heading(numbering: n => [])\n= Intro",
       "page 1 #1 100x100\n"
       "  (10,10) start heading\n"
       "  (10,10) group 36.7x10.64\n"
       "    (4.2,10.64) text \"Intro\"\n"
       "  (10,20.64) end\n"},
      // Right to left, the given indent goes on the right: the block is
      // flush right and its line is pulled 20 to the right.
      {"right to left", "#set text(dir: rtl)\n#set heading(hanging-indent: 20pt)\n= Intro",
       "page 1 #1 100x100\n"
       "  (10,10) start heading\n"
       "  (57.5,10) group 32.5x10.64\n"
       "    (0,10.64) text \"Intro\"\n"
       "  (10,20.64) end\n"},
  };
  for (const auto& c : cases) run(c);
}

TEST(LayoutRules, OutlinesListLinkedEntriesWithLeadersAndPages) {
  // The entries' prefixes hang left of their bodies (the widest level-one
  // prefix, 9.54, plus the 0.5em gap); the level-two entry is indented so
  // that its prefix starts under the level-one body. Dots repeat to the
  // page number "2", set off by a space and a word joiner and flush with the
  // right edge; a link area covers each entry.
  const Case c{"outline",
               "#set page(height: 200pt)\n#outline()\n#pagebreak()\n#set heading(numbering: "
               "\"1.\")\n= Intro\n== Sub",
               "page 1 #1 100x200\n"
               "  (10,10) start outline\n"
               "  (10,10) start heading\n"
               "  (10,10) group 62.97x10.64\n"
               "    (0,10.64) text \"Contents\"\n"
               "  (10,28.14) end\n"
               "  (10,28.14) start pdf-marker-tag\n"
               "  (10,28.14) start entry\n"
               "  (10,28.14) start link-marker\n"
               "  (10,28.14) group 80x7.6\n"
               "    (14.54,0) start prefix-info\n"
               "    (14.54,0) end\n"
               "    (14.54,0) group 65.46x7.6\n"
               "      (-14.54,7.6) start pdf-marker-tag\n"
               "      (-14.54,7.6) text \"1.\"\n"
               "      (-5,7.6) end\n"
               "      (0,7.6) text \"Intro \"\n"
               "      (26.4,0) group 29.52x7.6\n"
               "        (0,0) start repeat\n"
               "        (0,0) group 29.52x7.6\n"
               "          (0,7.6) text \".\"\n"
               "          (5.27,7.6) text \".\"\n"
               "          (10.54,7.6) text \".\"\n"
               "          (15.81,7.6) text \".\"\n"
               "          (21.07,7.6) text \".\"\n"
               "          (26.34,7.6) text \".\"\n"
               "        (0,7.6) end\n"
               "      (55.92,7.6) text \" \u2060"
               "2\"\n"
               "    (0,0) link 80x7.6\n"
               "  (10,42.23) end\n"
               "  (10,42.23) end\n"
               "  (10,42.23) start entry\n"
               "  (10,42.23) start link-marker\n"
               "  (10,42.23) group 80x7.6\n"
               "    (38.62,0) start prefix-info\n"
               "    (38.62,0) end\n"
               "    (38.62,0) group 41.38x7.6\n"
               "      (-24.08,7.6) start pdf-marker-tag\n"
               "      (-24.08,7.6) text \"1.1.\"\n"
               "      (-5,7.6) end\n"
               "      (0,7.6) text \"Sub \"\n"
               "      (22.21,0) group 9.62x7.6\n"
               "        (0,0) start repeat\n"
               "        (0,7.6) text \".\"\n"
               "        (6.45,7.6) text \".\"\n"
               "        (0,7.6) end\n"
               "      (31.84,7.6) text \" \u2060"
               "2\"\n"
               "    (0,0) link 80x7.6\n"
               "  (10,49.83) end\n"
               "  (10,49.83) end\n"
               "  (10,49.83) end\n"
               "  (10,49.83) end\n"
               "page 2 #2 100x200\n"
               "  (10,10) start heading\n"
               "  (10,10) group 50.06x10.64\n"
               "    (0,10.64) text \"1.\"\n"
               "    (17.56,10.64) text \"Intro\"\n"
               "  (10,35.04) end\n"
               "  (10,35.04) start heading\n"
               "  (10,35.04) group 49.34x9.12\n"
               "    (0,9.12) text \"1.1.\"\n"
               "    (26.5,9.12) text \"Sub\"\n"
               "  (10,44.15) end\n"};
  run(c);

  // Without title and entries, only the tagged empty body remains.
  run({"empty", "#outline(title: none)",
       "page 1 #1 100x100\n"
       "  (10,10) start outline\n"
       "  (10,10) start pdf-marker-tag\n"
       "  (10,10) end\n"
       "  (10,10) end\n"});

  // The links' descriptions: prefix, quoted body, the word and the page.
  CompiledPage plain = compile_page(std::string(c.source) + "\n#set heading(numbering: none)\n= Plain");
  ASSERT_TRUE(plain.errors.empty()) << plain.errors[0];
  // An unnumbered heading has no prefix: its description starts with the
  // space.
  EXPECT_EQ(plain.links, (std::vector<std::string>{"1. \u201cIntro\u201d page 2", "1.1. \u201cSub\u201d page 2",
                                                   " \u201cPlain\u201d page 2"}));
}

TEST(LayoutRules, OutlineEntriesIndentByLengthFunctionOrLevel) {
  // A fixed indent of 2em (20pt) per level below the first puts the level-3
  // prefix at 40; its body follows the prefix after the 0.5em gap (at
  // 40 + 28.62 + 5), and as it does not fit there it wraps to a line that
  // starts at that same place.
  run({"length",
       "#set page(height: 200pt)\n#set outline.entry(fill: none)\n#outline(title: none, indent: "
       "2em)\n#set heading(numbering: \"1.\")\n= A\n=== C",
       "page 1 #1 100x200\n"
       "  (10,10) start outline\n"
       "  (10,10) start pdf-marker-tag\n"
       "  (10,10) start entry\n"
       "  (10,10) start link-marker\n"
       "  (10,10) group 80x7.6\n"
       "    (0,7.6) start pdf-marker-tag\n"
       "    (0,7.6) text \"1.\"\n"
       "    (9.54,7.6) end\n"
       "    (14.54,7.6) text \"A\"\n"
       "    (73.64,7.6) text \"\u2060"
       "1\"\n"
       "    (0,0) link 80x7.6\n"
       "  (10,24.1) end\n"
       "  (10,24.1) end\n"
       "  (10,24.1) start entry\n"
       "  (10,24.1) start link-marker\n"
       "  (10,24.1) group 80x21.7\n"
       "    (40,7.6) start pdf-marker-tag\n"
       "    (40,7.6) text \"1.0.1.\"\n"
       "    (68.62,7.6) end\n"
       "    (73.62,21.7) text \"C\"\n"
       "    (80.61,21.7) text \"\u2060"
       "1\"\n"
       "    (0,0) link 80x21.7\n"
       "  (10,63.79) end\n"
       "  (10,63.79) end\n"
       "  (10,63.79) end\n"
       "  (10,63.79) end\n"
       "  (10,63.79) start heading\n"
       "  (10,63.79) group 27.13x10.64\n"
       "    (0,10.64) text \"1.\"\n"
       "    (17.56,10.64) text \"A\"\n"
       "  (10,88.83) end\n"
       "  (10,88.83) start heading\n"
       "  (10,88.83) group 38.61x7.6\n"
       "    (0,7.6) text \"1.0.1.\"\n"
       "    (31.62,7.6) text \"C\"\n"
       "  (10,96.43) end\n"});
  // A function receives the level minus one: the level-2 prefix starts at
  // 1em, the level-1 prefix at 0.
  run({"function",
       "#set outline.entry(fill: none)\n#outline(title: none, indent: n => n * 1em)\n#set "
       "heading(numbering: \"1.\")\n= A\n== B",
       "page 1 #1 100x100\n"
       "  (10,10) start outline\n"
       "  (10,10) start pdf-marker-tag\n"
       "  (10,10) start entry\n"
       "  (10,10) start link-marker\n"
       "  (10,10) group 80x7.6\n"
       "    (0,7.6) start pdf-marker-tag\n"
       "    (0,7.6) text \"1.\"\n"
       "    (9.54,7.6) end\n"
       "    (14.54,7.6) text \"A\"\n"
       "    (73.64,7.6) text \"\u2060"
       "1\"\n"
       "    (0,0) link 80x7.6\n"
       "  (10,24.1) end\n"
       "  (10,24.1) end\n"
       "  (10,24.1) start entry\n"
       "  (10,24.1) start link-marker\n"
       "  (10,24.1) group 80x7.6\n"
       "    (10,7.6) start pdf-marker-tag\n"
       "    (10,7.6) text \"1.1.\"\n"
       "    (29.08,7.6) end\n"
       "    (34.08,7.6) text \"B\"\n"
       "    (73.64,7.6) text \"\u2060"
       "1\"\n"
       "    (0,0) link 80x7.6\n"
       "  (10,49.7) end\n"
       "  (10,49.7) end\n"
       "  (10,49.7) end\n"
       "  (10,49.7) end\n"
       "  (10,49.7) start heading\n"
       "  (10,49.7) group 27.13x10.64\n"
       "    (0,10.64) text \"1.\"\n"
       "    (17.56,10.64) text \"A\"\n"
       "  (10,74.73) end\n"
       "  (10,74.73) start heading\n"
       "  (10,74.73) group 34.73x9.12\n"
       "    (0,9.12) text \"1.1.\"\n"
       "    (26.5,9.12) text \"B\"\n"
       "  (10,83.85) end\n"});
  // Without numbers, automatic indentation gives 1.2em per level below the
  // first (a level-3 body starts at 24) and records no prefix widths.
  run({"auto-unnumbered", "#set outline.entry(fill: none)\n#outline(title: none)\n= A\n=== C",
       "page 1 #1 100x100\n"
       "  (10,10) start outline\n"
       "  (10,10) start pdf-marker-tag\n"
       "  (10,10) start entry\n"
       "  (10,10) start link-marker\n"
       "  (10,10) group 80x7.6\n"
       "    (0,7.6) text \"A\"\n"
       "    (73.64,7.6) text \"\u2060"
       "1\"\n"
       "    (0,0) link 80x7.6\n"
       "  (10,24.1) end\n"
       "  (10,24.1) end\n"
       "  (10,24.1) start entry\n"
       "  (10,24.1) start link-marker\n"
       "  (10,24.1) group 80x7.6\n"
       "    (24,7.6) text \"C\"\n"
       "    (73.64,7.6) text \"\u2060"
       "1\"\n"
       "    (0,0) link 80x7.6\n"
       "  (10,49.7) end\n"
       "  (10,49.7) end\n"
       "  (10,49.7) end\n"
       "  (10,49.7) end\n"
       "  (10,49.7) start heading\n"
       "  (10,49.7) group 9.58x10.64\n"
       "    (0,10.64) text \"A\"\n"
       "  (10,74.73) end\n"
       "  (10,74.73) start heading\n"
       "  (10,74.73) group 6.98x7.6\n"
       "    (0,7.6) text \"C\"\n"
       "  (10,82.33) end\n"});
  // An indent function must give a relative length.
  CompiledPage bad = compile_page("#outline(indent: n => \"wide\")\n= A");
  EXPECT_EQ(bad.errors, std::vector<std::string>{"expected relative length, found string"});
}

TEST(LayoutRules, QuotesInlineAndAsBlocks) {
  const Case cases[] = {
      // Inline: the body between the language's double marks.
      {"inline", "#quote[Hi]",
       "page 1 #1 100x100\n"
       "  (10,10) start par\n"
       "  (10,17.6) start quote\n"
       "  (10,17.6) text \"\u201cHi\u201d\"\n"
       "  (30.35,17.6) end\n"
       "  (10,17.6) end\n"},
      // Inline, a content attribution is not shown.
      {"inline attributed", "#quote(attribution: [Me])[Hi]",
       "page 1 #1 100x100\n"
       "  (10,10) start par\n"
       "  (10,17.6) start quote\n"
       "  (10,17.6) text \"\u201cHi\u201d\"\n"
       "  (30.35,17.6) end\n"
       "  (10,17.6) end\n"},
      // A block quote: no marks, padded 1em (10) on both sides; the
      // attribution 0.9em (9) below the body, flush with the pad's right
      // edge at 80: 80 - 27.96.
      {"block", "#quote(block: true, attribution: [Me])[Hi]",
       "page 1 #1 100x100\n"
       "  (10,10) start quote\n"
       "  (20,10) group 10.3x7.6\n"
       "    (0,7.6) text \"Hi\"\n"
       "  (52.04,26.6) group 27.96x7.6\n"
       "    (0,7.6) text \"\u2014 Me\"\n"
       "  (10,34.2) end\n"},
      // Marks asked for inside a block quote; no attribution, no gap.
      {"block with marks", "#quote(block: true, quotes: true)[Hi]",
       "page 1 #1 100x100\n"
       "  (10,10) start quote\n"
       "  (20,10) group 20.35x7.6\n"
       "    (0,7.6) text \"\u201cHi\u201d\"\n"
       "  (10,17.6) end\n"},
  };
  for (const auto& c : cases) run(c);
}

TEST(LayoutRules, LinksShowTheirBodyUnderALinkArea) {
  // Inline, the link area covers the linked text and half the leading
  // above and below it.
  run({"inline", "A #link(\"https://example.org\")[B] C",
       "page 1 #1 100x100\n"
       "  (10,10) start par\n"
       "  (10,10) group 80x7.6\n"
       "    (0,7.6) text \"A \"\n"
       "    (10.02,7.6) start link\n"
       "    (10.02,7.6) start link-marker\n"
       "    (10.02,7.6) text \"B\"\n"
       "    (10.02,-3.25) link 6.86x14.1\n"
       "    (16.88,7.6) end\n"
       "    (16.88,7.6) end\n"
       "    (16.88,7.6) text \" C\"\n"
       "  (10,17.6) end\n"});

  // Each marker describes where its link leads: a mail address by the
  // translated term, a URL by itself, a label by the labelled element.
  CompiledPage links = compile_page("#link(\"mailto:a@b.org\")[M] #link(\"https://x.org\")[U] #link(<h>)[L]\n= H <h>");
  ASSERT_TRUE(links.errors.empty()) << links.errors[0];
  EXPECT_EQ(links.links, (std::vector<std::string>{"Email a@b.org", "https://x.org", "Section, page 1"}));

  // A label that no element bears fails the link, and its body is not shown.
  CompiledPage missing = compile_page("#link(<nope>)[A]");
  EXPECT_EQ(missing.errors, std::vector<std::string>{"label `<nope>` does not exist in the document"});
}

TEST(LayoutRules, ShapesLayOutFromDocuments) {
  const Case cases[] = {
      // The rule hands width and height to its block, which gives the
      // layouter an expanding 20x10 region; the shape frame is soft, so its
      // one rectangle lands at the body's origin.
      {"rect", "#rect(width: 20pt, height: 10pt, fill: red)",
       "page 1 #1 100x100\n"
       "  (10,10) shape\n"},
      // Lines and curves keep an automatic size: their frames span the
      // coordinates they reach. The line's frame is 0 high, so the curve
      // follows after the 12pt block spacing (1.2em of 10pt).
      {"line", "#line(length: 30pt)\n#curve(curve.line((10pt, 10pt)))",
       "page 1 #1 100x100\n"
       "  (10,10) shape\n"
       "  (10,22) shape\n"},
  };
  for (const auto& c : cases) run(c);
}

// DejaVu Sans at 10pt: the underline lies 40/2048 em (0.2) below the
// baseline, the strikethrough 530/2048 em (2.59) above it, the ascender at
// 0.76 em; the baseline of a line is at 7.6.
TEST(LayoutRules, DecorationsDrawLinesThroughTheirRuns) {
  const Case cases[] = {
      // One line under the run; the descender of g cuts it, and what is
      // left after the g is too short to draw.
      {"underline", "#underline[ag]",
       "page 1 #1 100x100\n"
       "  (10,10) start par\n"
       "  (10,17.6) start underline\n"
       "  (10,17.6) text \"ag\"\n"
       "  (10,17.79) shape\n"
       "  (22.48,17.6) end\n"
       "  (10,17.6) end\n"},
      // A strikethrough never evades: one line over the whole run.
      {"strike", "#strike[ag]",
       "page 1 #1 100x100\n"
       "  (10,10) start par\n"
       "  (10,17.6) start strike\n"
       "  (10,17.6) text \"ag\"\n"
       "  (10,15.01) shape\n"
       "  (22.48,17.6) end\n"
       "  (10,17.6) end\n"},
      // The outer underline first, behind the glyphs; the inner strike in
      // front of them, 2pt longer at each end.
      {"both", "#underline(evade: false, background: true)[#strike(extent: 2pt)[ag]]",
       "page 1 #1 100x100\n"
       "  (10,10) start par\n"
       "  (10,10) group 80x7.6\n"
       "    (0,7.6) start underline\n"
       "    (0,7.6) start strike\n"
       "    (0,7.79) shape\n"
       "    (0,7.6) text \"ag\"\n"
       "    (-2,5.01) shape\n"
       "    (12.48,7.6) end\n"
       "    (12.48,7.6) end\n"
       "  (10,17.6) end\n"},
      // The rectangle from the ascender (7.6 above the baseline) down,
      // before the glyphs.
      {"highlight", "#highlight[a]",
       "page 1 #1 100x100\n"
       "  (10,10) start par\n"
       "  (10,17.6) start highlight\n"
       "  (10,10) shape\n"
       "  (10,17.6) text \"a\"\n"
       "  (16.13,17.6) end\n"
       "  (10,17.6) end\n"},
      // With rounded corners and a border the shape helpers draw the fill
      // (a curve) and the uniform outline as one more shape, both behind
      // the glyphs.
      {"highlight border", "#highlight(stroke: 1pt, radius: 2pt)[a]",
       "page 1 #1 100x100\n"
       "  (10,10) start par\n"
       "  (10,17.6) start highlight\n"
       "  (10,10) shape\n"
       "  (10,10) shape\n"
       "  (10,17.6) text \"a\"\n"
       "  (16.13,17.6) end\n"
       "  (10,17.6) end\n"},
      // A raw block: its lines joined by a line break, at 0.8em.
      {"raw", "#raw(\"a\\nb\", block: true)",
       "page 1 #1 100x100\n"
       "  (10,10) start raw\n"
       "  (10,10) group 5.08x17.36\n"
       "    (0,0) start line\n"
       "    (0,6.08) text \"a\"\n"
       "    (4.9,6.08) end\n"
       "    (4.9,6.08) start line\n"
       "    (0,17.36) text \"b\"\n"
       "    (0,17.36) end\n"
       "  (10,27.36) end\n"},
  };
  for (const auto& c : cases) run(c);
}

// The sideways offset of each glyph of the text items, in points.
void glyph_offsets(const lanyx_library::layout::Frame& frame, std::string& out) {
  for (const auto& [pos, item] : frame.items()) {
    if (const auto* g = std::get_if<lanyx_library::layout::GroupItem>(&item.v)) {
      glyph_offsets(g->frame, out);
    } else if (const auto* t = std::get_if<lanyx_library::text::TextItem>(&item.v)) {
      for (const auto& glyph : t->glyphs)
        out += fmt::format("{} {:.2f}\n", t->text.view(), glyph.x_offset.get() * t->size().to_pt());
    }
  }
}

TEST(LayoutRules, SynthesizedSuperscriptsMoveByTheFontsScriptOffsets) {
  // DejaVu Sans Oblique has no superscript glyphs and moves its
  // superscripts by (-187, 983)/2048 em, at 1433/2048 of the size: the 2
  // is raised by 4.8 and drawn 0.91 left of where its advance starts; the
  // drawing of the box after it in the script moves alike.
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf");
  world.add_source("/main.lnx",
                   "#set page(width: 100pt, height: 100pt, margin: 10pt)\n"
                   "#set text(font: \"DejaVu Sans\", style: \"oblique\", size: 10pt)\n"
                   "a#super[2#box(width: 1pt, height: 1pt, fill: red)]");
  auto r = compile(world);
  ASSERT_TRUE(r.output) << r.output.error().front().message;
  EXPECT_EQ(describe(*r.output),
            "page 1 #1 100x100\n"
            "  (10,10) start par\n"
            "  (10,17.6) text \"a\"\n"
            "  (16.13,17.6) start super\n"
            "  (16.13,12.8) text \"2\"\n"
            "  (20.58,16.6) group 1x1\n"
            "    (-0.91,-4.8) shape\n"
            "  (21.58,17.6) end\n"
            "  (10,17.6) end\n");
  std::string offsets;
  glyph_offsets(r.output->pages()[0].frame, offsets);
  EXPECT_EQ(offsets, "a 0.00\n2 -0.91\n");
}

TEST(LayoutRules, TheTableHoldsEachPagedRuleOnce) {
  auto lib = lanyx_library::LibraryBuilder(ROUTINES()).build();
  using lanyx_library::foundations::Target;
  namespace lay = lanyx_library::layout;
  EXPECT_TRUE(lib.rules->get(Target::Paged, lay::PadElem::VTABLE));
  EXPECT_FALSE(lib.rules->get(Target::Html, lay::PadElem::VTABLE));
  EXPECT_FALSE(lib.rules->get(Target::Bundle, lay::PadElem::VTABLE));
  // Elements the flow handles itself have no rule.
  EXPECT_FALSE(lib.rules->get(Target::Paged, lay::BlockElem::VTABLE));
  auto map = lanyx_library::foundations::NativeRuleMap::make();
  lanyx_layout::rules::register_rules(map);
  try {
    lanyx_layout::rules::register_rules(map);
    FAIL() << "a second registration was accepted";
  } catch (const lanyx_utils::InternalError& e) {
    EXPECT_STREQ(e.what(), "duplicate native show rule for `link-marker` on Paged target");
  }
}

}  // namespace
}  // namespace lanyx
