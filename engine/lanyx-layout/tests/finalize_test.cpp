// Page finalization: where the parts of a page go, which side the binding
// takes, and the page counter.
#include "lanyx_layout/pages/finalize.hpp"

#include <gtest/gtest.h>

#include "describe.hpp"

namespace lanyx_layout::pages {
namespace {

using document::Abs;
using document::Frame;
using lanyx_library::introspection::ManualPageCounter;
using lanyx_library::introspection::Tag;
using lanyx_library::layout::Point;
using lanyx_library::layout::Size;
using testing::describe;

// A frame of a given size with no items, which shows up in the description as a single group line
// with nothing nested under it.
Frame part(double w, double h) { return Frame::hard(Size{Abs::pt(w), Abs::pt(h)}); }

// Margins are given as left, top, right, bottom, so the body starts 10 down and the page is 10 +
// 200 + 20 = 230 tall.
LayoutedPage page_with_margins(double left, double right) {
  LayoutedPage p;
  p.body = part(100, 200);
  p.margin = {Abs::pt(left), Abs::pt(10), Abs::pt(right), Abs::pt(20)};
  return p;
}

TEST(Finalize, AssemblesThePartsInPaintOrderAroundTheBody) {
  LayoutedPage p = page_with_margins(30, 10);
  p.header = part(100, 7);
  p.footer = part(100, 14);
  // The page of 140 by 230 with a bleed of 5 on each side: 150 by 240, placed at (-5,-5).
  p.background = part(150, 240);
  p.foreground = part(150, 240);
  p.bleed = {Abs::pt(5), Abs::pt(5), Abs::pt(5), Abs::pt(5)};
  Engine engine;
  ManualPageCounter counter;
  auto elem = lanyx_library::foundations::Content::empty();
  elem.set_location(lanyx_library::introspection::Location{7});
  std::vector<Tag> tags{Tag::start(elem, {true, false})};
  auto page = finalize::finalize(engine, counter, tags, std::move(p));
  ASSERT_TRUE(page);
  // The pending tags have moved into the page, ahead of the background, and the caller's list is
  // left empty for the next page.
  EXPECT_TRUE(tags.empty());
  // The footer ends at the page's bottom edge: 230 - 14.
  EXPECT_EQ(describe(page->frame),
            "  (0,0) start sequence\n"
            "  (-5,-5) group 150x240\n"
            "  (30,0) group 100x7\n"
            "  (30,10) group 100x200\n"
            "  (30,216) group 100x14\n"
            "  (-5,-5) group 150x240\n");
  // The page size leaves the bleed out: 30 + 100 + 10 wide.
  EXPECT_EQ(page->frame.size(), (Size{Abs::pt(140), Abs::pt(230)}));
  EXPECT_EQ(page->number, 1u);
  // The page keeps the number the counter had, and the counter has stepped on to the next.
  EXPECT_EQ(counter.physical(), 2u);
}

TEST(Finalize, TwoSidedMarginsAndBleedFollowTheBindingAndThePageParity) {
  struct Case {
    Binding binding;
    bool two_sided;
    std::vector<double> body_x;  // pages 1, 2, 3
  } cases[] = {
      {Binding::Left, false, {30, 30, 30}},  // one-sided: always the left margin
      {Binding::Right, false, {30, 30, 30}},
      {Binding::Left, true, {30, 10, 30}},  // inside 30, outside 10
      {Binding::Right, true, {10, 30, 10}},
  };
  for (const auto& c : cases) {
    Engine engine;
    // A new counter for each case, kept across its three pages: parity comes from the counter, so
    // page 2 is the one whose sides change.
    ManualPageCounter counter;
    std::vector<Tag> tags;
    for (size_t i = 0; i < c.body_x.size(); ++i) {
      LayoutedPage p = page_with_margins(30, 10);
      p.two_sided = c.two_sided;
      p.binding = c.binding;
      auto page = finalize::finalize(engine, counter, tags, std::move(p));
      ASSERT_TRUE(page);
      // With no tags, background or header, the body is the first item, and its x is the left
      // margin in effect.
      EXPECT_EQ(page->frame.items()[0].first.x, Abs::pt(c.body_x[i]))
          << int(c.binding) << c.two_sided << i;
    }
  }

  // A two-sided bleed of 2 inside and 5 outside, bound left: page 2 swaps.
  Engine engine;
  // Shared by both pages, so the second is finalized as page 2.
  ManualPageCounter counter;
  std::vector<Tag> tags;
  std::vector<document::Page> pages;
  for (int i = 0; i < 2; ++i) {
    LayoutedPage p = page_with_margins(30, 10);
    p.bleed = {Abs::mm(2), Abs(), Abs::mm(5), Abs()};
    p.bleed_two_sided = true;
    p.background = part(10, 10);
    pages.push_back(*finalize::finalize(engine, counter, tags, std::move(p)));
  }
  EXPECT_EQ(pages[0].bleed.left, Abs::mm(2));
  EXPECT_EQ(pages[1].bleed.left, Abs::mm(5));
  EXPECT_EQ(pages[1].bleed.right, Abs::mm(2));
  // The background is now the first item and starts at minus the left bleed, which is 5 after the
  // swap.
  EXPECT_EQ(pages[1].frame.items()[0].first, (Point{-Abs::mm(5), Abs()}));
}

}  // namespace
}  // namespace lanyx_layout::pages
