// Documents whose elements reach their layout through the paged show rules,
// compiled end to end and printed as text (page sizes, then every item's
// position relative to its parent and its kind, in points rounded to 0.01).
// Pages are 100 x 100 with margins of 10, so bodies start at (10,10) and are
// 80 wide. Each expectation is worked out in the comment above it.
#include "lanyx_layout/rules.hpp"

#include <gtest/gtest.h>

#include "describe.hpp"
#include "lanyx/compile.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/pad.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx {
namespace {

using lanyx_layout::testing::describe;
using lanyx_testing::TestWorld;

constexpr const char* kPage = "#set page(width: 100pt, height: 100pt, margin: 10pt)\n";

struct Compiled {
  std::string pages;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

Compiled compile_page(const std::string& body) {
  TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  world.add_source("/main.lnx",
                   std::string(kPage) + "#set text(font: \"DejaVu Sans\", size: 10pt)\n" + body);
  auto r = compile(world);
  Compiled c;
  if (r.output) {
    c.pages = describe(*r.output);
  } else {
    for (const auto& e : r.output.error()) c.errors.push_back(e.message);
  }
  for (const auto& w : r.warnings) c.warnings.push_back(w.message);
  return c;
}

struct Case {
  const char* name;
  const char* source;
  const char* pages;
};

void run(const Case& c) {
  Compiled out = compile_page(c.source);
  EXPECT_TRUE(out.errors.empty()) << c.name << ": " << (out.errors.empty() ? "" : out.errors[0]);
  EXPECT_EQ(out.pages, c.pages) << c.name;
  EXPECT_TRUE(out.warnings.empty())
      << c.name << ": " << (out.warnings.empty() ? "" : out.warnings[0]);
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
      {"pagebreak",
       "#block(width: 10pt, height: 10pt)\n#pagebreak()\n#block(width: 10pt, height: 10pt)",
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
      // An attachment shows nothing; only its tags remain.
      {"attach", "#pdf.attach(\"/a.txt\", bytes(\"x\"))",
       "page 1 #1 100x100\n"
       "  (10,10) start attach\n"
       "  (10,10) end\n"},
  };
  for (const auto& c : cases) run(c);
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
