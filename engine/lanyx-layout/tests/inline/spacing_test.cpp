// Spacing among inline children: weak spacing collapses and vanishes at
// line edges, fractional spacing takes the free room, and infinite amounts
// are refused.
#include "lanyx_library/layout/spacing.hpp"

#include <gtest/gtest.h>

#include "par_fixture.hpp"

namespace lanyx_layout::inline_ {
namespace {

using testing::lay_children;
using Strings = std::vector<std::string>;

using lanyx_library::layout::Spacing;

Content h(Spacing amount, bool weak = false) {
  lanyx_library::layout::HElem e;
  e.amount = amount;
  if (weak) e.weak.set(true);
  return std::move(e).pack();
}
Content pt(double v, bool weak = false) {
  return h(Spacing::rel({Ratio::zero(), Length::pt(v)}), weak);
}
Content text(std::string_view s) { return lanyx_library::text::TextElem::packed(s); }

TEST(Spacing, WeakSpacingCollapsesAndVanishesAtLineEdges) {
  struct Case {
    std::vector<Content> children;
    Strings want;
  };
  // "a" is 6.13pt and "b" 6.35pt wide at 10pt.
  const Case cases[] = {
      // The larger of two adjacent weak spaces survives; weak spacing at
      // the start and the end of a line is dropped.
      {{pt(5, true), text("a"), pt(3, true), pt(4, true), text("b"), pt(2, true)}, {"ab @ 16.48"}},
      // Strong spaces add up.
      {{text("a"), pt(3), pt(4), text("b")}, {"ab @ 19.48"}},
      // Zero spacing adds nothing, not even a break opportunity.
      {{text("a"), pt(0), text("b")}, {"ab @ 12.48"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lay_children(c.children, 100).lines, c.want);
}

TEST(Spacing, FractionsShareTheFreeRoomAndBeatJustification) {
  ParConfigBase justify;
  justify.justify = true;
  // 1fr and 3fr share 100 - 12.48 = 87.52pt: "b" starts at 6.13 + 21.88.
  auto laid = lay_children({text("a"), h(Spacing::fr(lanyx_library::layout::Fr::of(1))), text("b"),
                            h(Spacing::fr(lanyx_library::layout::Fr::of(3))), text("c")},
                           100, justify);
  ASSERT_EQ(laid.frames.size(), 1u);
  EXPECT_EQ(laid.frames[0].width(), Abs::pt(100));
  EXPECT_EQ(laid.lines, (Strings{"abc @ 100.00"}));
}

TEST(Spacing, InfiniteAmountsAreErrorsInsteadOfInfiniteFrames) {
  auto laid = lay_children({text("a"), pt(INFINITY), text("b")}, 100);
  EXPECT_EQ(laid.lines, (Strings{"layout error: spacing is too large to lay out"}));
}

}  // namespace
}  // namespace lanyx_layout::inline_
