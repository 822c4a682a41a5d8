// Outlines over a fixed set of located elements: gathering with depth and
// unlisted headings, the tree form, the title, prefix widths and the parts
// of an entry.
#include "lanyx_library/model/outline.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/introspector.hpp"
#include "lanyx_library/layout/repeat.hpp"
#include "lanyx_library/model/heading.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_library::model {
namespace {

using foundations::StyleChain;
using foundations::Styles;
using introspection::ContentList;
using introspection::ContentOrError;
using introspection::DocumentPosition;
using introspection::Location;
using lanyx_syntax::Span;

// A document whose every query finds the same elements.
class FixedDoc final : public introspection::Introspector {
 public:
  explicit FixedDoc(std::vector<Content> found) : found_(std::move(found)) {}
  // The selector is ignored, so whatever a test passes to the constructor reaches the outline
  // code. That is how a paragraph can turn up among the elements to be listed, and why depth and
  // the outlined flag must be applied by the outline itself.
  ContentList query(const foundations::Selector&) const override { return ContentList(found_); }
  std::optional<Content> query_first(const foundations::Selector&) const override {
    return std::nullopt;
  }
  ContentOrError query_unique(const foundations::Selector&) const override {
    return diag::fail_message("none");
  }
  ContentOrError query_label(foundations::Label) const override {
    return diag::fail_message("none");
  }
  ContentList query_labelled() const override { return {}; }
  uint64_t query_count_before(const foundations::Selector&, Location) const override { return 0; }
  uint64_t label_count(foundations::Label) const override { return 0; }
  std::optional<Location> locator(lanyx_utils::u128, Location) const override {
    return std::nullopt;
  }
  std::optional<uint64_t> pages(Location) const override { return std::nullopt; }
  std::optional<uint64_t> page(Location) const override { return std::nullopt; }
  std::optional<DocumentPosition> position(Location) const override { return std::nullopt; }
  const Numbering* page_numbering(Location) const override { return nullptr; }
  const Content* page_supplement(Location) const override { return nullptr; }
  const std::string* link_anchor(Location) const override { return nullptr; }
  std::optional<Location> document(Location) const override { return std::nullopt; }
  const lanyx_syntax::VirtualPath* path(Location) const override { return nullptr; }

 private:
  std::vector<Content> found_;
};

// The location is `at + level`, so headings of one level get distinct locations only through `at`:
// heading(2, true, 10) sits at 12 and heading(2, true, 20) at 22. The outlined field is set only
// for false, so that otherwise its default is what gets tested.
Content heading(uint64_t level, bool outlined = true, uint64_t at = 0) {
  HeadingElem h;
  h.level.set(Smart<Positive>::custom({level}));
  if (!outlined) h.outlined.set(false);
  h.body = text::TextElem::packed(std::string_view("H"));
  Content c = std::move(h).pack();
  c.set_location(Location{lanyx_utils::u128(at + level)});
  return c;
}

// Member order matters here, because members are initialised in the order of declaration. The base
// engine comes from the world, and the last member, the engine under test, takes its parts from
// `base` except for the introspector, which tracks `doc`. Moving `engine` up would make it read
// members that do not exist yet.
struct Outlining {
  lanyx_testing::TestWorld world;
  Engine base = world.engine();
  FixedDoc doc;
  Engine engine;
  explicit Outlining(std::vector<Content> found)
      : doc(std::move(found)),
        engine(base.world, *base.library, introspection::TrackedIntrospector(doc), base.traced,
               base.sink, Route()) {}
};

Content outline(std::optional<uint64_t> depth = std::nullopt) {
  OutlineElem o;
  if (depth) o.depth.set(std::optional<Positive>(Positive{*depth}));
  return std::move(o).pack();
}

// Each node writes its level, then its children in parentheses, then a space, and each call drops
// its own last space. A 1 holding a 2 that holds a 3 gives "1(2(3))". The check before pop_back is
// needed because an empty list leaves an empty string.
std::string shape(const std::vector<OutlineNode>& nodes) {
  std::string out;
  for (const auto& n : nodes) {
    out += std::to_string(n.level);
    if (!n.children.empty()) out += "(" + shape(n.children) + ")";
    out += " ";
  }
  if (!out.empty()) out.pop_back();
  return out;
}

TEST(OutlineGathering, ListsByDepthAndOutlinedFlag) {
  // Depth 2 drops the level 3 heading and the flag drops the second level 2 heading, which leaves
  // levels 1 and 2.
  Outlining run({heading(1), heading(2), heading(3), heading(2, false)});
  auto flat = realize_flat(outline(2), run.engine, StyleChain());
  ASSERT_TRUE(flat);
  std::vector<uint64_t> levels;
  for (const Content& e : *flat) levels.push_back(e.payload<OutlineEntry>().level.v);
  EXPECT_EQ(levels, (std::vector<uint64_t>{1, 2}));

  Outlining none({});
  // Finding nothing is a success with an empty list, not an error, so the result can be
  // dereferenced directly.
  EXPECT_TRUE(realize_flat(outline(), none.engine, StyleChain())->empty());
}

// One element that cannot be outlined fails the whole gathering. The valid heading before it does
// not lead to a partial list.
TEST(OutlineGathering, RefusesElementsThatCannotBeOutlined) {
  ParElem p;
  p.body = text::TextElem::packed(std::string_view("x"));
  Outlining run({heading(1), std::move(p).pack()});
  auto r = realize_flat(outline(), run.engine, StyleChain());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().front().message, "cannot outline par");
}

TEST(OutlineGathering, BuildsTreesAroundOmittedEntries) {
  struct Case {
    std::vector<Content> headings;
    std::string_view shape;
  };
  // In the first case the second 2 closes the subtree of the 3 and returns to the first 1. A lone
  // 3 becomes a root, with no filler parents made for levels 1 and 2. An omitted 2 lets the 3 move
  // up to the 1. In the last case the 2 belongs to the omitted second 1, so it must not be
  // attached to the first 1 and becomes a root instead.
  const Case cases[] = {
      {{heading(1), heading(2, true, 10), heading(3), heading(2, true, 20), heading(1, true, 30)},
       "1(2(3) 2) 1"},
      {{heading(3)}, "3"},
      {{heading(1), heading(2, false), heading(3)}, "1(3)"},
      {{heading(1), heading(1, false, 10), heading(2)}, "1 2"},
  };
  for (const Case& c : cases) {
    Outlining run(c.headings);
    auto tree = realize_tree(outline(), run.engine, StyleChain());
    ASSERT_TRUE(tree);
    EXPECT_EQ(shape(*tree), c.shape);
  }
}

TEST(OutlineTitle, IsAnUnnumberedHeadingOrNothing) {
  // Maps a missing title to "none" so that all three outcomes compare as plain strings. The
  // payload access also relies on any title being a heading.
  auto title_text = [](const Content& o, const StyleChain& s) {
    auto t = realize_title(o, s);
    return t ? foundations::content::plain_text(t->payload<HeadingElem>().body)
             : std::string("none");
  };
  EXPECT_EQ(title_text(outline(), StyleChain()), "Contents");
  Styles german;
  // The title field stays unset here. Only the text language in the style chain changes, and that
  // alone picks the German default.
  foundations::styles::set(german, text::TextElem::VTABLE, uint8_t(text::TextElem::Field::lang),
                           *text::lang::parse_lang("de"));
  EXPECT_EQ(title_text(outline(), StyleChain(german)), "Inhaltsverzeichnis");
  OutlineElem untitled;
  // An explicit nullopt is not the same as leaving the field unset: unset gives the localized
  // default, while this suppresses the title.
  untitled.title.set(Smart<std::optional<Content>>::custom(std::nullopt));
  EXPECT_EQ(title_text(std::move(untitled).pack(), StyleChain()), "none");
}

TEST(OutlinePrefixes, KeepTheWidestPrefixPerLevel) {
  auto record = [](uint64_t level, double pt) {
    PrefixInfo p;
    p.key = Location{1};
    p.level = level;
    p.width = layout::Abs::pt(pt);
    return std::move(p).pack();
  };
  // Levels count from 1 and slots from 0, so level n lands in slot n - 1 and the deepest level
  // sets the size. Level 1 has widths 10 and 14 and keeps 14, level 2 has no record and stays
  // empty, and level 3 keeps 12.
  PrefixWidths w = determine_prefix_widths({record(1, 10), record(3, 12), record(1, 14)});
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0], layout::Abs::pt(14));
  EXPECT_FALSE(w[1]);
  EXPECT_EQ(w[2], layout::Abs::pt(12));
}

TEST(OutlineEntries, FillWithRepeatedDotsByDefault) {
  std::optional<Content> fill = OutlineEntry::fill_in(StyleChain());
  ASSERT_TRUE(fill && fill->is<layout::RepeatElem>());
  const auto& r = fill->payload<layout::RepeatElem>();
  EXPECT_EQ(foundations::content::plain_text(r.body), ".");
  EXPECT_EQ(r.gap.local(), layout::Length::ems(0.15));
}

TEST(OutlineEntries, GiveTheirPrefixBodyAndLocationErrors) {
  lanyx_testing::TestWorld world;
  Engine engine = world.engine();
  OutlineEntry unnumbered;
  unnumbered.level = Positive{1};
  unnumbered.element = heading(1);
  auto prefix = unnumbered.prefix(engine, StyleChain(), Span::detached());
  // There are two layers to check: the call succeeds, and the optional inside is empty because the
  // heading has no numbering.
  ASSERT_TRUE(prefix);
  EXPECT_FALSE(*prefix);
  EXPECT_EQ(foundations::content::plain_text(*unnumbered.body()), "H");

  OutlineEntry unlocated;
  unlocated.level = Positive{1};
  HeadingElem h;
  h.body = text::TextElem::packed(std::string_view("x"));
  // This heading is packed without set_location, unlike those from heading(), and that triggers
  // the error. parts() gives the message first and the hint second.
  unlocated.element = std::move(h).pack();
  auto loc = unlocated.element_location();
  ASSERT_FALSE(loc);
  EXPECT_EQ(
      loc.error().parts(),
      (std::vector<std::string>{"heading must have a location",
                                "try using a show rule to customize the outline.entry instead"}));
  OutlineEntry of_par;
  ParElem p;
  p.body = text::TextElem::packed(std::string_view("x"));
  of_par.element = std::move(p).pack();
  // The level was never set on this entry; the element alone decides whether it can be outlined.
  EXPECT_EQ(of_par.outlinable().error(), "cannot outline par");
}

}  // namespace
}  // namespace lanyx_library::model
