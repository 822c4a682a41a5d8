// Documents with equations compiled end to end and printed as frames (page
// sizes, then every item's position relative to its parent, in points
// rounded to 0.01). Math is set in the fixture font of round MATH data:
// 'x' is 5 high on the baseline and 5.8 wide with its italics correction
// at 10pt; text is DejaVu Sans at 10pt. Pages are 100 wide with margins
// of 10 unless a case says otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <variant>

#include "describe.hpp"
#include "documents.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx {
namespace {

using lanyx_layout::testing::describe;
using test_support::Printed;

constexpr const char* kMathFont = "#show math.equation: set text(font: \"round math\")\n";

Printed compile_page(const std::string& page, const std::string& body) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  world.add_font_path(LANYX_MATH_TEST_FONT);
  world.add_source("/main.lnx",
                   "#set page(" + page + ")\n#set text(font: \"DejaVu Sans\", size: 10pt)\n" + kMathFont + body);
  return test_support::print(compile(world), [](const PagedDocument& doc) { return describe(doc); });
}

struct Golden {
  const char* name;
  const char* page;
  const char* body;
  const char* pages;
};

void expect_goldens(const std::vector<Golden>& cases) {
  for (const Golden& c : cases) {
    Printed out = compile_page(c.page, c.body);
    EXPECT_TRUE(out.errors.empty()) << c.name << ": " << (out.errors.empty() ? "" : out.errors[0]);
    EXPECT_TRUE(out.warnings.empty()) << c.name << ": " << (out.warnings.empty() ? "" : out.warnings[0]);
    EXPECT_EQ("\n" + out.pages, c.pages) << c.name;
  }
}

constexpr const char* kPage = "width: 100pt, height: 100pt, margin: 10pt";

TEST(EquationLayout, BlockWidthAndNumberSides) {
  expect_goldens({
      {"unnumbered", kPage, "$ x $", R"~(
page 1 #1 100x100
  (10,10) start equation
  (47.25,15) text "𝑥"
  (10,15) end
)~"},
      {"numbered", kPage, "#set math.equation(numbering: \"(1)\")\n$ x $", R"~(
page 1 #1 100x100
  (10,10) start equation
  (47.25,17.6) text "𝑥"
  (76.74,17.6) text "("
  (79.74,17.6) text "1)"
  (10,17.6) end
)~"},
      {"numbered in an infinite width", "width: auto, height: 100pt, margin: 10pt",
       "#set math.equation(numbering: \"(1)\")\n$ x $", R"~(
page 1 #1 62.03x100
  (10,10) start equation
  (28.26,17.6) text "𝑥"
  (38.76,17.6) text "("
  (41.76,17.6) text "1)"
  (10,17.6) end
)~"},
      {"start aligned, number on the left", kPage,
       "#set math.equation(numbering: \"(1)\", number-align: left)\n#show math.equation: set align(start)\n$ x $", R"~(
page 1 #1 100x100
  (10,10) start equation
  (28.26,17.6) text "𝑥"
  (10,17.6) text "("
  (13,17.6) text "1)"
  (10,17.6) end
)~"},
      {"centred, number on the left", kPage, "#set math.equation(numbering: \"(1)\", number-align: left)\n$ x $", R"~(
page 1 #1 100x100
  (10,10) start equation
  (47.25,17.6) text "𝑥"
  (10,17.6) text "("
  (13,17.6) text "1)"
  (10,17.6) end
)~"},
      {"right to left, start", kPage,
       "#set text(dir: rtl)\n#set math.equation(numbering: \"(1)\", number-align: start)\n$ x $", R"~(
page 1 #1 100x100
  (10,10) start equation
  (47.25,17.6) text "𝑥"
  (87,17.6) text "("
  (80.64,17.6) text "1"
  (77.64,17.6) text ")"
  (10,17.6) end
)~"},
  });
}

TEST(EquationLayout, NumberAlignedVertically) {
  expect_goldens({
      {"horizon, one row", kPage, "#set math.equation(numbering: \"(1)\")\n$ x $", R"~(
page 1 #1 100x100
  (10,10) start equation
  (47.25,17.6) text "𝑥"
  (76.74,17.6) text "("
  (79.74,17.6) text "1)"
  (10,17.6) end
)~"},
      {"horizon, three rows", kPage, "#set math.equation(numbering: \"(1)\")\n$ x \\ x \\ x $", R"~(
page 1 #1 100x100
  (10,10) start equation
  (47.25,15) text "𝑥"
  (47.25,26.5) text "𝑥"
  (47.25,38) text "𝑥"
  (76.74,27.8) text "("
  (79.74,27.8) text "1)"
  (10,38) end
)~"},
      {"top, three rows", kPage, "#set math.equation(numbering: \"(1)\", number-align: top)\n$ x \\ x \\ x $", R"~(
page 1 #1 100x100
  (10,10) start equation
  (47.25,17.6) text "𝑥"
  (47.25,29.1) text "𝑥"
  (47.25,40.6) text "𝑥"
  (76.74,17.6) text "("
  (79.74,17.6) text "1)"
  (10,40.6) end
)~"},
      {"bottom, three rows", kPage, "#set math.equation(numbering: \"(1)\", number-align: bottom)\n$ x \\ x \\ x $",
       R"~(
page 1 #1 100x100
  (10,10) start equation
  (47.25,15) text "𝑥"
  (47.25,26.5) text "𝑥"
  (47.25,38) text "𝑥"
  (76.74,38) text "("
  (79.74,38) text "1)"
  (10,38) end
)~"},
      {"bottom, one row", kPage, "#set math.equation(numbering: \"(1)\", number-align: bottom)\n$ x $", R"~(
page 1 #1 100x100
  (10,10) start equation
  (47.25,17.6) text "𝑥"
  (76.74,17.6) text "("
  (79.74,17.6) text "1)"
  (10,17.6) end
)~"},
  });
}

// Rows move on to the next page when they do not fit; the first page's part
// stays empty when not even the first row fits, and only parts with rows
// carry the number.
TEST(EquationLayout, RowsAcrossPages) {
  expect_goldens({
      {"breakable with an empty first part", "width: 100pt, height: 40pt, margin: 10pt",
       "#show math.equation: set block(breakable: true)\n#set math.equation(numbering: \"(1)\")\n#v(17pt)\n$ x \\ x \\ "
       "x \\ x $",
       R"~(
page 1 #1 100x40
page 2 #2 100x40
  (10,10) start equation
  (47.25,15) text "𝑥"
  (47.25,26.5) text "𝑥"
  (76.74,22.05) text "("
  (79.74,22.05) text "1)"
page 3 #3 100x40
  (47.25,15) text "𝑥"
  (47.25,26.5) text "𝑥"
  (76.74,22.05) text "("
  (79.74,22.05) text "1)"
  (10,26.5) end
)~"},
      {"not breakable overflows", "width: 100pt, height: 40pt, margin: 10pt",
       "#show math.equation: set block(breakable: false)\n$ x \\ x \\ x \\ x \\ x $", R"~(
page 1 #1 100x40
  (10,10) start equation
  (47.25,15) text "𝑥"
  (47.25,26.5) text "𝑥"
  (47.25,38) text "𝑥"
  (47.25,49.5) text "𝑥"
  (47.25,61) text "𝑥"
  (10,61) end
)~"},
  });
}

TEST(EquationLayout, InlineEquations) {
  expect_goldens({
      {"inline on a line", kPage, "a $x$ b", R"~(
page 1 #1 100x100
  (10,10) start par
  (10,17.6) text "a "
  (19.31,17.6) start equation
  (19.31,17.6) text "𝑥"
  (24.81,17.6) end
  (24.81,17.6) text " b"
  (10,17.6) end
)~"},
      {"taller than the text", kPage, "a $(x/x)$ b", R"~(
page 1 #1 100x100
  (10,10) start par
  (10,10) group 80x14.51
    (0,10.39) text "a "
    (9.31,10.39) start equation
    (9.31,10.39) text "("
    (13.31,6.39) text "𝑥"
    (13.31,13.89) text "𝑥"
    (13.31,7.89) shape
    (18.16,19.06) text ")"
    (23.16,10.39) end
    (23.16,10.39) text " b"
  (10,24.51) end
)~"},
      {"empty", kPage, "a $$ b", R"~(
page 1 #1 100x100
  (10,10) start par
  (10,17.6) text "a "
  (19.31,17.6) start equation
  (19.31,17.6) end
  (19.31,17.6) text " b"
  (10,17.6) end
)~"},
      {"breaks after relations", "width: 40pt, height: 100pt, margin: 10pt", "$x = x = x = x$", R"~(
page 1 #1 40x100
  (10,10) start par
  (10,17) start equation
  (10,17) text "𝑥"
  (18.28,17) text "="
  (10,30.5) text "𝑥"
  (18.28,30.5) text "="
  (10,44) text "𝑥"
  (18.28,44) text "="
  (10,57.5) text "𝑥"
  (15.5,57.5) end
  (10,57.5) end
)~"},
  });
}

Printed text_of(const std::string& body) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  world.add_font_path(LANYX_MATH_TEST_FONT);
  world.add_source("/main.lnx",
                   "#set page(width: 200pt, height: 200pt, margin: 10pt)\n"
                   "#set text(font: \"DejaVu Sans\", size: 10pt)\n" +
                       std::string(kMathFont) + body);
  return test_support::print(compile(world), &test_support::page_runs);
}

// The lines of printed runs that hold `word`.
std::string lines_with(const std::string& runs, const std::string& word) {
  std::string out, line;
  std::istringstream in(runs);
  while (std::getline(in, line))
    if (line.find(word) != std::string::npos) out += line + "\n";
  return out;
}

// References show the supplement, a no-break space and the number; only
// numbered block equations count and are listed.
TEST(EquationLayout, ReferencesCountersAndOutlines) {
  Printed ref = text_of(
      "#set math.equation(numbering: \"(1)\")\n"
      "Inline $x$ first.\n$ x $ <a>\n$ x $ <b>\nSee @b and @a.\n");
  EXPECT_TRUE(ref.errors.empty()) << (ref.errors.empty() ? "" : ref.errors[0]);
  // Only the two block equations count: the second is 2.
  EXPECT_EQ(lines_with(ref.pages, "Equation"),
            "(31.83,76.39) Equation\u00a02\n"
            "(110.83,76.39) Equation\u00a01\n");

  Printed unnumbered = text_of("$ x $ <a>\n@a\n");
  EXPECT_EQ(unnumbered.errors, std::vector<std::string>{"cannot reference equation without numbering"});
  EXPECT_EQ(unnumbered.hints,
            std::vector<std::string>{"you can enable equation numbering with `#set math.equation(numbering: \"1.\")`"});

  Printed outline = text_of(
      "#outline(target: math.equation)\n"
      "#set math.equation(numbering: \"(1)\")\n"
      "$ x $\n#math.equation(block: true, numbering: none, $x$)\nInline $x$.\n$ x $\n");
  EXPECT_TRUE(outline.errors.empty()) << (outline.errors.empty() ? "" : outline.errors[0]);
  EXPECT_EQ(lines_with(outline.pages, "Equation"),
            "(10,35.73) Equation\u00a0(1) \n"
            "(10,49.83) Equation\u00a0(2) \n");
}

// Math content, and numbers, whose sizes reach past the largest length end
// the compile with an error at what made them (the content, or the
// equation for its number), not with the engine's check of frame sizes.
TEST(EquationLayout, SizesPastTheLargestLengthAreErrors) {
  struct Oversized {
    const char* name;
    const char* page;
    const char* source;
    const char* at;  // the source text the error points to
  };
  const Oversized cases[] = {
      {"a row", kPage, "$ x \\ #box(width: 1pt, height: 1e301pt) $", "box(width: 1pt, height: 1e301pt)"},
      {"a number beside an infinite width", "width: auto, height: 100pt, margin: 10pt",
       "#math.equation(block: true, numbering: n => box(width: 1e306pt), $ x $)",
       "math.equation(block: true, numbering: n => box(width: 1e306pt), $ x $)"},
  };
  for (const Oversized& c : cases) {
    lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
    world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    world.add_font_path(LANYX_MATH_TEST_FONT);
    std::string prefix = std::string("#set page(") + c.page + ")\n#set text(font: \"DejaVu Sans\")\n" + kMathFont;
    lanyx_syntax::FileId id = world.add_source("/main.lnx", prefix + c.source + "\n");
    auto r = compile(world);
    ASSERT_FALSE(r.output) << c.name;
    const auto& errors = r.output.error();
    ASSERT_EQ(errors.size(), 1u) << c.name << ": " << errors.front().message;
    EXPECT_EQ(errors.front().message, "math content is too large to lay out") << c.name;
    auto source = world.source(id);
    ASSERT_TRUE(source);
    auto range = source->range(errors.front().span.span.number());
    ASSERT_TRUE(range) << c.name;
    EXPECT_EQ(source->text().substr(range->start, range->end - range->start), c.at) << c.name;
  }
}

// Rows taller than every region each take a page of their own and
// overflow it: the pages never outnumber the rows and the empty first part.
TEST(EquationLayout, RowsTallerThanEveryPageEnd) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_font_path(LANYX_MATH_TEST_FONT);
  world.add_source("/main.lnx", std::string("#set page(width: 100pt, height: 30pt, margin: 5pt)\n") + kMathFont +
                                    "#show math.equation: set text(size: 60pt)\n#show math.equation: set "
                                    "block(breakable: true)\n$ x \\ x \\ x \\ x \\ x $\n");
  auto r = compile(world);
  ASSERT_TRUE(r.output) << r.output.error().front().message;
  EXPECT_GE(r.output->pages().size(), 5u);
  EXPECT_LE(r.output->pages().size(), 6u);
}

// The families of every text run in `frame`, in order.
void run_families(const lanyx_library::layout::Frame& frame, std::vector<std::string>& out) {
  for (const auto& [pos, item] : frame.items()) {
    if (const auto* g = std::get_if<lanyx_library::layout::GroupItem>(&item.v)) run_families(g->frame, out);
    if (const auto* t = std::get_if<lanyx_library::text::TextItem>(&item.v))
      out.push_back(t->font.font().info().family);
  }
}

// Without a math font in the world, and with no font in force that is
// present, an equation is set in the next default family that is, and the
// compile warns that the font is not one for math.
TEST(EquationLayout, FallsToTheNextDefaultFamilyWithoutAMathFont) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
  world.add_source("/main.lnx", "#set page(width: 100pt, height: 100pt, margin: 10pt)\n$ 1 $\n");
  auto r = compile(world);
  ASSERT_TRUE(r.output) << r.output.error().front().message;
  std::vector<std::string> families;
  run_families(r.output->pages().at(0).frame, families);
  EXPECT_EQ(families, std::vector<std::string>{"Noto Color Emoji"});
  std::vector<std::string> warnings = test_support::messages(r.warnings);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "current font is not designed for math"), warnings.end())
      << ::testing::PrintToString(warnings);
}

}  // namespace
}  // namespace lanyx
