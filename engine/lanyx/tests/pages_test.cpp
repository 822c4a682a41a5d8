// Flow and page layout golden tables through whole documents: floats,
// page furniture and counters, columns, sticky blocks and weak spacing.
// Pages are 100 x 100 with margins of 10 unless a case sets its own, so
// bodies start at (10,10) and are 80 x 80. Text is DejaVu Sans at 10pt: a
// line is 7.6 tall, its baseline 7.6 below its top. Each expectation is
// worked out in the comment above it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "describe.hpp"
#include "documents.hpp"

namespace lanyx {
namespace {

std::string pages_of(const std::string& body) {
  auto r = test_support::compile_body("width: 100pt, height: 100pt, margin: 10pt", body);
  if (!r.output) return "error: " + r.output.error().front().message;
  std::string out = lanyx_layout::testing::describe(*r.output);
  for (const auto& w : r.warnings) out += "warning: " + w.message + "\n";
  return out;
}

using test_support::Case;

void run_cases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) EXPECT_EQ(pages_of(c->source), c->pages) << c->name;
}

TEST(PageFlow, FloatsKeepTheirClearanceFromTheFlow) {
  const Case cases[] = {
      // A bottom float sits on the body's bottom edge (90 - 20); the flow
      // keeps its place at the top, its tags where the float was met.
      {"bottom float",
       "#place(bottom, float: true, block(width: 50pt, height: 20pt))\n"
       "#block(width: 100%, height: 10pt)",
       "page 1 #1 100x100\n"
       "  (10,10) start place\n"
       "  (10,10) end\n"
       "  (10,10) group 80x10\n"
       "  (10,70) group 50x20 parent\n"
       "    (0,0) group 50x20\n"},
      // The float and its clearance take 25 of the 80: a breakable 60 tall
      // block gets 55 on the first page and the last 5 on the second.
      {"bottom float clearance",
       "#place(bottom, float: true, clearance: 5pt, block(width: 50pt, height: 20pt))\n"
       "#block(width: 100%, height: 60pt)",
       "page 1 #1 100x100\n"
       "  (10,10) start place\n"
       "  (10,10) end\n"
       "  (10,10) group 80x55\n"
       "  (10,70) group 50x20 parent\n"
       "    (0,0) group 50x20\n"
       "page 2 #2 100x100\n"
       "  (10,10) group 80x5\n"},
      // 20 plus the default clearance (1.5em, 15) does not fit in the 10
      // left under a 70 tall block: the float waits for the next page.
      {"bottom float moves on",
       "#block(width: 100%, height: 70pt)\n"
       "#place(bottom, float: true, block(width: 50pt, height: 20pt))\n",
       "page 1 #1 100x100\n"
       "  (10,10) group 80x70\n"
       "page 2 #2 100x100\n"
       "  (10,10) start place\n"
       "  (10,10) end\n"
       "  (10,70) group 50x20 parent\n"
       "    (0,0) group 50x20\n"},
      // The top float and its 4 of clearance push the flow to 24; the
      // bottom one ends at the body's bottom edge (90).
      {"top and bottom",
       "#place(top, float: true, clearance: 4pt, block(width: 30pt, height: 10pt))\n"
       "#place(bottom, float: true, clearance: 4pt, block(width: 40pt, height: 10pt))\n"
       "#block(width: 100%, height: 10pt)",
       "page 1 #1 100x100\n"
       "  (10,10) group 30x10 parent\n"
       "    (0,0) group 30x10\n"
       "  (10,24) start place\n"
       "  (10,24) end\n"
       "  (10,24) start place\n"
       "  (10,24) end\n"
       "  (10,24) group 80x10\n"
       "  (10,80) group 40x10 parent\n"
       "    (0,0) group 40x10\n"},
  };
  run_cases(std::begin(cases), std::end(cases));
}

TEST(PageFlow, FloatsInColumns) {
  const Case cases[] = {
      // A float belongs to the column it is met in: the second column's
      // bottom edge (80 - 10), 45 to the right.
      {"column float",
       "#set page(columns: 2)\n#set columns(gutter: 10pt)\n"
       "#block(width: 100%, height: 10pt)\n#colbreak()\n"
       "#place(bottom, float: true, block(width: 20pt, height: 10pt))\n"
       "#block(width: 100%, height: 10pt)",
       "page 1 #1 100x100\n"
       "  (10,10) group 80x80\n"
       "    (0,0) group 35x10\n"
       "    (45,0) start place\n"
       "    (45,0) end\n"
       "    (45,0) group 35x10\n"
       "    (45,70) group 20x10 parent\n"
       "      (0,0) group 20x10\n"},
      // A parent-scoped float spans both columns above them; the columns
      // start below it and its 5 of clearance and are 65 tall.
      {"parent float",
       "#set page(columns: 2)\n#set columns(gutter: 10pt)\n"
       "#place(top, float: true, scope: \"parent\", clearance: 5pt, block(width: 100%, height: "
       "10pt))\n"
       "#block(width: 100%, height: 10pt)\n#colbreak()\n#block(width: 100%, height: 10pt)",
       "page 1 #1 100x100\n"
       "  (10,10) group 80x10 parent\n"
       "    (0,0) group 80x10\n"
       "  (10,25) group 80x65\n"
       "    (0,0) start place\n"
       "    (0,0) end\n"
       "    (0,0) group 35x10\n"
       "    (45,0) group 35x10\n"},
  };
  run_cases(std::begin(cases), std::end(cases));
}

TEST(PageFlow, FootersCountThePagesOfTheWholeDocument) {
  // A bottom margin of 30 leaves a footer region of 21 (less the 30%
  // descent) from 79; its line's baseline is 7.6 below that. Every page
  // reads its own number and the final count. ("Page" stays outside the
  // pattern: its "a" would count.)
  std::string expected;
  for (int i = 1; i <= 7; ++i) {
    expected += "page " + std::to_string(i) + " #" + std::to_string(i) +
                " 100x100\n"
                "  (10,10) group 10x10\n"
                "  (10,79) start artifact\n"
                "  (10,79) start context\n"
                "  (10,86.6) text \"Page " +
                std::to_string(i) +
                " of 7\"\n"
                "  (10,86.6) end\n"
                "  (10,86.6) end\n";
  }
  EXPECT_EQ(pages_of("#set page(margin: (x: 10pt, top: 10pt, bottom: 30pt), footer: context "
                     "[Page #counter(page).display(\"1 of 1\", both: true)])\n"
                     "#for i in range(7) [#block(width: 10pt, height: 10pt) #pagebreak(weak: "
                     "true)]"),
            expected);
}

TEST(PageFlow, PageFurniture) {
  const Case cases[] = {
      // The numbering's automatic footer: "1 / 2" (22.46 wide) centred in
      // the 80 wide footer region that starts at 79.
      {"numbering",
       "#set page(margin: (x: 10pt, top: 10pt, bottom: 30pt), numbering: \"1 / 1\")\n"
       "#block(height: 5pt)\n#pagebreak()\n#block(height: 5pt)",
       "page 1 #1 100x100\n"
       "  (10,10) group 0x5\n"
       "  (10,79) start artifact\n"
       "  (10,79) start counter-display\n"
       "  (38.77,86.6) text \"1 / 2\"\n"
       "  (10,86.6) end\n"
       "  (10,86.6) end\n"
       "page 2 #2 100x100\n"
       "  (10,10) group 0x5\n"
       "  (10,79) start artifact\n"
       "  (10,79) start counter-display\n"
       "  (38.77,86.6) text \"2 / 2\"\n"
       "  (10,86.6) end\n"
       "  (10,86.6) end\n"},
      // The footer comes after the body in the page, so it reads the state
      // as the page's last update left it; the third page has none and
      // keeps the second's.
      {"state in footer",
       "#set page(margin: (x: 10pt, top: 10pt, bottom: 30pt))\n"
       "#let s = state(\"chapter\", \"none\")\n"
       "#set page(footer: context s.get())\n"
       "A #s.update(\"one\")\n#pagebreak()\nB #s.update(\"two\")\n#pagebreak()\nC",
       "page 1 #1 100x100\n"
       "  (10,10) start par\n"
       "  (10,17.6) text \"A\"\n"
       "  (10,17.6) end\n"
       "  (10,17.6) start state-update\n"
       "  (10,17.6) end\n"
       "  (10,79) start artifact\n"
       "  (10,79) start context\n"
       "  (10,86.6) text \"one\"\n"
       "  (10,86.6) end\n"
       "  (10,86.6) end\n"
       "page 2 #2 100x100\n"
       "  (10,10) start par\n"
       "  (10,17.6) text \"B\"\n"
       "  (10,17.6) end\n"
       "  (10,17.6) start state-update\n"
       "  (10,17.6) end\n"
       "  (10,79) start artifact\n"
       "  (10,79) start context\n"
       "  (10,86.6) text \"two\"\n"
       "  (10,86.6) end\n"
       "  (10,86.6) end\n"
       "page 3 #3 100x100\n"
       "  (10,10) start par\n"
       "  (10,17.6) text \"C\"\n"
       "  (10,17.6) end\n"
       "  (10,79) start artifact\n"
       "  (10,79) start context\n"
       "  (10,86.6) text \"two\"\n"
       "  (10,86.6) end\n"
       "  (10,86.6) end\n"},
      // Body at (20,30), 75 wide. The header region is 30 less 9 of ascent,
      // its block bottom-aligned at 21 - 4; the footer region is 15 less
      // 4.5, from 100 - 10.5, its block at the top.
      {"margins, header and footer",
       "#set page(margin: (left: 20pt, right: 5pt, top: 30pt, bottom: 15pt), header: "
       "block(width: 100%, height: 4pt), footer: block(width: 100%, height: 3pt))\n"
       "#block(width: 100%, height: 10pt)",
       "page 1 #1 100x100\n"
       "  (20,0) start artifact\n"
       "  (20,17) group 75x4\n"
       "  (20,21) end\n"
       "  (20,30) group 75x10\n"
       "  (20,89.5) start artifact\n"
       "  (20,89.5) group 75x3\n"
       "  (20,92.5) end\n"},
      // Both are centred on the whole page; the background is marked as an
      // artifact and lies beneath the body, the foreground above it.
      {"background and foreground",
       "#set page(background: block(width: 20pt, height: 20pt), foreground: block(width: 10pt, "
       "height: 10pt))\n"
       "#block(width: 100%, height: 10pt)",
       "page 1 #1 100x100\n"
       "  (0,0) start artifact\n"
       "  (40,40) group 20x20\n"
       "  (0,60) end\n"
       "  (10,10) group 80x10\n"
       "  (45,45) group 10x10\n"},
      // Bound on the left, the first page is a right-hand page: its inside
      // margin (20) is on the left; the second page has it on the right.
      {"binding",
       "#set page(margin: (inside: 20pt, outside: 5pt, y: 10pt), binding: left)\n"
       "#block(width: 100%, height: 10pt)\n#pagebreak()\n#block(width: 100%, height: 10pt)",
       "page 1 #1 100x100\n"
       "  (20,10) group 75x10\n"
       "page 2 #2 100x100\n"
       "  (5,10) group 75x10\n"},
  };
  run_cases(std::begin(cases), std::end(cases));
}

TEST(PageFlow, ColumnsStickyBlocksAndWeakSpacing) {
  const Case cases[] = {
      // Two columns of 35 with 10 between: each break moves to the next
      // column, the second to the next page.
      {"colbreak",
       "#set page(columns: 2)\n#set columns(gutter: 10pt)\n"
       "#block(width: 100%, height: 10pt)\n#colbreak()\n#block(width: 100%, height: 10pt)\n"
       "#colbreak()\n#block(width: 100%, height: 10pt)",
       "page 1 #1 100x100\n"
       "  (10,10) group 80x80\n"
       "    (0,0) group 35x10\n"
       "    (45,0) group 35x10\n"
       "page 2 #2 100x100\n"
       "  (10,10) group 80x80\n"
       "    (0,0) group 35x10\n"},
      // A weak break at the start of a column does nothing, and two weak
      // breaks in a row move on once.
      {"weak colbreak",
       "#set page(columns: 2)\n#set columns(gutter: 10pt)\n"
       "#colbreak(weak: true)\n#block(width: 100%, height: 10pt)\n#colbreak(weak: true)\n"
       "#colbreak(weak: true)\n#block(width: 100%, height: 10pt)",
       "page 1 #1 100x100\n"
       "  (10,10) group 80x80\n"
       "    (0,0) group 35x10\n"
       "    (45,0) group 35x10\n"},
      // Two sticky blocks (at 52 and 69) would leave the unbreakable 30 no
      // room (86 + 30 > 90): both move with it, 12 of block spacing apart.
      {"sticky chain",
       "#block(width: 10pt, height: 40pt)\n"
       "#block(width: 10pt, height: 5pt, sticky: true)\n"
       "#block(width: 10pt, height: 5pt, sticky: true)\n"
       "#block(width: 10pt, height: 30pt, breakable: false)",
       "page 1 #1 100x100\n"
       "  (10,10) group 10x40\n"
       "page 2 #2 100x100\n"
       "  (10,10) group 10x5\n"
       "  (10,27) group 10x5\n"
       "  (10,44) group 10x30\n"},
      // Headings are sticky: this one would fit under the 55 tall block,
      // but what follows would not, so it starts the next page.
      {"sticky heading",
       "#block(width: 10pt, height: 55pt)\n= Head\n#block(width: 10pt, height: 20pt, "
       "breakable: false)",
       "page 1 #1 100x100\n"
       "  (10,10) group 10x55\n"
       "page 2 #2 100x100\n"
       "  (10,10) start heading\n"
       "  (10,10) group 36.61x10.64\n"
       "    (0,10.64) text \"Head\"\n"
       "  (10,28.14) end\n"
       "  (10,28.14) group 10x20\n"},
      // Weak spacing before a block that moves to the next page is dropped
      // there: the block starts at the top.
      {"weak at region start",
       "#block(width: 10pt, height: 75pt)\n#v(10pt, weak: true)\n#block(width: 10pt, height: "
       "10pt)",
       "page 1 #1 100x100\n"
       "  (10,10) group 10x75\n"
       "page 2 #2 100x100\n"
       "  (10,10) group 10x10\n"},
      // Weak spacing at the start of a page collapses; strong spacing stays.
      {"weak at page start",
       "#v(10pt, weak: true)\n#block(width: 10pt, height: 10pt)\n#pagebreak()\n#v(7pt, weak: "
       "true)\n#block(width: 10pt, height: 10pt)",
       "page 1 #1 100x100\n"
       "  (10,10) group 10x10\n"
       "page 2 #2 100x100\n"
       "  (10,10) group 10x10\n"},
      {"strong at page start", "#v(10pt)\n#block(width: 10pt, height: 10pt)",
       "page 1 #1 100x100\n"
       "  (10,20) group 10x10\n"},
      // The same at the start of a column.
      {"weak at column start",
       "#set page(columns: 2)\n#set columns(gutter: 10pt)\n#block(width: 10pt, height: 10pt)\n"
       "#colbreak()\n#v(8pt, weak: true)\n#block(width: 10pt, height: 10pt)",
       "page 1 #1 100x100\n"
       "  (10,10) group 80x80\n"
       "    (0,0) group 10x10\n"
       "    (45,0) group 10x10\n"},
  };
  run_cases(std::begin(cases), std::end(cases));
}

// A body that opens with a column break draws nothing before it, in any
// holder: the holder's first piece is empty, and a flow that gave such a
// region back would get the same empty piece in every region after. Each
// opener breaks where it does on its own, outside any holder: its words,
// and its entry's, come in the same column of the same page. (A grid cell
// is not among the holders: its row is given the heights of its pieces one
// by one, and breaks otherwise.)
TEST(PageFlow, ABodyThatOpensWithAColumnBreakBreaksThereInAnyHolder) {
  const char* openers[] = {
      "#stack([#colbreak() w1 w2])",
      "#stack([#colbreak() #colbreak() w1 w2])",
      "#stack([#colbreak() w1], [w2])",
      "#layout(size => [#colbreak() w1 w2])",
      "#block[#colbreak() w1 w2]",
      "#pad(2pt)[#colbreak() w1 w2]",
      "#stack([#colbreak() w1#footnote[w3 w4] w2])",
  };
  const char* holders[] = {
      "#block[{}]",
      "#block[#block[{}]]",
      "#block(inset: 3pt)[{}]",
      "#quote(block: true)[{}]",
      "#pad(4pt)[{}]",
      "#block[#stack([{}])]",
      "#list[{}]",
      "#block[#layout(size => [{}])]",
  };
  const char* pages[] = {"width: 200pt, height: 145pt, margin: 16pt",
                         "width: 260pt, height: 145pt, margin: 16pt, columns: 2"};
  // Where each word is drawn: its page and its column.
  auto where = [](const std::string& page, const std::string& body) {
    auto r = test_support::compile_body(page, body);
    if (!r.output) return "error: " + r.output.error().front().message;
    std::string out;
    double half = r.output->pages().front().frame.width().to_pt() / 2;
    for (const auto& w : test_support::placed_words(*r.output)) {
      // A list item's marker goes with its body's first line.
      if (w.text != "•") out += fmt::format("{} on page {} in column {}\n", w.text, w.page, w.left < half ? 1 : 2);
    }
    return out;
  };
  for (const char* page : pages) {
    for (const char* opener : openers) {
      std::string alone = where(page, opener);
      ASSERT_EQ(alone.find("error"), std::string::npos) << opener;
      // Held documents are compared with this: it must draw the words.
      ASSERT_NE(alone.find("w2 on page"), std::string::npos) << opener << "\n" << alone;
      for (const char* holder : holders) {
        std::string body = fmt::format(fmt::runtime(holder), opener);
        std::string held = where(page, body);
        EXPECT_EQ(held, alone) << page << "\n" << body;
      }
    }
  }
}

}  // namespace
}  // namespace lanyx
