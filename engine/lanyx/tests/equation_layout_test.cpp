// Documents with equations compiled end to end and printed as frames (page
// sizes, then every item's position relative to its parent, in points
// rounded to 0.01). Math is set in the fixture font of round MATH data:
// 'x' is 5 high on the baseline and 5.8 wide with its italics correction
// at 10pt; text is DejaVu Sans at 10pt. Pages are 100 wide with margins
// of 10 unless a case says otherwise.
#include <gtest/gtest.h>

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
      {"unnumbered", kPage, "$ x $", R"(
)"},
      {"numbered", kPage, "#set math.equation(numbering: \"(1)\")\n$ x $", R"(
)"},
      {"numbered in an infinite width", "width: auto, height: 100pt, margin: 10pt",
       "#set math.equation(numbering: \"(1)\")\n$ x $", R"(
)"},
      {"start aligned, number on the left", kPage,
       "#set math.equation(numbering: \"(1)\", number-align: left)\n#set align(start)\n$ x $", R"(
)"},
      {"centred, number on the left", kPage, "#set math.equation(numbering: \"(1)\", number-align: left)\n$ x $", R"(
)"},
      {"right to left, start", kPage,
       "#set text(dir: rtl)\n#set math.equation(numbering: \"(1)\", number-align: start)\n$ x $", R"(
)"},
  });
}

TEST(EquationLayout, NumberAlignedVertically) {
  expect_goldens({
      {"horizon, one row", kPage, "#set math.equation(numbering: \"(1)\")\n$ x $", R"(
)"},
      {"horizon, three rows", kPage, "#set math.equation(numbering: \"(1)\")\n$ x \\ x \\ x $", R"(
)"},
      {"top, three rows", kPage, "#set math.equation(numbering: \"(1)\", number-align: top)\n$ x \\ x \\ x $", R"(
)"},
      {"bottom, three rows", kPage, "#set math.equation(numbering: \"(1)\", number-align: bottom)\n$ x \\ x \\ x $", R"(
)"},
      {"bottom, one row", kPage, "#set math.equation(numbering: \"(1)\", number-align: bottom)\n$ x $", R"(
)"},
  });
}

// Rows move on to the next page when they do not fit; the first page's part
// stays empty when not even the first row fits, and only parts with rows
// carry the number.
TEST(EquationLayout, RowsAcrossPages) {
  expect_goldens({
      {"breakable with an empty first part", "width: 100pt, height: 40pt, margin: 10pt",
       "#set math.equation(numbering: \"(1)\")\n#v(15pt)\n$ x \\ x \\ x \\ x $", R"(
)"},
      {"not breakable overflows", "width: 100pt, height: 40pt, margin: 10pt",
       "#show math.equation: set block(breakable: false)\n$ x \\ x \\ x \\ x \\ x $", R"(
)"},
  });
}

TEST(EquationLayout, InlineEquations) {
  expect_goldens({
      {"inline on a line", kPage, "a $x$ b", R"(
)"},
      {"taller than the text", kPage, "a $(x/x)$ b", R"(
)"},
      {"empty", kPage, "a $$ b", R"(
)"},
      {"breaks after relations", "width: 40pt, height: 100pt, margin: 10pt", "$x = x = x = x$", R"(
)"},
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

// References show the supplement, a no-break space and the number; only
// numbered block equations count and are listed.
TEST(EquationLayout, ReferencesCountersAndOutlines) {
  Printed ref = text_of(
      "#set math.equation(numbering: \"(1)\")\n"
      "Inline $x$ first.\n$ x $ <a>\n$ x $ <b>\nSee @b and @a.\n");
  EXPECT_TRUE(ref.errors.empty()) << (ref.errors.empty() ? "" : ref.errors[0]);
  EXPECT_EQ(ref.pages, "");

  Printed unnumbered = text_of("$ x $ <a>\n@a\n");
  EXPECT_EQ(unnumbered.errors, std::vector<std::string>{"cannot reference equation without numbering"});
  EXPECT_EQ(unnumbered.hints,
            std::vector<std::string>{"you can enable equation numbering with `#set math.equation(numbering: \"1.\")`"});

  Printed outline = text_of(
      "#outline(target: math.equation)\n"
      "#set math.equation(numbering: \"(1)\")\n"
      "$ x $\n#math.equation(block: true, numbering: none, $x$)\nInline $x$.\n$ x $\n");
  EXPECT_TRUE(outline.errors.empty()) << (outline.errors.empty() ? "" : outline.errors[0]);
  EXPECT_EQ(outline.pages, "");
}

// Rows taller than every region each take a page of their own and
// overflow it: the pages never outnumber the rows and the empty first part.
TEST(EquationLayout, RowsTallerThanEveryPageEnd) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_font_path(LANYX_MATH_TEST_FONT);
  world.add_source("/main.lnx", std::string("#set page(width: 100pt, height: 30pt, margin: 5pt)\n") + kMathFont +
                                    "#show math.equation: set text(size: 60pt)\n$ x \\ x \\ x \\ x \\ x $\n");
  auto r = compile(world);
  ASSERT_TRUE(r.output) << r.output.error().front().message;
  EXPECT_GE(r.output->pages().size(), 5u);
  EXPECT_LE(r.output->pages().size(), 6u);
}

}  // namespace
}  // namespace lanyx
