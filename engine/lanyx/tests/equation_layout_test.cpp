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
  });
}

}  // namespace
}  // namespace lanyx
