// The document plan: page runs between page breaks.
#include "../src/pages/collect.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/introspection/tag.hpp"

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

}  // namespace
}  // namespace lanyx_layout::pages::collect
