// Distribution and composition over hand-made flow children: lines are
// plain frames, spacing carries the weakness collection gives it. Each case
// prints the region frames; the expectations are worked out below them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <map>
#include <set>

#include "../src/flow/compose.hpp"
#include "describe.hpp"

namespace lanyx_layout::flow {
namespace {

using testing::describe;

struct Flow {
  ChildArena arena;
  std::vector<Child> children;
  std::deque<Tag> tags;

  Flow& line(double h, double need = 0) {
    Frame f = Frame::hard(Size{Abs::pt(100), Abs::pt(h)});
    auto& l = arena.lines.emplace_back(LineChild{f, Abs::pt(std::max(h, need)), {}});
    children.push_back(Child::of_line(l));
    return *this;
  }
  Flow& rel(double pt, uint8_t weakness) {
    children.push_back(Child::of_rel(Rel<Abs>{Ratio(), Abs::pt(pt)}, weakness));
    return *this;
  }
  Flow& fr(double f, uint8_t weakness = 0) {
    children.push_back(Child::of_fr(Fr::of(f), weakness));
    return *this;
  }
  Flow& brk(bool weak = false) {
    children.push_back(Child::of_break(weak));
    return *this;
  }
  Flow& tag(uint64_t n) {
    Content c = Content::empty();
    c.set_location(Location{u128(n)});
    children.push_back(Child::of_tag(tags.emplace_back(Tag::start(c, {true, false}))));
    return *this;
  }

  // One line of text per region frame: its size, then its items.
  std::string run(Regions regions, FlowConfig config = {}) {
    Engine engine;
    Work work(children);
    SplitLocator locator = Locator::root().split();
    auto fragment = compose(engine, work, config, locator, regions);
    EXPECT_TRUE(fragment);
    std::string out;
    for (const Frame& f : fragment->frames()) {
      out += "region " + testing::size_text(f.size()) + "\n" + describe(f);
    }
    return out;
  }
};

// A page-like region: width 100, height h, repeated without end.
Regions pages(double h, bool expand = false) {
  return Regions{
      Size{Abs::pt(100), Abs::pt(h)}, Axes<bool>{expand, expand}, Abs::pt(h), {}, Abs::pt(h)};
}

TEST(Distribute, WeakSpacingCollapsesAndIsTrimmedAtTheEdges) {
  // The paragraph spacing before the first line goes (start of the region);
  // between the lines the weak `v` (1) beats the paragraph spacing (4);
  // trailing spacing is trimmed, so the region is 20 + 5 + 20 tall.
  Flow a;
  a.rel(10, 4).line(20).rel(10, 4).rel(5, 1).line(20).rel(10, 4);
  EXPECT_EQ(a.run(pages(200)),
            "region 100x45\n"
            "  (0,0) group 100x20\n"
            "  (0,25) group 100x20\n");

  // Equal weakness keeps the larger amount; strong spacing always stays,
  // also at the edges: 3 + 20 + 12 + 20 + 7.
  Flow b;
  b.rel(3, 0).line(20).rel(10, 4).rel(12, 4).line(20).rel(7, 0);
  EXPECT_EQ(b.run(pages(200)),
            "region 100x62\n"
            "  (0,3) group 100x20\n"
            "  (0,35) group 100x20\n");
}

TEST(Distribute, FractionsShareTheFreeHeight) {
  // 100 tall, 50 used by lines: 1fr and 2fr take 16.67 and 33.33.
  Flow f;
  f.line(20).fr(1).line(20).fr(2).line(10);
  EXPECT_EQ(f.run(pages(100, true)),
            "region 100x100\n"
            "  (0,0) group 100x20\n"
            "  (0,36.67) group 100x20\n"
            "  (0,90) group 100x10\n");
  // A weak fraction at the start goes; of two weak ones the larger stays,
  // so 3fr takes all 80 free: the line before it at 0, the one after at 90.
  Flow w;
  w.fr(5, 2).line(10).fr(1, 2).fr(3, 2).line(10);
  EXPECT_EQ(w.run(pages(100, true)),
            "region 100x100\n"
            "  (0,0) group 100x10\n"
            "  (0,90) group 100x10\n");
}

TEST(Distribute, LinesMoveOnWhenTheyOrTheirNeedDoNotFit) {
  // Three lines of 20 with leading 5 on pages 50 tall: the third goes to the
  // second page, and the leading before it is trimmed from the first.
  Flow a;
  a.line(20).rel(5, 5).line(20).rel(5, 5).line(20);
  EXPECT_EQ(a.run(pages(50)),
            "region 100x45\n"
            "  (0,0) group 100x20\n"
            "  (0,25) group 100x20\n"
            "region 100x20\n"
            "  (0,0) group 100x20\n");

  // A line that needs 45 (it carries the next line with it) where 30 are
  // free moves to the next page, which has room for it.
  Flow b;
  b.line(20).line(20, 45).line(20);
  EXPECT_EQ(b.run(pages(50)),
            "region 100x20\n"
            "  (0,0) group 100x20\n"
            "region 100x40\n"
            "  (0,0) group 100x20\n"
            "  (0,20) group 100x20\n");

  // A need that no page can meet is ignored: the line stays.
  Flow c;
  c.line(20).line(20, 80);
  EXPECT_EQ(c.run(pages(50)),
            "region 100x40\n"
            "  (0,0) group 100x20\n"
            "  (0,20) group 100x20\n");
}

TEST(Distribute, TagsTravelWithTheContentAfterThem) {
  // The tag before the second line ends up in the second region with it.
  Flow f;
  f.tag(1).line(40).tag(2).line(40);
  EXPECT_EQ(f.run(pages(50)),
            "region 100x40\n"
            "  (0,0) start sequence\n"
            "  (0,0) group 100x40\n"
            "region 100x40\n"
            "  (0,0) start sequence\n"
            "  (0,0) group 100x40\n");
  // Tags at the very end are placed: the work is done.
  Flow g;
  g.line(40).tag(3);
  EXPECT_EQ(g.run(pages(50)),
            "region 100x40\n"
            "  (0,0) group 100x40\n"
            "  (0,40) start sequence\n");
}

TEST(Distribute, BreaksEndTheRegionUnlessNothingFollows) {
  // A weak break at the start does nothing; a strong one moves on.
  Flow f;
  f.brk(true).line(10).brk().line(10);
  EXPECT_EQ(f.run(pages(50)),
            "region 100x10\n"
            "  (0,0) group 100x10\n"
            "region 100x10\n"
            "  (0,0) group 100x10\n");
  // Without a further region a break is ignored.
  Flow g;
  g.line(10).brk().line(10);
  Regions one = Regions::one(Region{Size{Abs::pt(100), Abs::pt(50)}, Axes<bool>{false, false}});
  EXPECT_EQ(g.run(one),
            "region 100x20\n"
            "  (0,0) group 100x10\n"
            "  (0,10) group 100x10\n");
}

TEST(Distribute, ExpandingRegionsGiveEveryBacklogRegionAFrame) {
  Flow f;
  f.line(10);
  std::vector<Abs> backlog{Abs::pt(50), Abs::pt(60)};
  Regions r{Size{Abs::pt(100), Abs::pt(40)}, Axes<bool>{true, true}, Abs::pt(40), backlog,
            std::nullopt};
  EXPECT_EQ(f.run(r),
            "region 100x40\n"
            "  (0,0) group 100x10\n"
            "region 100x50\n"
            "region 100x60\n");
  r.expand.y = false;
  EXPECT_EQ(f.run(r),
            "region 100x10\n"
            "  (0,0) group 100x10\n");
}

TEST(Compose, ColumnsFillLeftToRightOrRightToLeft) {
  // Two columns 45 wide with a gutter of 10 on pages 50 tall: two lines of
  // 20 fit a column.
  FlowConfig config;
  config.columns = ColumnSettings{2, Abs::pt(45), Abs::pt(10), Dir::LTR};
  Flow f;
  f.line(20).line(20).line(20).line(20).line(20);
  Regions r = pages(50, true);
  EXPECT_EQ(f.run(r, config),
            "region 100x50\n"
            "  (0,0) group 100x20\n"
            "  (0,20) group 100x20\n"
            "  (55,0) group 100x20\n"
            "  (55,20) group 100x20\n"
            "region 100x50\n"
            "  (0,0) group 100x20\n");
  config.columns.dir = Dir::RTL;
  Flow g;
  g.line(20).line(20).line(20);
  // The first column starts at 100 - 45 (its frame is as wide as the
  // column); the second at 0.
  EXPECT_EQ(g.run(r, config),
            "region 100x50\n"
            "  (55,0) group 100x20\n"
            "  (55,20) group 100x20\n"
            "  (0,0) group 100x20\n");
}

TEST(Child, EachKindAnswersWithItsOwnPayloadAlone) {
  // The payloads share their room: a child gives back what it was made
  // with, and none (a null record, zero spacing) for any other kind's.
  ChildArena arena;
  Content elem = Content::empty();
  Tag tag = Tag::start(elem, {true, false});
  LineChild* line = &arena.lines.emplace_back(LineChild{Frame::hard(Size{}), Abs(), {}});
  SingleChild* single = &arena.singles.emplace_back();
  MultiChild* multi = &arena.multis.emplace_back();
  PlacedChild* placed = &arena.placed.emplace_back();
  Rel<Abs> rel{Ratio::of(0.25), Abs::pt(-7)};
  Fr fr = Fr::of(3);
  struct Case {
    Child child;
    uint8_t weak;
    const Tag* tag;
    Rel<Abs> rel;
    Fr fr;
    LineChild* line;
    SingleChild* single;
    MultiChild* multi;
    PlacedChild* placed;
  };
  const Case cases[] = {
      {Child::of_tag(tag), 0, &tag, {}, {}, nullptr, nullptr, nullptr, nullptr},
      {Child::of_rel(rel, 4), 4, nullptr, rel, {}, nullptr, nullptr, nullptr, nullptr},
      {Child::of_fr(fr, 2), 2, nullptr, {}, fr, nullptr, nullptr, nullptr, nullptr},
      {Child::of_line(*line), 0, nullptr, {}, {}, line, nullptr, nullptr, nullptr},
      {Child::of_single(*single), 0, nullptr, {}, {}, nullptr, single, nullptr, nullptr},
      {Child::of_multi(*multi), 0, nullptr, {}, {}, nullptr, nullptr, multi, nullptr},
      {Child::of_placed(*placed), 0, nullptr, {}, {}, nullptr, nullptr, nullptr, placed},
      {Child::of_flush(), 0, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr},
      {Child::of_break(true), 1, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr},
      {Child::of_break(false), 0, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.child.kind));
    EXPECT_EQ(k.child.weak, k.weak);
    EXPECT_EQ(k.child.tag(), k.tag);
    EXPECT_TRUE(k.child.rel() == k.rel);
    EXPECT_TRUE(k.child.fr() == k.fr);
    EXPECT_EQ(k.child.line(), k.line);
    EXPECT_EQ(k.child.single(), k.single);
    EXPECT_EQ(k.child.multi(), k.multi);
    EXPECT_EQ(k.child.placed(), k.placed);
  }
}

// Versions of the set of placed floats and footnotes, each made from an
// earlier one kept (a flow keeps its work after every region, and goes back
// to an earlier one to lay a region out again) by placing a few more, some
// placed before: each holds exactly what was placed along its line, in
// levels that stay few however many it holds.
TEST(Levels, EveryVersionHoldsWhatWasPlacedOrHeldAlongItsLineInFewLevels) {
  std::mt19937 random(7);
  struct Version {
    PlacedSet set;
    std::set<uint64_t> placed;
    HeldCounts held;
    std::map<uint64_t, size_t> counts;
  };
  std::vector<Version> versions(1);
  for (int step = 0; step < 3000; ++step) {
    // Mostly the newest, sometimes one a little before it.
    size_t back = random() % 4 == 0 ? random() % std::min<size_t>(versions.size(), 5) : 0;
    Version next = versions[versions.size() - 1 - back];
    std::vector<Location> locations;
    for (size_t i = random() % 4; i-- > 0;) {
      uint64_t n = random() % 5 == 0 && !next.placed.empty() ? *next.placed.begin() : uint64_t(random() % 100000);
      locations.push_back(Location{u128(n)});
      next.placed.insert(n);
    }
    next.set.insert(locations);
    // Held back: some of those, a marker now and then twice in one column.
    std::vector<Location> held;
    for (const Location& loc : locations) {
      for (size_t times = random() % 3; times-- > 0;) held.push_back(loc);
    }
    for (const Location& loc : held) ++next.counts[uint64_t(loc.hash)];
    next.held.add(held);
    versions.push_back(std::move(next));
  }
  for (size_t i = 0; i < versions.size(); i += 97) {
    const Version& v = versions[i];
    SCOPED_TRACE(i);
    for (uint64_t n : v.placed) EXPECT_TRUE(v.set.contains(Location{u128(n)})) << n;
    for (const auto& [n, count] : v.counts) EXPECT_EQ(v.held.count(Location{u128(n)}), count) << n;
    for (int probe = 0; probe < 50; ++probe) {
      uint64_t n = random() % 100000;
      EXPECT_EQ(v.set.contains(Location{u128(n)}), v.placed.contains(n)) << n;
      EXPECT_EQ(v.held.count(Location{u128(n)}), v.counts.contains(n) ? v.counts.at(n) : 0) << n;
    }
    EXPECT_LE(double(v.set.levels()), std::log2(double(v.placed.size()) + 1) + 1) << v.placed.size();
    EXPECT_LE(double(v.held.levels()), std::log2(double(v.counts.size()) + 1) + 1) << v.counts.size();
  }
}

// The drawn heights, then those given, less those at the end that repeat the
// last as long as more than the least are left, as written out whole and
// trimmed, over runs of heights drawn alike and not; and so for a copy drawn
// on further, as a flow goes on from the work kept after a region, and for
// the heights it was copied from, which share their runs with it.
TEST(Heights, FollowedByIsTheWholeSequenceTrimmedOfItsRepeatedLast) {
  std::mt19937 random(11);
  const Abs choices[] = {Abs::pt(10), Abs::pt(20), Abs::pt(-0.0), Abs::pt(0)};
  auto draw = [&](Heights& heights, std::vector<Abs>& whole, size_t n) {
    for (size_t i = n; i-- > 0;) {
      // A height equal to the one before is kept as that one, as a run is.
      Abs h = choices[random() % 4];
      heights.push(h);
      whole.push_back(!whole.empty() && whole.back() == h ? whole.back() : h);
    }
  };
  auto check = [&](const Heights& heights, std::vector<Abs> whole, int trial) {
    std::vector<Abs> tail;
    for (size_t i = random() % 6; i-- > 0;) tail.push_back(choices[random() % 4]);
    std::optional<Abs> last;
    if (random() % 4 != 0) last = choices[random() % 4];
    size_t min = random() % 10;
    size_t runs = 0;
    for (size_t i = 0; i < whole.size(); ++i) runs += i == 0 || whole[i] != whole[i - 1];
    EXPECT_LE(double(heights.levels()), std::log2(double(runs) + 1) + 1) << trial;
    whole.insert(whole.end(), tail.begin(), tail.end());
    if (last) {
      while (whole.size() > min && whole.back() == *last) whole.pop_back();
    }
    std::vector<Abs> got = heights.followed_by(tail, last, min);
    ASSERT_EQ(got.size(), whole.size()) << trial;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(std::bit_cast<uint64_t>(got[i].get()), std::bit_cast<uint64_t>(whole[i].get())) << trial << " at " << i;
    }
  };
  for (int trial = 0; trial < 2000; ++trial) {
    Heights heights;
    std::vector<Abs> whole;
    draw(heights, whole, random() % (trial % 10 == 0 ? 300 : 12));
    Heights copy = heights;
    std::vector<Abs> copied = whole;
    draw(copy, copied, random() % 40);
    draw(heights, whole, random() % 3);
    check(copy, copied, trial);
    check(heights, whole, trial);
  }
}

}  // namespace
}  // namespace lanyx_layout::flow
