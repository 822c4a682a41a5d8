// Locations, locators and tags: stable identities across layout attempts.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "fixture.hpp"
#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/introspection/location_type.hpp"
#include "lanyx_library/introspection/locator.hpp"

namespace lanyx_library::introspection {
namespace {

using foundations::Value;
using lanyx_utils::make_u128;

// One layout attempt over the same children: keys in order, locations out.
std::vector<u128> lay_out(Locator parent, const std::vector<u128>& keys) {
  SplitLocator split = parent.split();
  std::vector<u128> out;
  for (u128 key : keys) out.push_back(split.next_inner(key).resolve().hash);
  return out;
}

TEST(Locator, RootChildUnderTheUnitKeyHasTheDocumentedHash) {
  EXPECT_EQ(lanyx_utils::hash::hash128(std::tuple<>{}), make_u128(0x2134935D61D9B40DULL, 0xB91C5ED031FB3303ULL));
  SplitLocator split = Locator::root().split();
  Locator child = split.next(std::tuple<>{});
  EXPECT_EQ(child.local(), make_u128(0xB5B05D5BAD4EFEC5ULL, 0xE78D54D4D8C6A008ULL));
  EXPECT_EQ(child.resolve(), Resolved::hashed(child.local()));
}

TEST(Locator, LocationsAreStableAcrossAttemptsAndInsertionsChangeOnlyTheirKey) {
  const u128 a = 11, b = 22;
  std::vector<u128> first = lay_out(Locator::root(), {a, a, b});
  // Two children under one key differ; the next attempt repeats them in order.
  EXPECT_NE(first[0], first[1]);
  EXPECT_EQ(lay_out(Locator::root(), {a, a, b}), first);
  // A sibling with a new key before them leaves them alone; one with the
  // same key shifts only the later children of that key.
  std::vector<u128> inserted = lay_out(Locator::root(), {33, a, a, b});
  EXPECT_EQ(std::vector<u128>(inserted.begin() + 1, inserted.end()), first);
  std::vector<u128> same_key = lay_out(Locator::root(), {b, a, a, b});
  EXPECT_EQ(same_key[1], first[0]);
  EXPECT_EQ(same_key[0], first[2]);
  EXPECT_NE(same_key[3], first[2]);
}

// A dispenser's count per key, whichever key it met first and however often
// it was narrowed to one key and synced back: over random runs of calls, every
// locator it hands out is the one a plain count per key gives.
TEST(Locator, NarrowedAndSyncedDispensersCountEachKeyAsOneMapWould) {
  std::mt19937_64 rng(7);
  for (int run = 0; run < 200; ++run) {
    const u128 local = rng();
    SplitLocator split(local, nullptr);
    std::map<u128, uint64_t> counts;
    auto expect = [&](u128 key, uint64_t d) {
      lanyx_utils::hash::StableHasher h;
      h.write_u128(key);
      h.write_u64(d);
      h.write_u128(local);
      return h.finish128();
    };
    const u128 keys = 1 + rng() % 6;
    for (int step = 0; step < 60; ++step) {
      u128 key = rng() % keys;
      if (rng() % 3 != 0) {
        ASSERT_EQ(split.next_inner(key).local(), expect(key, counts[key]++)) << "run " << run << " step " << step;
        continue;
      }
      // Narrowed to one key, handed some locators there, and synced back
      // (or dropped, as a region given up is).
      SplitLocator narrowed = split.only(key);
      uint64_t n = counts.count(key) ? counts[key] : 0;
      for (uint64_t i = 0, m = rng() % 4; i < m; ++i) {
        ASSERT_EQ(narrowed.next_inner(key).local(), expect(key, n++)) << "run " << run << " step " << step;
      }
      u128 other = (key + 1) % keys;
      if (other != key) (void)narrowed.next_inner(other);
      if (rng() % 4 == 0) continue;
      split.sync(key, narrowed);
      if (n > 0) counts[key] = n;
    }
  }
}

TEST(Locator, OuterLinkResolvesOnceThroughTheTrackedReference) {
  Locator outer = Locator::root().split().next_inner(5);
  lanyx_utils::memo::ImmutableConstraint<Locator::Call> constraint;
  LocatorLink link = LocatorLink::outer(TrackedLocator(outer, &constraint));
  Locator inner(7, &link);
  lanyx_utils::hash::StableHasher h;
  h.write_u128(7);
  h.write_u128(outer.local());
  EXPECT_EQ(inner.resolve(), Resolved::hashed(h.finish128()));
  EXPECT_EQ(Locator(8, &link).resolve().kind, Resolved::Kind::Hashed);
  // One recorded call whose answer replays on the outer locator.
  ASSERT_EQ(constraint.size(), 1u);
  EXPECT_TRUE(constraint.validate(outer));
  EXPECT_FALSE(constraint.validate(Locator::root()));
}

TEST(Locator, MeasuringLinkIgnoresTheLocalHash) {
  LocatorLink link = LocatorLink::measuring(Location{99}, lanyx_syntax::Span::detached());
  Resolved r = Locator(123, &link).split().next_inner(4).resolve();
  EXPECT_EQ(r, Resolved::measuring(Location{99}, lanyx_syntax::Span::detached()));
  EXPECT_NE(lanyx_utils::hash::hash128(r), lanyx_utils::hash::hash128(Resolved::hashed(99)));
}

TEST(Location, ValueVariantAndCast) {
  Location l{make_u128(0x12345, 7)};
  EXPECT_NE(l.variant(0), l);
  EXPECT_NE(l.variant(0), l.variant(1));
  EXPECT_EQ(l.debug(), "Location(9029)");
  Value a = location_value(l), b = location_value(Location{1});
  EXPECT_EQ(a.repr().view(), "location(..)");
  EXPECT_EQ(b.repr().view(), "location(..)");
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == location_value(l));
  EXPECT_EQ(a.ty(), foundations::Type(&foundations::types::kLocation));
  EXPECT_EQ(*foundations::Cast<Location>::from_value(a), l);
  auto bad = foundations::Cast<Location>::from_value(Value::integer(1));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "expected location, found integer");
}

// End tags keep their 128-bit location and key in halves: every half counts
// for what the tag reads back, for equality and for the hash.
TEST(Tag, EndTagsKeepEveryBitOfTheirLocationAndKey) {
  const u128 loc = make_u128(0x1111, 0x2222);
  const u128 key = make_u128(0x3333, 0x4444);
  const Tag end = Tag::end(Location{loc}, key, {false, true});
  EXPECT_EQ(end.location(), Location{loc});
  EXPECT_EQ(end.loc(), Location{loc});
  EXPECT_EQ(end.key(), key);
  EXPECT_TRUE(end == Tag::end(Location{loc}, key, {false, true}));
  auto h = [](const Tag& t) { return lanyx_utils::hash::hash128(t); };
  const std::pair<u128, u128> others[] = {{make_u128(0x1112, 0x2222), key},
                                          {make_u128(0x1111, 0x2223), key},
                                          {loc, make_u128(0x3334, 0x4444)},
                                          {loc, make_u128(0x3333, 0x4445)}};
  for (const auto& [l, k] : others) {
    const Tag other = Tag::end(Location{l}, k, {false, true});
    EXPECT_FALSE(end == other);
    EXPECT_NE(h(end), h(other));
  }
  EXPECT_EQ(Tag::start(testing::mark(1), {}).key(), 0u);
}

// Start and end tags keep their payloads in one storage: copies, moves and
// assignments from one kind to the other read back what they were given and
// hold the content's count exactly while they live.
TEST(Tag, CopiesAndAssignmentsAcrossKindsKeepTheirPayload) {
  Content elem = testing::mark(1);
  const size_t alone = elem.ref_count();
  const Tag end = Tag::end(Location{make_u128(3, 5)}, make_u128(4, 6), {true, false});
  auto h = [](const Tag& t) { return lanyx_utils::hash::hash128(t); };
  {
    const Tag start = Tag::start(elem, {true, true});
    Tag copy = start;
    EXPECT_EQ(elem.ref_count(), alone + 2);
    EXPECT_TRUE(copy == start);
    EXPECT_EQ(copy.location(), Location{0});
    EXPECT_EQ(copy.key(), 0u);
    copy = end;
    EXPECT_EQ(elem.ref_count(), alone + 1);
    EXPECT_TRUE(copy == end);
    EXPECT_EQ(copy.location(), Location{make_u128(3, 5)});
    EXPECT_EQ(copy.key(), make_u128(4, 6));
    EXPECT_EQ(h(copy), h(end));
    copy = start;
    EXPECT_EQ(elem.ref_count(), alone + 2);
    const Tag& same = copy;
    copy = same;
    EXPECT_TRUE(copy == start);
    Tag moved = std::move(copy);
    EXPECT_EQ(elem.ref_count(), alone + 2);
    EXPECT_EQ(h(moved), h(start));
    copy = Tag(end);
    EXPECT_TRUE(copy == end);
    moved = std::move(copy);
    EXPECT_EQ(elem.ref_count(), alone + 1);
    EXPECT_EQ(moved.loc(), end.loc());
    EXPECT_EQ(h(moved), h(end));
  }
  EXPECT_EQ(elem.ref_count(), alone);
}

TEST(Tag, HashesCoverKindPayloadAndFlagsAndThePackedElementIsPrepared) {
  using testing::mark;
  Tag start = Tag::start(mark(1), {true, false});
  Tag end = Tag::end(Location{1}, 42, {true, false});
  auto h = [](const Tag& t) { return lanyx_utils::hash::hash128(t); };
  EXPECT_NE(h(start), h(end));
  EXPECT_NE(h(end), h(Tag::end(Location{1}, 43, {true, false})));
  EXPECT_NE(h(end), h(Tag::end(Location{1}, 42, {true, true})));
  EXPECT_NE(h(start), h(Tag::start(mark(2), {true, false})));
  EXPECT_EQ(start.loc(), end.loc());

  Content packed = TagElem::packed(end);
  EXPECT_TRUE(packed.lifecycle_contains(0));
  EXPECT_EQ(packed.payload_hash(), h(end));
  EXPECT_EQ(packed.elem().vtable().fields.size(), 0u);
  EXPECT_FALSE(foundations::content::has(packed, "tag"));
  EXPECT_FALSE(packed == TagElem::packed(Tag::end(Location{2}, 42, {true, false})));
  EXPECT_TRUE(packed == TagElem::packed(end));
  Engine engine;
  foundations::Args args = foundations::Args::from_values(lanyx_syntax::Span::detached(), {});
  auto made = packed.elem().vtable().construct(engine, args);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error()[0].message, "cannot be constructed manually");
}

}  // namespace
}  // namespace lanyx_library::introspection
