// Inline boxes: sizing, inset, baseline, and their place in lines (fixed and
// fractional widths).
#include <gtest/gtest.h>

#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/layout/container.hpp"
#include "par_fixture.hpp"

namespace lanyx_layout::inline_ {
namespace {

namespace ly = lanyx_library::layout;
using lanyx_library::foundations::Smart;
using Strings = std::vector<std::string>;

struct BoxSpec {
  std::optional<double> width_pt, height_pt;
  double inset_ratio = 0;
  std::optional<ly::VAlignment> at;
  Rel<Length> shift{};
};

BoxSpec spec(std::optional<double> w, std::optional<double> h, double inset = 0,
             std::optional<ly::VAlignment> at = std::nullopt, double shift_ratio = 0) {
  return BoxSpec{w, h, inset, at, Rel<Length>{Ratio::of(shift_ratio), {}}};
}

Content make_box(const BoxSpec& spec) {
  ly::BoxElem box;
  if (spec.width_pt) box.width.set(ly::Sizing::rel({Ratio::zero(), Length::pt(*spec.width_pt)}));
  if (spec.height_pt)
    box.height.set(Smart<Rel<Length>>::custom({Ratio::zero(), Length::pt(*spec.height_pt)}));
  if (spec.inset_ratio != 0)
    box.inset.set(
        ly::Sides<std::optional<Rel<Length>>>::splat(Rel<Length>{Ratio::of(spec.inset_ratio), {}}));
  ly::BaselinePos baseline;
  if (spec.at) baseline.at = Smart<ly::VAlignment>::custom(*spec.at);
  baseline.shift = spec.shift;
  box.baseline.set(baseline);
  return std::move(box).pack();
}

TEST(InlineBox, SizesInsetsAndPlacesItsBaseline) {
  struct Case {
    BoxSpec spec;
    double width, height, baseline;
  };
  const Case cases[] = {
      // Without a body a box has its set size, or none.
      {spec(56.69, 28.35), 56.69, 28.35, 28.35},
      {spec(std::nullopt, std::nullopt), 0, 0, 0},
      // 10% inset on each side of an 80pt box leaves the body 64pt.
      {spec(80, 40, 0.1), 80, 40, 40},
      // A shift of 40% of 50pt raises the baseline by 20pt.
      {spec(10, 50, 0, std::nullopt, 0.4), 10, 50, 30},
      {spec(10, 50, 0, ly::VAlignment::Top), 10, 50, 0},
      {spec(10, 50, 0, ly::VAlignment::Horizon), 10, 50, 25},
      {spec(10, 50, 0, ly::VAlignment::Bottom), 10, 50, 50},
  };
  lanyx_testing::TestWorld world;
  for (const Case& c : cases) {
    Engine engine = world.engine();
    Content box = make_box(c.spec);
    lanyx_library::introspection::Locator locator;
    auto frame = layout_box(box, engine, locator, StyleChain(), Size(Abs::pt(200), Abs::pt(200)));
    ASSERT_TRUE(frame.ok());
    EXPECT_NEAR(frame->width().to_pt(), c.width, 0.01);
    EXPECT_NEAR(frame->height().to_pt(), c.height, 0.01);
    EXPECT_NEAR(frame->baseline().to_pt(), c.baseline, 0.01);
    EXPECT_EQ(frame->kind(), ly::FrameKind::Hard);
  }
}

TEST(InlineBox, InsetsOfAHundredPercentWarnInsteadOfMakingInfiniteBoxes) {
  lanyx_testing::TestWorld world;
  Engine engine = world.engine();
  Content box = make_box(spec(20, 10, 0.5));
  lanyx_library::introspection::Locator locator;
  auto frame = layout_box(box, engine, locator, StyleChain(), Size(Abs::pt(200), Abs::pt(200)));
  ASSERT_TRUE(frame.ok());
  EXPECT_EQ(frame->size(), Size());
  ASSERT_EQ(engine.warnings().size(), 1u);
  EXPECT_EQ(engine.warnings()[0].message, "box inset must leave room for the body");
}

TEST(InlineBox, StandsInLinesWithFixedOrFractionalWidth) {
  using testing::lines;
  // "a" 6.13pt, "b" 6.35pt: a fixed box sits between them; a 1fr box takes
  // all the room left.
  EXPECT_EQ(lines("a#box(width: 20pt, height: 5pt)b", 100), (Strings{"ab @ 32.48"}));
  EXPECT_EQ(lines("a#box(width: 1fr, height: 5pt)b", 100), (Strings{"ab @ 100.00"}));
  // A box too wide for the rest of the line moves to the next one.
  EXPECT_EQ(lines("aaa #box(width: 30pt) b", 40), (Strings{"aaa @ 18.38", " b @ 39.53"}));
}

}  // namespace
}  // namespace lanyx_layout::inline_
