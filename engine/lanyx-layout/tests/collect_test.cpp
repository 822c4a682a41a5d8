// The document plan: page runs between page breaks.
#include "../src/pages/collect.hpp"

#include <gtest/gtest.h>

#include "../src/common.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/model/par.hpp"

namespace lanyx_layout::pages::collect {
namespace {

using lanyx_library::introspection::Location;
using lanyx_library::introspection::Tag;
using lanyx_library::introspection::TagElem;

TEST(Collect, StartTagsThatNeverEndStillEndThePlan) {
  // A start tag with no end tag at the very end of a document: nothing
  // follows it to decide with, so it stays in the last run.
  Content elem = Content::empty();
  elem.set_location(Location{7});
  Content tag = TagElem::packed(Tag::start(elem, {true, false}));
  std::vector<Pair> pairs{Pair{&tag, StyleChain()}};
  SplitLocator locator = Locator::root().split();
  std::vector<Item> plan = collect(pairs, locator, StyleChain());
  ASSERT_EQ(plan.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<collect::Run>(plan[0]));
  EXPECT_EQ(std::get<collect::Run>(plan[0]).children.size(), 1u);
}

TEST(ParSettings, SpacingAndLeadingFollowSetRules) {
  namespace fd = lanyx_library::foundations;
  using lanyx_library::model::ParElem;
  fd::StyleChain none;
  using lanyx_library::layout::Abs;
  auto pt = [](double v) { return Abs::pt(v).get(); };
  // The defaults are in ems of the 11pt default text size.
  EXPECT_NEAR(lanyx_layout::par_leading_in(none).get(), pt(0.65 * 11), 1e-6);
  EXPECT_NEAR(lanyx_layout::par_spacing_in(none).get(), pt(1.2 * 11), 1e-6);
  fd::Styles s;
  fd::styles::set(s, ParElem::VTABLE, uint8_t(ParElem::Field::leading),
                  lanyx_library::layout::Length::ems(1.0));
  fd::styles::set(s, ParElem::VTABLE, uint8_t(ParElem::Field::spacing),
                  lanyx_library::layout::Length{Abs::pt(3), {}});
  EXPECT_NEAR(lanyx_layout::par_leading_in(fd::StyleChain(s)).get(), pt(11), 1e-6);
  EXPECT_NEAR(lanyx_layout::par_spacing_in(fd::StyleChain(s)).get(), pt(3), 1e-6);
}

}  // namespace
}  // namespace lanyx_layout::pages::collect
