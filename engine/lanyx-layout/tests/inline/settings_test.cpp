// The paragraph's own settings in its line frames: justification limits,
// line-number markers and the link area of linked text.
#include <gtest/gtest.h>

#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/model/link.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/text/item.hpp"
#include "par_fixture.hpp"

namespace lanyx_layout::inline_ {
namespace {

namespace lx = lanyx_library;
using Strings = std::vector<std::string>;

ParConfigBase justified() {
  ParConfigBase b;
  b.justify = true;
  return b;
}

TEST(JustificationLimits, BoundHowFarSpacesShrinkAndLettersSpread) {
  // "aaa bb" is 34.26pt wide with one space of 3.18pt.
  struct Case {
    std::string limits;
    double width;
    Strings want;
  };
  const Case cases[] = {
      // By default a space may shrink to two thirds: 1.06pt less fits 33.5pt.
      {"", 33.5, {"aaa bb @ 33.50", "cc @ 11.00"}},
      // Spaces that may not shrink push "bb" to the next line.
      {"(spacing: (min: 100%, max: 150%))", 33.5, {"aaa @ 18.38", "bb cc @ 26.87"}},
      // A relative limit with a length: 1pt less than the space's own width.
      {"(spacing: (min: 100% - 1pt, max: 150%))", 33.3, {"aaa bb @ 33.30", "cc @ 11.00"}},
      // Setting only tracking keeps the default spacing limits.
      {"(tracking: (min: 0pt, max: 0pt))", 33.5, {"aaa bb @ 33.50", "cc @ 11.00"}},
  };
  for (const Case& c : cases) {
    testing::LayOptions o;
    o.width_pt = c.width;
    o.base = justified();
    std::string markup =
        c.limits.empty() ? "" : "#set par(justification-limits: " + c.limits + ")\n";
    EXPECT_EQ(testing::lay(markup + "aaa bb cc", o).lines, c.want) << c.limits;
  }
}

// The glyph advances (in pt) of a line's text items, in order.
std::vector<double> advances(const Frame& line) {
  std::vector<double> out;
  for (const auto& [pos, item] : line.items()) {
    if (auto* t = std::get_if<lx::text::TextItem>(&item.v))
      for (const auto& g : t->glyphs) out.push_back(g.x_advance.get() * t->size().to_pt());
  }
  return out;
}

TEST(JustificationLimits, TrackingSpreadsLettersButNotAfterTheLastOne) {
  // "aa b" justified to 25pt with fixed spaces: without tracking the space
  // takes all the room; with up to 1pt of tracking each letter but the last
  // takes 1pt (the space too, as tracking adds to it) and the rest goes to
  // the space.
  testing::LayOptions o;
  o.width_pt = 25;
  o.base = justified();
  o.expand = true;
  auto lay = [&](std::string tracking) {
    auto laid = testing::lay("#set par(justification-limits: (spacing: (min: 100%, max: 100%)" +
                                 tracking + "))\naa b ccccccc",
                             o);
    EXPECT_EQ(laid.lines.at(0), "aa b @ 25.00");
    return advances(laid.frames.at(0));
  };
  std::vector<double> fixed = lay("");
  std::vector<double> tracked = lay(", tracking: (min: 0pt, max: 1pt)");
  ASSERT_EQ(fixed.size(), 4u);
  ASSERT_EQ(tracked.size(), 4u);
  EXPECT_NEAR(tracked[0] - fixed[0], 1, 1e-6);
  EXPECT_NEAR(tracked[1] - fixed[1], 1, 1e-6);
  EXPECT_NEAR(tracked[2] - fixed[2], -2, 1e-6);
  EXPECT_NEAR(tracked[3], fixed[3], 1e-6);
}

// The start and end tags of line markers in a frame, in order.
std::vector<const lx::introspection::Tag*> marker_tags(const Frame& frame) {
  std::vector<const lx::introspection::Tag*> out;
  for (const auto& [pos, item] : frame.items()) {
    if (auto* tag = std::get_if<lx::introspection::Tag>(&item.v)) {
      bool start = tag->kind == lx::introspection::Tag::Kind::Start;
      if (!start || tag->elem.is<lx::model::ParLineMarker>()) out.push_back(tag);
    }
  }
  return out;
}

TEST(LineMarkers, EveryLineCarriesALocatedCopyOfTheParagraphsMarker) {
  testing::LayOptions o;
  o.width_pt = 40;
  auto numbered =
      testing::lay("#set par.line(numbering: \"i\", number-margin: right)\naaa bb cc ddddd", o);
  ASSERT_EQ(numbered.frames.size(), 3u);
  std::vector<lx::introspection::Location> seen;
  for (const Frame& line : numbered.frames) {
    auto tags = marker_tags(line);
    ASSERT_EQ(tags.size(), 2u);
    const auto& marker = tags[0]->elem.payload<lx::model::ParLineMarker>();
    EXPECT_EQ(marker.number_margin, lx::layout::OuterHAlignment::Right);
    ASSERT_TRUE(tags[0]->elem.location().has_value());
    EXPECT_EQ(tags[1]->kind, lx::introspection::Tag::Kind::End);
    EXPECT_EQ(tags[1]->location(), *tags[0]->elem.location());
    // At the line's baseline.
    EXPECT_EQ(line.items()[0].first.y, line.baseline());
    seen.push_back(tags[1]->location());
  }
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[1], seen[2]);

  auto plain = testing::lay("aaa bb cc ddddd", o);
  for (const Frame& line : plain.frames) EXPECT_TRUE(marker_tags(line).empty());
}

TEST(FrameModifiers, LinkedTextGetsALinkAreaHalfTheLeadingTallerEachSide) {
  lx::foundations::Styles styles;
  lx::foundations::styles::set(styles, lx::model::LinkElem::elem(), lx::model::LinkElem::kCurrent,
                               std::optional<lx::model::Destination>(
                                   lx::model::Destination{lanyx_utils::Str("https://x.org")}));
  StyleChain linked(styles);
  std::vector<Content> children{lx::text::TextElem::packed(std::string_view("ab"))};
  std::vector<lx::realize::Pair> pairs{{&children[0], linked}};
  Engine engine = testing::engine();
  lx::introspection::SplitLocator split = lx::introspection::Locator::root().split();
  auto laid = layout_inline_impl(engine, pairs, split, linked, Size(Abs::pt(100), Abs::inf()),
                                 false, std::nullopt, ParConfigBase{});
  ASSERT_TRUE(laid.ok());
  ASSERT_EQ(laid->frames().size(), 1u);
  const Frame& line = laid->frames()[0];
  // The text run's frame is inlined into the line: its text, then its link.
  ASSERT_EQ(line.items().size(), 2u);
  const auto& [pos, last] = line.items().back();
  const auto* link = std::get_if<lx::layout::LinkItem>(&last.v);
  ASSERT_NE(link, nullptr);
  // 11pt text: leading 0.65em = 7.15pt, so 3.575pt above and below.
  EXPECT_NEAR(pos.y.to_pt(), -3.575, 1e-9);
  EXPECT_NEAR(link->size.y.to_pt(), line.height().to_pt() + 7.15, 1e-9);
  EXPECT_EQ(link->size.x, line.width());
}

}  // namespace
}  // namespace lanyx_layout::inline_
