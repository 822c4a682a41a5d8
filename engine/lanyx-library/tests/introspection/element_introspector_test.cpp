// The element index over pages of tag items, and the paged introspector's
// answers.
#include <gtest/gtest.h>

#include "fixture.hpp"

namespace lanyx_library::introspection {
namespace {

using namespace testing;
using foundations::Element;
using foundations::Selector;
using foundations::testing::ProbeElem;

Selector marks() { return Selector::elem(MarkElem::elem()); }

// Three pages: 1 2 | 3 4 | 5, where 2 and 4 carry the label <x>.
PagedIntrospector five(Label x) {
  PageBuilder p1, p2, p3;
  p1.add(mark(1)).add(mark(2, x));
  p2.add(mark(3)).add(mark(4, x));
  p3.add(mark(5));
  return PagedIntrospector({p1.page(), p2.page(), p3.page()});
}

TEST(ElementIntrospector, EmptyDocument) {
  PagedIntrospector doc({});
  Label x = Label::intern("x");
  EXPECT_TRUE(doc.query(marks()).empty());
  EXPECT_EQ(doc.query_label(x).error(), "label `<x>` does not exist in the document");
  EXPECT_EQ(doc.pages(Location{77}), 1u);
  EXPECT_EQ(doc.page(Location{1}), std::nullopt);
}

TEST(ElementIntrospector, LabelsAndLocations) {
  Label x = Label::intern("x");
  PagedIntrospector doc = five(x);
  EXPECT_EQ(locs(doc.query(marks())), (std::vector<uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(locs(doc.query(Selector::label(x))), (std::vector<uint64_t>{2, 4}));
  EXPECT_EQ(*doc.query_first(Selector::label(x))->location(), loc(2));
  EXPECT_EQ(doc.query_label(x).error(), "label `<x>` occurs multiple times in the document");
  EXPECT_EQ(doc.label_count(x), 2u);
  EXPECT_EQ(locs(doc.query_labelled()), (std::vector<uint64_t>{2, 4}));
  EXPECT_EQ(doc.page(loc(3)), 2u);
  EXPECT_EQ(doc.pages(loc(3)), 3u);
  auto pos = doc.position(loc(4));
  ASSERT_TRUE(pos);
  EXPECT_EQ(std::get<PagedPosition>(pos->v).page, 2u);
  EXPECT_EQ(std::get<PagedPosition>(pos->v).point, (Point{Abs::pt(5), Abs::pt(10)}));
  EXPECT_EQ(doc.query_unique(Selector::location(loc(9))).error(),
            "element does not exist in the document");
  EXPECT_EQ(doc.query_unique(marks()).error(), "selector matches multiple elements");
  EXPECT_EQ(*doc.query_unique(Selector::location(loc(5)))->location(), loc(5));
  // Counting includes the element at the end location; unknown counts all.
  EXPECT_EQ(doc.query_count_before(marks(), loc(3)), 3u);
  EXPECT_EQ(doc.query_count_before(Selector::label(x), loc(3)), 1u);
  EXPECT_EQ(doc.query_count_before(marks(), loc(99)), 5u);
}

// A moved-to index answers about the document it now holds, not from the
// answers it cached about the one before.
TEST(ElementIntrospector, MoveAssignmentForgetsCachedQueries) {
  Label x = Label::intern("x");
  PagedIntrospector doc = five(x);
  EXPECT_EQ(locs(doc.query(marks())), (std::vector<uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(locs(doc.query(Selector::label(x))), (std::vector<uint64_t>{2, 4}));
  PageBuilder other;
  other.add(mark(7)).add(mark(8));
  doc = PagedIntrospector({other.page()});
  EXPECT_EQ(locs(doc.query(marks())), (std::vector<uint64_t>{7, 8}));
  EXPECT_TRUE(doc.query(Selector::label(x)).empty());
}

TEST(ElementIntrospector, CombinedSelectors) {
  Label x = Label::intern("x");
  PagedIntrospector doc = five(x);
  auto q = [&](const Selector& s) { return locs(doc.query(s)); };
  using V = std::vector<uint64_t>;
  Selector at3 = Selector::location(loc(3));
  Selector lx = Selector::label(x);
  EXPECT_EQ(q(Selector::or_({lx, at3, Selector::location(loc(2))})), (V{2, 3, 4}));
  EXPECT_EQ(q(Selector::and_({marks(), lx})), (V{2, 4}));
  EXPECT_EQ(q(Selector::and_({lx})), (V{2, 4}));
  EXPECT_EQ(q(Selector::and_({})), V{});
  EXPECT_EQ(q(Selector::before(marks(), at3, true)), (V{1, 2, 3}));
  EXPECT_EQ(q(Selector::before(marks(), at3, false)), (V{1, 2}));
  EXPECT_EQ(q(Selector::after(marks(), at3, true)), (V{3, 4, 5}));
  EXPECT_EQ(q(Selector::after(marks(), at3, false)), (V{4, 5}));
  Selector nowhere = Selector::location(loc(42));
  EXPECT_EQ(q(Selector::before(marks(), nowhere, false)), (V{1, 2, 3, 4, 5}));
  EXPECT_EQ(q(Selector::after(marks(), nowhere, false)), (V{1, 2, 3, 4, 5}));
  EXPECT_EQ(q(Selector::can(foundations::caps::Locatable)), V{});
  // Field filters match with no styles.
  EXPECT_EQ(q(Selector::elem(ProbeElem::elem(), Selector::Filters{})), V{});
  // The same selector twice: the same shared list.
  EXPECT_TRUE(doc.query(lx).data() == doc.query(lx).data());
}

TEST(ElementIntrospector, WithinNestedAncestorsAndLogicalParents) {
  // 1 [ 2 [ 3 ] 4 ] 5, with 6 placed elsewhere but owned by 3, and 7 owned
  // by an element that never appears.
  Frame page = Frame::hard({Abs::pt(100), Abs::pt(100)});
  auto start = [&](uint64_t n) { page.push(Point{}, Tag::start(mark(n), kIndexed)); };
  auto end = [&](uint64_t n) { page.push(Point{}, Tag::end(loc(n), n, kIndexed)); };
  start(1), end(1), start(2), start(3), end(3), start(4), end(4), end(2), start(5), end(5);
  for (uint64_t owner : {3, 8}) {
    Frame placed = Frame::hard({Abs::pt(10), Abs::pt(10)});
    placed.push(Point{}, Tag::start(mark(owner == 3 ? 6 : 7), kIndexed));
    placed.set_parent(layout::FrameParent{loc(owner), 0});
    page.push_frame(Point{Abs::pt(50), Abs::pt(60)}, placed);
  }
  // A second start tag for a seen location and an unindexed one are skipped.
  page.push(Point{}, Tag::start(mark(1), kIndexed));
  page.push(Point{}, Tag::start(mark(9), TagFlags{false, true}));
  PagedIntrospector doc({page_of(page)});

  using V = std::vector<uint64_t>;
  EXPECT_EQ(locs(doc.query(marks())), (V{1, 2, 3, 6, 4, 5}));
  auto within = [&](Selector anc) { return locs(doc.query(Selector::within(marks(), anc))); };
  EXPECT_EQ(within(Selector::location(loc(2))), (V{3, 6, 4}));
  EXPECT_EQ(within(Selector::location(loc(3))), (V{6}));
  EXPECT_EQ(within(Selector::or_({Selector::location(loc(2)), Selector::location(loc(3))})),
            (V{3, 6, 4}));
  auto pos6 = doc.position(loc(6));
  ASSERT_TRUE(pos6);
  EXPECT_EQ(std::get<PagedPosition>(pos6->v).point, (Point{Abs::pt(50), Abs::pt(60)}));
  // The dropped element and the unindexed one are nowhere; the skipped
  // second start tag moved nothing.
  EXPECT_EQ(doc.page(loc(7)), std::nullopt);
  EXPECT_EQ(doc.query_first(Selector::location(loc(7))), std::nullopt);
  EXPECT_EQ(doc.page(loc(9)), std::nullopt);
  EXPECT_EQ(doc.elements().range(loc(1)), (std::pair<uint64_t, uint64_t>{0, 1}));
  EXPECT_EQ(doc.elements().range(loc(2)), (std::pair<uint64_t, uint64_t>{1, 5}));
}

// Locations that share their low or high word, the zero location, and more
// of them than the table first has room for.
TEST(LocationTable, ClaimsThenRangesAcrossGrowth) {
  std::vector<Location> all{Location{}};
  for (uint64_t n = 1; n <= 300; ++n) {
    all.push_back(loc(n));
    all.push_back(Location{u128(n) << 64});
    all.push_back(Location{(u128(n) << 64) | 1});
  }
  LocationTable table;
  for (const Location& l : all) EXPECT_TRUE(table.claim(l));
  for (const Location& l : all) EXPECT_FALSE(table.claim(l));
  EXPECT_EQ(table.size(), all.size());
  // Claimed without a range: not found, and an end changes nothing.
  table.set_end(all[3], 9);
  EXPECT_EQ(table.find(all[3]), std::nullopt);
  EXPECT_EQ(table.first_of(all[3]), kUnknownIndex);
  for (size_t i = 0; i < all.size(); i += 2) table.insert(all[i], i);
  for (size_t i = 0; i < all.size(); i += 4) table.set_end(all[i], i + 7);
  for (size_t i = 0; i < all.size(); ++i) {
    auto r = table.find(all[i]);
    if (i % 2) {
      EXPECT_EQ(r, std::nullopt) << i;
      continue;
    }
    ASSERT_TRUE(r) << i;
    EXPECT_EQ(r->first, i);
    EXPECT_EQ(r->end, i % 4 ? i + 1 : i + 7);
    EXPECT_EQ(table.first_of(all[i]), i);
  }
  EXPECT_EQ(table.first_of(loc(301)), kUnknownIndex);
  LocationTable moved = std::move(table);
  EXPECT_EQ(moved.first_of(all[2]), 2u);
  EXPECT_FALSE(moved.claim(all[2]));

  // Sealed, the table tells the locations that share a low half apart by
  // the elements at its indices, and gives the same answers.
  moved.seal();
  auto at = [&](uint64_t i) { return all.at(i); };
  for (size_t i = 0; i < all.size(); ++i) {
    auto r = moved.find(all[i], at);
    if (i % 2) {
      EXPECT_EQ(r, std::nullopt) << i;
      EXPECT_EQ(moved.first_of(all[i], at), kUnknownIndex) << i;
      continue;
    }
    ASSERT_TRUE(r) << i;
    EXPECT_EQ(r->first, i);
    EXPECT_EQ(r->end, i % 4 ? i + 1 : i + 7);
  }
  EXPECT_EQ(moved.first_of(loc(301), at), kUnknownIndex);
  LocationTable sealed = std::move(moved);
  EXPECT_TRUE(sealed.sealed());
  EXPECT_EQ(sealed.first_of(all[4], at), 4u);
}

TEST(KeyTable, GroupsLocationsByKeyInWalkOrder) {
  u128 big = u128(3) << 100;
  // Locations 1 to 5 are those of elements 10 to 14; 6 is no element's, and
  // is listed apart.
  LocationTable elements;
  elements.reserve(8);
  for (uint64_t i = 1; i <= 5; ++i) {
    ASSERT_TRUE(elements.claim(loc(i)));
    elements.insert(loc(i), 9 + i);
  }
  KeyTable keys({{7, loc(1)}, {big, loc(2)}, {5, loc(3)}, {7, loc(4)}, {big, loc(5)}, {7, loc(6)}}, elements);
  auto get = [&](u128 key) {
    std::vector<uint64_t> out;
    for (uint32_t e : keys.get(key)) out.push_back(e & KeyTable::kApart ? 100 + uint64_t(keys.apart(e).hash) : e);
    return out;
  };
  using V = std::vector<uint64_t>;
  EXPECT_EQ(get(7), (V{10, 13, 106}));
  EXPECT_EQ(get(big), (V{11, 14}));
  EXPECT_EQ(get(5), V{12});
  EXPECT_EQ(get(6), V{});
  EXPECT_EQ(get(big + 1), V{});
  EXPECT_TRUE(KeyTable().get(7).empty());
  EXPECT_TRUE(KeyTable(std::vector<std::pair<u128, Location>>{}, LocationTable()).get(0).empty());
}

TEST(ElementIntrospector, LocatorPicksTheClosestAtOrAfterTheAnchor) {
  PageBuilder p;
  p.add(mark(1), 7).add(mark(2), 5).add(mark(3), 7).add(mark(4), 7);
  PagedIntrospector doc({p.page()});
  EXPECT_EQ(doc.locator(7, loc(2)), loc(3));
  EXPECT_EQ(doc.locator(7, loc(4)), loc(4));
  EXPECT_EQ(doc.locator(7, loc(1)), loc(1));
  EXPECT_EQ(doc.locator(5, loc(4)), loc(2));
  EXPECT_EQ(doc.locator(6, loc(4)), std::nullopt);

  // An end tag whose start the walk did not meet is no element's: its
  // location counts as the last of all, and an unknown anchor is at the end
  // too.
  PageBuilder q;
  q.add(mark(1), 7);
  q.frame.push(Point{}, Tag::end(loc(9), 7, kIndexed));
  q.add(mark(2), 7);
  PagedIntrospector other({q.page()});
  EXPECT_EQ(other.locator(7, loc(1)), loc(1));
  EXPECT_EQ(other.locator(7, loc(2)), loc(2));
  EXPECT_EQ(other.locator(7, loc(50)), loc(9));
}

TEST(Introspector, EmptyIntrospectorAnswers) {
  const Introspector& e = EmptyIntrospector::instance();
  Label x = Label::intern("x");
  EXPECT_TRUE(e.query(marks()).empty());
  EXPECT_EQ(e.query_first(marks()), std::nullopt);
  EXPECT_EQ(e.query_unique(marks()).error(), "selector does not match any element");
  EXPECT_EQ(e.query_label(x).error(), "label `<x>` does not exist in the document");
  EXPECT_EQ(e.query_count_before(marks(), loc(1)), 0u);
  EXPECT_EQ(e.pages(loc(1)), std::nullopt);
  EXPECT_EQ(e.page_numbering(loc(1)), nullptr);
}

TEST(Introspector, TrackedCallsKeepTheFirstAnswerAndReplayOnOtherDocuments) {
  PageBuilder one, two;
  one.add(mark(1)).add(mark(2));
  two.add(mark(2)).add(mark(3));
  PagedIntrospector a({one.page()});
  PagedIntrospector moved({PageBuilder().page(), one.page()});
  PagedIntrospector fewer({two.page()});

  lanyx_utils::memo::ImmutableConstraint<IntrospectorCall> c;
  TrackedIntrospector t(a, &c);
  EXPECT_EQ(tracked::page(t, loc(2)), 1u);
  EXPECT_EQ(tracked::query_count_before(t, marks(), loc(2)), 2u);
  EXPECT_EQ(tracked::page(t, loc(2)), 1u);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_TRUE(c.validate(a));
  // The element moved to page 2: the page answer differs.
  EXPECT_FALSE(c.validate(moved));

  lanyx_utils::memo::ImmutableConstraint<IntrospectorCall> counts;
  EXPECT_EQ(tracked::query_count_before(TrackedIntrospector(a, &counts), marks(), loc(1)), 1u);
  EXPECT_TRUE(counts.validate(moved));
  EXPECT_FALSE(counts.validate(fewer));
  // A second call with the same key keeps the first answer hash.
  counts.push(counts.records()[0].call, 12345);
  EXPECT_EQ(counts.size(), 1u);
  EXPECT_TRUE(counts.validate(a));
}

}  // namespace
}  // namespace lanyx_library::introspection
