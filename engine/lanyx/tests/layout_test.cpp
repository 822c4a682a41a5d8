// Documents compiled end to end through the engine's own stages, their pages
// printed as text (sizes, then every item's position and kind, in points
// rounded to 0.01). Each expectation is worked out in the comment above it.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <variant>

#include "describe.hpp"
#include "documents.hpp"
#include "lanyx_eval/eval.hpp"
#include "lanyx_layout/flow.hpp"
#include "lanyx_layout/introspect.hpp"
#include "lanyx_layout/pages.hpp"
#include "lanyx_layout/pages/run.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/text/item.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx {
namespace {

using lanyx_layout::testing::describe;
using lanyx_testing::TestWorld;

struct Compiled {
  Warned<PagedDocument> result;
  std::string pages;
  std::vector<std::string> warnings;
};

Compiled compile_source(const std::string& source) {
  TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_source("/main.lnx", source);
  Compiled c{compile(world), {}, {}};
  if (c.result.output) c.pages = describe(*c.result.output);
  for (const auto& w : c.result.warnings) c.warnings.push_back(w.message);
  return c;
}

size_t labelled(const PagedDocument& doc, std::string_view name) {
  auto label = lanyx_library::foundations::Label::intern(name);
  return doc.introspector().query(lanyx_library::foundations::Selector::label(label)).size();
}

TEST(Layout, DocumentsBecomePages) {
  struct Case {
    const char* name;
    std::string source;
    std::string pages;
  } cases[] = {
      // Nothing to lay out: one A4 page (595.28 x 841.89 pt).
      {"empty", "", "page 1 #1 595.28x841.89\n"},
      // A located element leaves its start and end tags where the body
      // starts: the 25 mm margins are 70.87 pt.
      {"tags", "#metadata(1) <a>",
       "page 1 #1 595.28x841.89\n"
       "  (70.87,70.87) start metadata\n"
       "  (70.87,70.87) end\n"},
      // A weak break at the start does nothing; the strong one ends the
      // first page. Full-width blocks are 453.54 wide: the page less two
      // margins.
      {"pagebreak",
       "#pagebreak(weak: true)\n#block(width: 100%, height: 100pt)\n#pagebreak()\n"
       "#block(width: 100%, height: 50pt)",
       "page 1 #1 595.28x841.89\n"
       "  (70.87,70.87) group 453.54x100\n"
       "page 2 #2 595.28x841.89\n"
       "  (70.87,70.87) group 453.54x50\n"},
      // Between the blocks the weak `v`s beat the blocks' own spacing (the
      // paragraph spacing, weaker); of the two the larger stays: 10 + 8.
      {"weak spacing",
       "#block(width: 10pt, height: 10pt)\n#v(5pt, weak: true)\n#v(8pt, weak: true)\n"
       "#block(width: 10pt, height: 10pt)",
       "page 1 #1 595.28x841.89\n"
       "  (70.87,70.87) group 10x10\n"
       "  (70.87,88.87) group 10x10\n"},
      // The third block does not fit below the sticky second one (the body
      // is 700.16 tall), so the sticky block moves with it to the next page:
      // 200 + 13.2 of spacing puts the third at 213.2.
      {"sticky",
       "#block(width: 10pt, height: 400pt)\n#block(width: 10pt, height: 200pt, sticky: true)\n"
       "#block(width: 10pt, height: 200pt, breakable: false)",
       "page 1 #1 595.28x841.89\n"
       "  (70.87,70.87) group 10x400\n"
       "page 2 #2 595.28x841.89\n"
       "  (70.87,70.87) group 10x200\n"
       "  (70.87,284.07) group 10x200\n"},
      // A top float takes its height and clearance (1.5em, 16.5pt) from the
      // top of the column: the block starts at 70.87 + 46.5. The float's
      // frame names the place element as its logical parent.
      {"float",
       "#place(top, float: true, block(width: 50pt, height: 30pt))\n#block(width: 100%, height: "
       "20pt)",
       "page 1 #1 595.28x841.89\n"
       "  (70.87,70.87) group 50x30 parent\n"
       "    (0,0) group 50x30\n"
       "  (70.87,117.37) start place\n"
       "  (70.87,117.37) end\n"
       "  (70.87,117.37) group 453.54x20\n"},
      // Two columns with the 4% gutter (18.14): each 217.7 wide, the second
      // at 217.7 + 18.14. The second block does not fit below the first.
      {"columns",
       "#set page(columns: 2)\n#block(width: 100%, height: 500pt, breakable: false)\n"
       "#block(width: 100%, height: 500pt, breakable: false)",
       "page 1 #1 595.28x841.89\n"
       "  (70.87,70.87) group 453.54x700.16\n"
       "    (0,0) group 217.7x500\n"
       "    (235.84,0) group 217.7x500\n"},
      // A breakable block of fixed height spreads over the columns: what is
      // left of the first (700.16 - 500 - 13.2) and the rest in the second.
      {"breakable across columns",
       "#set page(columns: 2)\n#block(width: 100%, height: 500pt)\n#block(width: 100%, height: "
       "500pt)",
       "page 1 #1 595.28x841.89\n"
       "  (70.87,70.87) group 453.54x700.16\n"
       "    (0,0) group 217.7x500\n"
       "    (0,513.2) group 217.7x186.96\n"
       "    (235.84,0) group 217.7x313.04\n"},
  };
  for (const auto& c : cases) {
    Compiled out = compile_source(c.source);
    ASSERT_TRUE(out.result.output) << c.name;
    EXPECT_EQ(out.pages, c.pages) << c.name;
    EXPECT_TRUE(out.warnings.empty()) << c.name;
  }
}

TEST(Layout, PagesOfTextGetTheirFootersInTheBottomMargin) {
  // Pages 100 x 100 with 10 margins: the footer region is the bottom
  // margin less its 30% descent, 7 tall, so it starts at 93. Each page
  // holds its paragraph at the top margin.
  auto r = test_support::compile_body("width: 100pt, height: 100pt, margin: 10pt, footer: [Foot]",
                                      "A\n#pagebreak()\nB\n#pagebreak()\nC");
  ASSERT_TRUE(r.output) << r.output.error()[0].message;
  const auto& pages = r.output->pages();
  ASSERT_EQ(pages.size(), 3u);
  const char* texts[] = {"A", "B", "C"};
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].number, i + 1);
    std::string page = describe(pages[i].frame);
    EXPECT_NE(page.find("(10,10) start par"), std::string::npos) << page;
    EXPECT_NE(page.find(std::string("text \"") + texts[i] + "\""), std::string::npos) << page;
    EXPECT_NE(page.find("(10,93) start artifact"), std::string::npos) << page;
    EXPECT_NE(page.find("text \"Foot\""), std::string::npos) << page;
  }
}

TEST(Layout, SizesThatLeaveNoRoomAreErrors) {
  struct Case {
    const char* source;
    const char* message;
  } cases[] = {
      {"#set page(margin: 400pt)\n#block(height: 10pt)", "the page margins are larger than the page"},
      {"#set columns(gutter: 500pt)\n#set page(columns: 2)\n#block(height: 10pt)",
       "the column gutters leave no room for the columns"},
      {"#set columns(gutter: 1e308pt)\n#set page(columns: 2)\nA", "the column gutters leave no room for the columns"},
      {"#columns(2, gutter: 1e308pt)[A]", "the column gutters leave no room for the columns"},
  };
  for (const auto& c : cases) {
    Compiled out = compile_source(c.source);
    ASSERT_FALSE(out.result.output) << c.source;
    EXPECT_EQ(out.result.output.error()[0].message, c.message);
  }
}

// A size that resolves to no finite length, or sizes that add up to none,
// fail at what asked for them, on pages of automatic height (where the flow
// has no bound to stop them) as on fixed ones; they are never a fault of the
// layout. A gutter one column does not use asks for nothing.
TEST(Layout, SizesTooLargeToLayOutAreErrorsAtTheirSpan) {
  const std::string pages[] = {"#set page(height: auto)\n", "#set page(width: auto, height: auto)\n",
                               "#set page(height: 100pt)\n"};
  struct Case {
    const char* source;
    const char* message;
    const char* at;  // the source text the error points at
    bool unbounded = false;  // on pages of automatic height only
    bool fixed_width = false;  // on pages of fixed width only
  } cases[] = {
      {"A\n#v(1e308pt)\nB", "spacing is too large to lay out", "v(1e308pt)"},
      {"A\n#v(-1e308pt)\nB", "spacing is too large to lay out", "v(-1e308pt)"},
      {"A\n#v(1e308pt, weak: true)\nB", "spacing is too large to lay out", "v(1e308pt, weak: true)"},
      {"A #h(1e308pt) B", "spacing is too large to lay out", "h(1e308pt)"},
      {"#block(above: 1e308pt)[A]", "spacing is too large to lay out", "block(above: 1e308pt)[A]"},
      {"#block(below: 1e308pt)[A]\nB", "spacing is too large to lay out", "block(below: 1e308pt)[A]"},
      {"#set par(spacing: 1e308pt)\nA\n\nB", "spacing is too large to lay out", "A"},
      {"#set par(leading: 1e308pt)\nA #linebreak() B", "spacing is too large to lay out", "A"},
      {"#block(height: 1e308pt)", "block height is too large to lay out", "block(height: 1e308pt)"},
      {"#columns(2, gutter: 1e308pt)[A]", "the column gutters leave no room for the columns",
       "columns(2, gutter: 1e308pt)[A]", false, true},
      {"#list(indent: 1e308pt)[A]", "list indent is too large to lay out", "list(indent: 1e308pt)[A]"},
      {"#enum(body-indent: 1e308pt)[A]", "list indent is too large to lay out", "enum(body-indent: 1e308pt)[A]"},
      {"#set footnote.entry(gap: 1e308pt)\na#footnote[b] c#footnote[d]", "footnote gap is too large to lay out",
       "footnote[b]"},
      {"#set footnote.entry(clearance: 1e308pt)\na#footnote[b]", "footnote clearance is too large to lay out",
       "footnote[b]"},
      // The page's settings point at the rule that set them.
      {"#set page(header: [H], header-ascent: 1e308pt)\nA", "header ascent is too large to lay out",
       "set page(header: [H], header-ascent: 1e308pt)"},
      {"#set page(footer: [F], footer-descent: -1e308pt)\nA", "footer descent is too large to lay out",
       "set page(footer: [F], footer-descent: -1e308pt)"},
      {"#place(top, float: true, clearance: 1e308pt)[a]\nb", "clearance is too large to lay out",
       "place(top, float: true, clearance: 1e308pt)[a]"},
      {"#set text(size: 1e308pt)\nA", "text size is too large to lay out", "A"},
      {"#set text(size: 1e300pt)\nA", "text size is too large to lay out", "A"},
      {"#set text(top-edge: 1e308pt)\nA", "text edge is too large to lay out", "A"},
      {"#set text(bottom-edge: -1e300pt)\nA", "text edge is too large to lay out", "A"},
      {"#box(inset: 1e308pt)[a]", "box inset is too large to lay out", "box(inset: 1e308pt)[a]"},
      {"#block(inset: (left: 1e308pt))[a]", "block inset is too large to lay out", "block(inset: (left: 1e308pt))[a]"},
      {"#block(breakable: false, inset: 1e308pt)[a]", "block inset is too large to lay out",
       "block(breakable: false, inset: 1e308pt)[a]"},
      {"#rect(inset: 1e308pt)[a]", "rect inset is too large to lay out", "rect(inset: 1e308pt)[a]"},
      {"#circle(inset: (y: 1e308pt))[a]", "circle inset is too large to lay out", "circle(inset: (y: 1e308pt))[a]"},
      {"#set page(margin: 1e308pt)\nA", "page margin is too large to lay out", "set page(margin: 1e308pt)"},
      {"#set page(margin: -1e308pt)\nA", "page margin is too large to lay out", "set page(margin: -1e308pt)"},
      {"#set page(margin: (top: -1e308pt))\nA", "page margin is too large to lay out",
       "set page(margin: (top: -1e308pt))"},
      {"#page(margin: (x: -1e308pt))[A]", "page margin is too large to lay out", "page(margin: (x: -1e308pt))[A]"},
      {"#set page(bleed: -1e308pt)\nA", "page bleed is too large to lay out", "set page(bleed: -1e308pt)"},
      {"#box(baseline: 1e308pt)[a]", "box baseline is too large to lay out", "box(baseline: 1e308pt)[a]"},
      {"#box(baseline: -1e308pt)[a]", "box baseline is too large to lay out", "box(baseline: -1e308pt)[a]"},
      // Text the engine makes itself points at the rule that sized it.
      {"#set text(size: 1e308pt)\n#footnote[]", "text size is too large to lay out", "set text(size: 1e308pt)"},
      {"#set text(size: 1e308pt)\n- #h(1pt)", "text size is too large to lay out", "set text(size: 1e308pt)"},
      {"#set text(size: 1e308pt)\n#outline()", "text size is too large to lay out", "set text(size: 1e308pt)"},
      {"#text(size: 1e308pt)[#footnote[]]", "text size is too large to lay out", "text(size: 1e308pt)[#footnote[]]"},
      {"#set terms(hanging-indent: 1e308pt)\n/ a: b", "terms indent is too large to lay out",
       "set terms(hanging-indent: 1e308pt)"},
      {"#set page(margin: (left: 1e308pt))\n#block[A]", "page margin is too large to lay out",
       "set page(margin: (left: 1e308pt))"},
      {"#set page(margin: (left: 1e30pt))\n#block[A]", "the page margins are larger than the page", "block[A]", false,
       true},
      {"#block(outset: 1e308pt, fill: red)[A]", "block outset is too large to lay out",
       "block(outset: 1e308pt, fill: red)[A]"},
      {"#block[#block(outset: (x: 1e308pt), stroke: red, breakable: false)[A]]", "block outset is too large to lay out",
       "block(outset: (x: 1e308pt), stroke: red, breakable: false)[A]"},
      {"A #box(outset: 1e308pt, fill: red)[B]", "box outset is too large to lay out", "box(outset: 1e308pt, fill: red)[B]"},
      {"#rect(outset: (y: 1e308pt), fill: red)", "rect outset is too large to lay out",
       "rect(outset: (y: 1e308pt), fill: red)"},
      {"- #ellipse(width: 1e307pt, outset: 1e308pt, fill: red)", "ellipse outset is too large to lay out",
       "ellipse(width: 1e307pt, outset: 1e308pt, fill: red)"},
      // Sizes that only overflow together, where no bound stops them.
      {"#v(1e306pt)\n#v(1e306pt)\n#block[A]", "content is too large to lay out", "block[A]", true},
      {"#block(height: 1e306pt)\n#block(height: 1e306pt)", "content is too large to lay out",
       "block(height: 1e306pt)", true},
  };
  for (const std::string& page : pages) {
    for (const auto& c : cases) {
      if (c.unbounded && page.find("auto") == std::string::npos) continue;
      if (c.fixed_width && page.find("width: auto") != std::string::npos) continue;
      std::string source = page + c.source;
      TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
      lanyx_syntax::FileId id = world.add_source("/main.lnx", source);
      auto r = compile(world);
      EXPECT_FALSE(r.output) << source;
      if (r.output) continue;
      const auto& error = r.output.error()[0];
      EXPECT_EQ(error.message, c.message) << source;
      auto file = world.source(id);
      ASSERT_TRUE(file);
      auto range = file->range(error.span.span.number());
      ASSERT_TRUE(range) << source;
      EXPECT_EQ(file->text().substr(range->start, range->end - range->start), c.at) << source;
    }
  }
  // Page sides are measured before the body, at its start.
  for (const char* source : {"#set page(width: 1e308pt)\nA", "#set page(height: 1e308pt)\nA",
                             "#set page(width: 1e308pt, flipped: true)\nA"}) {
    Compiled out = compile_source(source);
    ASSERT_FALSE(out.result.output) << source;
    std::string side = std::string(source).find("width") != std::string::npos ? "width" : "height";
    EXPECT_EQ(out.result.output.error()[0].message, "page " + side + " is too large to lay out") << source;
  }
  for (const char* source : {"#set page(width: auto)\n#set columns(gutter: 1e308pt)\n#set page(columns: 2)\nA",
                             "#set page(height: auto)\n#v(1e300pt)\nA"}) {
    Compiled out = compile_source(source);
    EXPECT_TRUE(out.result.output) << source << ": " << out.result.output.error()[0].message;
  }
}

// Every size and position in a frame, nested groups too, is a number.
bool finite_frame(const lanyx_library::layout::Frame& frame) {
  if (!std::isfinite(frame.size().x.to_pt()) || !std::isfinite(frame.size().y.to_pt())) return false;
  for (const auto& [pos, item] : frame.items()) {
    if (!std::isfinite(pos.x.to_pt()) || !std::isfinite(pos.y.to_pt())) return false;
    if (const auto* g = std::get_if<lanyx_library::layout::GroupItem>(&item.v); g && !finite_frame(g->frame))
      return false;
  }
  return true;
}

// Sizes too large for a page, asked for in other ways and in other places:
// each either lays out into frames of finite sizes or fails with an error
// of the writer's own at what asked for it, never an internal one.
TEST(Layout, HugeSizesOfEveryKindLayOutOrAreErrorsOfTheirOwn) {
  const std::string pages[] = {"", "#set page(height: auto)\n", "#set page(width: auto, height: auto)\n"};
  const std::string sources[] = {
      "A #h(1e307pt) #h(1e307pt) B",
      "A #h(1e308pt) #h(1e308pt) B #h(-1e308pt)",
      "#pad(1e308pt)[A]",
      "#pad(left: 1e308pt, right: 1e308pt)[A]",
      "#move(dy: 1e308pt)[A]",
      "#move(dx: 1e308pt)[A]",
      "#place(dy: 1e308pt)[A]",
      "#place(top, float: true, dy: 1e308pt)[A]",
      "#grid(columns: (1e308pt, 1e308pt), [A], [B])",
      "#grid(rows: (1e308pt, 1e308pt), [A], [B])",
      "#table(columns: (1e308pt, 1e308pt), gutter: 1e308pt, [A], [B])",
      "#rect(width: 1e308pt)",
      "#rect(height: 1e308pt)",
      "#line(length: 1e308pt)",
      "#line(start: (0pt, 0pt), end: (1e308pt, 1e308pt))",
      "#set page(margin: 1e308pt)\nA",
      "#set page(margin: (left: 1e308pt, right: 1e308pt))\nA",
      "#set text(size: 1e308pt)\nA",
      "#set text(size: 1e300pt)\nA B C",
      "#scale(1e300%)[A]",
      "#scale(x: 1e300%, y: 1e300%, reflow: true)[A]",
      "#rotate(45deg, reflow: true)[#block(width: 1e300pt, height: 1e300pt)]",
      "#rotate(45deg)[#rect(width: 1e308pt)]",
      "#image(\"a.svg\", width: 1e308pt)",
      "#image(\"a.svg\", height: 1e308pt)",
      "#box(width: 1e308pt)[A] #box(width: 1e308pt)[B]",
      "#block[#block[#pad(1e308pt)[#move(dy: 1e308pt)[#rect(width: 1e308pt)]]]]",
      "#block(inset: 1e308pt)[A]",
      "#columns(2, gutter: 1e308pt)[A]",
      "#stack(spacing: 1e308pt, [A], [B])",
      "#stack(dir: ltr, spacing: 1e308pt, [A], [B])",
      "- #block[#h(1e307pt) #h(1e307pt)]",
      "$x #h(1e307pt) #h(1e307pt) y$",
  };
  for (const std::string& page : pages) {
    for (const std::string& body : sources) {
      std::string source = page + body;
      TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
      world.add_source("/main.lnx", source);
      world.add_file("/a.svg",
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                     "<rect width=\"10\" height=\"10\"/></svg>");
      auto r = compile(world);
      if (!r.output) {
        const auto& error = r.output.error()[0];
        EXPECT_EQ(error.message.find("internal error"), std::string::npos) << source << ": " << error.message;
        EXPECT_FALSE(error.span.span.is_detached()) << source << ": " << error.message;
        continue;
      }
      for (const auto& p : r.output->pages()) EXPECT_TRUE(finite_frame(p.frame)) << source;
    }
  }
}

// Every line of the frame as (baseline, left edge, right edge) of its text,
// absolute, in points.
struct LineEdges {
  double y, left, right;
};
void line_edges(const lanyx_library::layout::Frame& frame, double dx, double dy, std::vector<LineEdges>& out) {
  for (const auto& [pos, item] : frame.items()) {
    double x = dx + pos.x.to_pt(), y = dy + pos.y.to_pt();
    if (const auto* g = std::get_if<lanyx_library::layout::GroupItem>(&item.v)) {
      line_edges(g->frame, x, y, out);
    } else if (const auto* t = std::get_if<lanyx_library::text::TextItem>(&item.v)) {
      double right = x + t->width().to_pt();
      auto same = std::find_if(out.begin(), out.end(), [&](const LineEdges& l) { return std::abs(l.y - y) < 0.01; });
      if (same == out.end()) {
        out.push_back({y, x, right});
      } else {
        same->left = std::min(same->left, x);
        same->right = std::max(same->right, right);
      }
    }
  }
}

// Justified text in a container of automatic width reaches the container's
// text edge, and a centred raw block is centred in the column, not only
// against its own widest line. The column is 200 pt wide, from 10 pt to
// 210 pt.
TEST(Layout, JustifiedAndCentredTextUsesTheWholeMeasure) {
  const std::string page = "width: 220pt, height: auto, margin: 10pt";
  struct Case {
    const char* name;
    std::string body;
    double edge;  // the container's inner right edge
  } cases[] = {
      // Inset 6 pt on each side of a stroked block.
      {"stroked block", "#block(stroke: 1pt, inset: 6pt, t)", 204},
      // The quote's pad is 1em on each side.
      {"block quote", "#quote(block: true, t)", 200},
      {"inset rect", "#rect(inset: 6pt, t)", 204},
      {"inset box", "#box(inset: 6pt, t)", 204},
  };
  // Words without punctuation or hyphens, which would hang past the edge.
  const std::string words =
      "#let t = lorem(40).replace(\",\", \"\").replace(\".\", \"\")\n#set text(hyphenate: false)\n";
  for (const Case& c : cases) {
    auto r = test_support::compile_body(page, words + "#set par(justify: true)\n" + c.body);
    ASSERT_TRUE(r.output) << c.name << ": " << r.output.error()[0].message;
    std::vector<LineEdges> lines;
    line_edges(r.output->pages()[0].frame, 0, 0, lines);
    ASSERT_GE(lines.size(), 3u) << c.name;
    std::sort(lines.begin(), lines.end(), [](const LineEdges& a, const LineEdges& b) { return a.y < b.y; });
    // All but the last line are justified.
    for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_NEAR(lines[i].right, c.edge, 0.01) << c.name << " line " << i;
    EXPECT_LT(lines.back().right, c.edge - 1) << c.name;
  }
  // A centred raw block: every line's middle is the column's. A centred
  // rectangle still hugs its text.
  auto r = test_support::compile_body(page, "#set raw(align: center)\n```\nab\nlonger line\nmid line\n```");
  ASSERT_TRUE(r.output) << r.output.error()[0].message;
  std::vector<LineEdges> lines;
  line_edges(r.output->pages()[0].frame, 0, 0, lines);
  ASSERT_EQ(lines.size(), 3u);
  for (const LineEdges& l : lines) EXPECT_NEAR((l.left + l.right) / 2, 110, 0.01) << l.y;
  auto rect = test_support::compile_body(page, "#align(center, rect[Hi])");
  ASSERT_TRUE(rect.output);
  std::string pages = describe(*rect.output);
  size_t shape = pages.find(") shape");
  ASSERT_NE(shape, std::string::npos) << pages;
  size_t open = pages.rfind('(', shape);
  EXPECT_GT(std::stod(pages.substr(open + 1)), 90) << pages;
}

// A shape whose inset is wider than the room it gets is laid out with no
// room for its body, and the document still compiles.
TEST(Layout, InsetsWiderThanTheirShapeAreNoError) {
  for (const char* source : {"#box(width: 4pt, rect(width: 100%, inset: 3pt))",
                             "#let f() = rect(width: 100%, inset: 3pt)[x]\n#box(width: 4pt, f())"}) {
    Compiled out = compile_source(source);
    EXPECT_TRUE(out.result.output) << source << ": " << out.result.output.error()[0].message;
  }
}

// A shape whose computed size is negative is laid out as given, not an
// error that ends the document; so is a block whose inset takes its whole
// width, which warns as a box does.
TEST(Layout, NegativeShapeSizesAndFullInsetsAreNoError) {
  Compiled shape = compile_source("#box(width: 2cm, rect(width: 100% - 3cm))");
  ASSERT_TRUE(shape.result.output) << shape.result.output.error()[0].message;
  EXPECT_NE(shape.pages.find(") shape"), std::string::npos) << shape.pages;
  Compiled inset = compile_source("#block(inset: (x: 50%))[x]");
  ASSERT_TRUE(inset.result.output) << inset.result.output.error()[0].message;
  EXPECT_EQ(inset.warnings, std::vector<std::string>{"block inset must leave room for the body"});
}

TEST(Layout, OneThreadAndManyGiveTheSameFrames) {
  // Forty page runs, laid out on one worker or on all of them: every page
  // hashes the same.
  std::string source =
      "#for i in range(40) [#block(width: 10pt * (i + 1), height: 20pt)[#metadata(i) <m>] "
      "#pagebreak()]";
  auto hashes = [&](size_t threads) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    lanyx_utils::memo::evict(0);
    Compiled c = compile_source(source);
    std::vector<lanyx_library::layout::u128> out;
    if (c.result.output) {
      for (const auto& page : c.result.output->pages()) out.push_back(lanyx_library::layout::hash128(page.frame));
    }
    return out;
  };
  auto one = hashes(1);
  auto many = hashes(8);
  EXPECT_EQ(one.size(), 41u);
  EXPECT_EQ(one, many);
}

TEST(Layout, ABodyLaidOutAheadOnThePoolGivesTheSerialPassesFrames) {
  // Sixty blocks in one page run: breakable ones that split across pages,
  // unbreakable ones, located content, a context block and a warning, and
  // breakable blocks holding breakable and unbreakable ones and a list. The
  // pool lays every block out ahead as if it began a page (of a breakable
  // one, only what it holds); the frames and warnings must be those of a pass
  // without any cache, on one worker or many.
  std::string source =
      "#set page(height: 120pt, width: 120pt)\n"
      "#for i in range(60) {\n"
      "  block(breakable: calc.rem(i, 3) != 0)[#metadata(i) <m> Line #i of some words that wrap "
      "#if calc.rem(i, 7) == 0 [and more words so that this block needs several lines to hold them]]\n"
      "  if calc.rem(i, 11) == 5 { block(breakable: false, text(font: \"No Such Family\")[x]) }\n"
      "  if calc.rem(i, 13) == 2 { context block[at #here().page()] }\n"
      "  if calc.rem(i, 4) == 1 { block(inset: (left: 6pt), stroke: (left: 1pt))[#block[Nested #i, in words "
      "that wrap inside the inset] #block(breakable: false)[Kept #i] #list[one][two #i]] }\n"
      "}";
  struct Out {
    std::vector<lanyx_library::layout::u128> hashes;
    std::vector<std::string> warnings;
  };
  auto run = [&](bool memoised, size_t threads) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    lanyx_utils::memo::evict(0);
    TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
    world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    world.add_source("/main.lnx", "#set text(font: \"DejaVu Sans\", size: 10pt)\n" + source);
    lanyx_utils::memo::set_enabled(memoised);
    auto compiled = compile(world);
    lanyx_utils::memo::set_enabled(true);
    Out out;
    EXPECT_TRUE(compiled.output);
    if (compiled.output) {
      for (const auto& page : compiled.output->pages())
        out.hashes.push_back(lanyx_library::layout::hash128(page.frame));
    }
    for (const auto& w : compiled.warnings) out.warnings.push_back(w.message);
    return out;
  };
  Out serial = run(false, 1);
  EXPECT_GT(serial.hashes.size(), 5u);
  EXPECT_FALSE(serial.warnings.empty());
  for (size_t threads : {size_t(1), size_t(8)}) {
    Out ahead = run(true, threads);
    EXPECT_EQ(ahead.hashes, serial.hashes) << threads;
    EXPECT_EQ(ahead.warnings, serial.warnings) << threads;
  }
}

TEST(Layout, TextLaidOutAgainInOtherRoomMatchesAnUncachedPass) {
  // Table cells are laid out again each time an entry placed on their page
  // takes room, with another full height. Text that reads only the width is
  // found in the cache whatever that height; boxes sized by it (directly, or
  // through a block they hold) and spacing relative to the width are not.
  // Every page must be that of a pass without any cache.
  std::string source =
      "#set page(width: 200pt, height: 160pt, margin: 16pt)\n"
      "#table(columns: 2, table.header([*Head*], [*More*]),\n"
      "  ..range(24).map(i => (\n"
      "    [Row #i \"quoted\" words#footnote[Entry #i with some words.] \\ after a break],\n"
      "    if calc.rem(i, 3) == 0 [tall #box(width: 4pt, height: 12%, fill: red) box]\n"
      "    else if calc.rem(i, 3) == 1 [held #box(width: 4pt)[#block(height: 8%, width: 4pt, fill: blue)] "
      "block]\n"
      "    else [wide #h(10%) gap],\n"
      "  )).flatten())";
  auto run = [&](bool memoised) {
    lanyx_utils::memo::evict(0);
    TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
    world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    world.add_source("/main.lnx", "#set text(font: \"DejaVu Sans\", size: 8pt)\n" + source);
    lanyx_utils::memo::set_enabled(memoised);
    auto compiled = compile(world);
    lanyx_utils::memo::set_enabled(true);
    std::vector<lanyx_library::layout::u128> hashes;
    EXPECT_TRUE(compiled.output) << compiled.output.error()[0].message;
    if (compiled.output) {
      for (const auto& page : compiled.output->pages()) hashes.push_back(lanyx_library::layout::hash128(page.frame));
    }
    return hashes;
  };
  auto uncached = run(false);
  EXPECT_GT(uncached.size(), 4u);
  EXPECT_EQ(run(true), uncached);
}

TEST(Layout, MarginalsOfOneRunMatchThePageByPagePass) {
  // One page run of thirty pages: the header and footer of every page are
  // laid out on the pool. Their frames and their diagnostics are those of
  // one worker.
  std::string fine =
      "#set page(height: 100pt, header: [Head], footer: context [Page #counter(page).get().first() of "
      "#counter(page).final().first()])\n"
      "#for i in range(60) [#block(height: 30pt)[#i]]";
  std::string failing =
      "#set page(height: 100pt, footer: context { let n = counter(page).get().first(); "
      "if n >= 3 { panic(\"page \" + str(n)) } else [#n] })\n"
      "#for i in range(60) [#block(height: 30pt)[#i]]";
  struct Out {
    std::vector<lanyx_library::layout::u128> hashes;
    std::vector<std::string> errors;
  };
  auto run = [&](const std::string& source, size_t threads) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    lanyx_utils::memo::evict(0);
    Compiled c = compile_source(source);
    Out out;
    if (c.result.output) {
      for (const auto& page : c.result.output->pages())
        out.hashes.push_back(lanyx_library::layout::hash128(page.frame));
    } else {
      for (const auto& e : c.result.output.error()) out.errors.push_back(e.message);
    }
    return out;
  };
  Out one = run(fine, 1), many = run(fine, 8);
  EXPECT_EQ(one.hashes.size(), 30u);
  EXPECT_EQ(one.hashes, many.hashes);
  EXPECT_TRUE(many.errors.empty());

  // A failing footer delays its error into the page's sink: every page from
  // the third reports its own, in page order, however many workers ran.
  Out failed_one = run(failing, 1), failed_many = run(failing, 8);
  ASSERT_EQ(failed_one.errors.size(), 28u);
  EXPECT_NE(failed_one.errors.front().find("page 3"), std::string::npos) << failed_one.errors.front();
  EXPECT_NE(failed_one.errors.back().find("page 30"), std::string::npos) << failed_one.errors.back();
  EXPECT_EQ(failed_one.errors, failed_many.errors);
}

TEST(Layout, TheIndexOfAManyPagedDocumentKeepsPageOrder) {
  // The pages are indexed a slice at a time: the elements of 600 pages come
  // out in document order, each with its own page, across the slices.
  Compiled c = compile_source(
      "#set page(height: 60pt, margin: 10pt)\n"
      "#for i in range(600) { if i > 0 { pagebreak() }; [#metadata(i) <m>]; block(height: 5pt) }");
  ASSERT_TRUE(c.result.output);
  const PagedDocument& doc = *c.result.output;
  ASSERT_EQ(doc.pages().size(), 600u);
  auto label = lanyx_library::foundations::Label::intern("m");
  auto found = doc.introspector().query(lanyx_library::foundations::Selector::label(label));
  ASSERT_EQ(found.size(), 600u);
  for (size_t i = 0; i < found.size(); ++i) {
    auto loc = found[i].location();
    ASSERT_TRUE(loc);
    ASSERT_EQ(doc.introspector().page(*loc), std::optional<uint64_t>(i + 1)) << i;
  }
}

TEST(Layout, IntrospectionSettlesAcrossLayoutAttempts) {
  // The first attempt finds no <m> (the empty introspector), so it makes no
  // <n>; the second sees one <m> and makes one <n>; the third confirms it.
  Compiled settled = compile_source(
      "#metadata(\"m\") <m>\n"
      "#context for i in range(query(<m>).len()) [#metadata(i) <n>]");
  ASSERT_TRUE(settled.result.output);
  EXPECT_EQ(labelled(*settled.result.output, "n"), 1u);
  EXPECT_TRUE(settled.warnings.empty());

  // Each attempt makes one <n> more than it found: five attempts, five <n>,
  // and the analysis names what kept changing.
  Compiled unsettled = compile_source("#context for i in range(query(<n>).len() + 1) [#metadata(i) <n>]");
  ASSERT_TRUE(unsettled.result.output);
  EXPECT_EQ(labelled(*unsettled.result.output, "n"), 5u);
  ASSERT_FALSE(unsettled.warnings.empty());
  EXPECT_EQ(unsettled.warnings[0], "document did not converge within five attempts");
}

TEST(Layout, ASecondCompileOfAnUnchangedDocumentHitsTheCaches) {
  TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_source("/main.lnx", "#metadata(1) <a>\n#context query(<a>).len()");
  lanyx_utils::memo::evict(0);
  size_t before = lanyx_layout::pages::run::real_layouts();
  auto first = compile(world);
  ASSERT_TRUE(first.output);
  size_t once = lanyx_layout::pages::run::real_layouts() - before;
  EXPECT_GE(once, 1u);
  auto second = compile(world);
  ASSERT_TRUE(second.output);
  EXPECT_EQ(lanyx_layout::pages::run::real_layouts() - before, once);
  EXPECT_EQ(describe(*first.output), describe(*second.output));
}

TEST(Layout, RealizedPairsGoBeforeTheHeadersAndFooters) {
  // Once the bodies are laid out the pairs go, but the tags that sit between
  // two page breaks are still placed on the page after them (taken out of
  // the pairs first), where queries find them. A page-parity
  // break lays out its blank page (the second, footer only) from styles in
  // the pairs' arenas after the runs, so there the pairs stay.
  struct Case {
    const char* source;
    const char* second_page;
    bool released;
  } cases[] = {
      {"#set page(height: 100pt, footer: context [#query(<m>).len() of #counter(page).final().first()])\n"
       "A #pagebreak() #metadata(1) <m> #pagebreak() B",
       "page 2 #2 595.28x100\n  (0,0) start metadata\n  (0,0) end\n  (11.9,91.67) start artifact\n", true},
      {"#set page(height: 100pt, footer: context [#query(<m>).len()])\nA #metadata(1) <m> #pagebreak(to: \"odd\") B",
       "page 2 #2 595.28x100\n  (11.9,91.67) start artifact\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    lanyx_utils::memo::evict(0);
    size_t before = lanyx_layout::pages::realizations_released_early();
    Compiled compiled = compile_source(c.source);
    ASSERT_TRUE(compiled.result.output);
    EXPECT_TRUE(compiled.warnings.empty());
    EXPECT_EQ(compiled.result.output->pages().size(), 3u);
    EXPECT_EQ(labelled(*compiled.result.output, "m"), 1u);
    EXPECT_NE(compiled.pages.find(c.second_page), std::string::npos) << compiled.pages;
    EXPECT_EQ(lanyx_layout::pages::realizations_released_early() > before, c.released);
  }
}

// Blocks within blocks, over pages whose footers count them.
constexpr const char* kNestedBlocks =
    "#set page(height: 110pt, footer: context [#counter(page).display() of #counter(page).final().first()])\n"
    "#for i in range(6) { block(block[Inner #i: words that fill a line and then break it onto the next.] +\n"
    "  block[A second inner block #i.]) }";

TEST(Layout, CompilesAfterAOneOffCompileKeepTheirCaches) {
  // A one-off compile drops layouts as it goes, and lays out its page runs,
  // what is inside a block, and calls the closures of its context blocks
  // without their caches; the compiles after it that keep their caches for
  // later ones must not.
  TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_source("/main.lnx", std::string("#metadata(1) <a>\n#context query(<a>).len()\n") + kNestedBlocks);
  lanyx_utils::memo::evict(0);
  size_t direct = lanyx_layout::flow::nested_layouts_laid_out_directly();
  size_t closures = lanyx_eval::closure_calls_made_directly();
  size_t runs = lanyx_layout::pages::run::layouts_without_cache();
  auto once = compile(world, default_stages(), CacheUse::ThisCompile);
  ASSERT_TRUE(once.output);
  EXPECT_GT(lanyx_layout::flow::nested_layouts_laid_out_directly(), direct);
  EXPECT_GT(lanyx_eval::closure_calls_made_directly(), closures);
  // The footers count pages: two attempts, each with its run.
  EXPECT_GE(lanyx_layout::pages::run::layouts_without_cache() - runs, 2u);
  lanyx_utils::memo::evict(0);
  direct = lanyx_layout::flow::nested_layouts_laid_out_directly();
  closures = lanyx_eval::closure_calls_made_directly();
  runs = lanyx_layout::pages::run::layouts_without_cache();
  auto kept = compile(world);
  ASSERT_TRUE(kept.output);
  EXPECT_EQ(lanyx_layout::flow::nested_layouts_laid_out_directly(), direct);
  EXPECT_EQ(lanyx_eval::closure_calls_made_directly(), closures);
  EXPECT_EQ(lanyx_layout::pages::run::layouts_without_cache(), runs);
  EXPECT_EQ(describe(*once.output), describe(*kept.output));
  size_t before = lanyx_layout::pages::run::real_layouts();
  ASSERT_TRUE(compile(world).output);
  EXPECT_EQ(lanyx_layout::pages::run::real_layouts(), before);
}

TEST(Layout, AOneOffCompileLaysOutHeadersAndFootersWithoutTheirCache) {
  // A footer that counts pages is laid out anew by every attempt: kept in
  // its cache, the first attempt's stayed beside the next attempt's pages.
  // Compiles that keep their caches keep the footers in them.
  TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_source("/main.lnx",
                   "#set page(height: 100pt, header: [Notes], footer: context [#counter(page).display() of "
                   "#counter(page).final().first()])\nA #pagebreak() B #pagebreak() C");
  lanyx_utils::memo::evict(0);
  size_t direct = lanyx_layout::flow::nested_layouts_laid_out_directly();
  auto once = compile(world, default_stages(), CacheUse::ThisCompile);
  ASSERT_TRUE(once.output);
  ASSERT_EQ(once.output->pages().size(), 3u);
  // Three pages with a header and a footer each, over at least two attempts.
  EXPECT_GE(lanyx_layout::flow::nested_layouts_laid_out_directly() - direct, 12u);
  lanyx_utils::memo::evict(0);
  direct = lanyx_layout::flow::nested_layouts_laid_out_directly();
  auto kept = compile(world);
  ASSERT_TRUE(kept.output);
  EXPECT_EQ(lanyx_layout::flow::nested_layouts_laid_out_directly(), direct);
  EXPECT_EQ(describe(*once.output), describe(*kept.output));
}

TEST(Layout, AOneOffCompileMakesTheSameDocument) {
  // Paragraphs over pages whose footers count them (a second attempt), a
  // closure called while evaluating and again in context, show rules whose
  // closures ask for pages on every attempt, and documents that never settle
  // (five attempts), one of them on its page count: dropping caches between
  // the steps changes neither pages nor warnings. Where an attempt relied on
  // a page count its pages contradict, its pages go as they are indexed, but
  // never those of the last attempt; the indexes that unsettled documents'
  // analysis reads are made again.
  struct Case {
    const char* source;
    bool indexed_only;
    bool indexed_again;
  } cases[] = {
      {"#let shout(s) = upper(s) + [!]\n"
       "#set page(height: 120pt, footer: context [#counter(page).display() of #counter(page).final().first()])\n"
       "#for i in range(12) [#shout(\"line \" + str(i)) Some words that fill a line and break it.\n\n]\n"
       "#context shout(str(here().page()))",
       true, false},
      {"#context for i in range(query(<n>).len() + 1) [#metadata(i) <n>]", false, true},
      {"#set page(height: 90pt)\n"
       "#show heading: it => [#it.body, page #context counter(page).get().first()\n"
       "  of #context counter(page).final().first()]\n"
       "#for i in range(8) [= Title #i\nWords that fill a line and then some more.\n\n]",
       true, false},
      {kNestedBlocks, true, false},
      {"#context for i in range(counter(page).final().first()) [Page #i #pagebreak()]", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
    world.add_source("/main.lnx", c.source);
    auto run = [&](CacheUse caches) {
      lanyx_utils::memo::evict(0);
      auto out = compile(world, default_stages(), caches);
      std::vector<std::string> warnings;
      for (const auto& w : out.warnings) {
        warnings.push_back(w.message);
        // The analysis tells in hints what each attempt found.
        for (const auto& hint : w.hints) warnings.push_back(hint.v);
      }
      return std::pair{out.output ? describe(*out.output) : std::string("failed"), warnings};
    };
    auto kept = run(CacheUse::LaterCompiles);
    size_t before = lanyx_layout::pages::documents_indexed_only();
    size_t again = introspectors_indexed_again();
    auto dropped = run(CacheUse::ThisCompile);
    EXPECT_NE(kept.first, "failed");
    EXPECT_EQ(kept, dropped);
    EXPECT_EQ(lanyx_layout::pages::documents_indexed_only() > before, c.indexed_only);
    EXPECT_EQ(introspectors_indexed_again() > again, c.indexed_again);
  }
}

}  // namespace
}  // namespace lanyx
