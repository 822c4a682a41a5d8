// Frames: placing, inlining, wrapping, resizing, hiding, and the byte order
// of their hashes; regions and fragments.
#include "lanyx_library/layout/frame.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "hash_bytes.hpp"
#include "lanyx_library/layout/regions.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library::layout {
namespace {

using introspection::Location;
using introspection::Tag;

Size sz(double w, double h) { return {Abs::pt(w), Abs::pt(h)}; }
Point at(double x, double y) { return {Abs::pt(x), Abs::pt(y)}; }
FrameItem tag(uint64_t n) { return Tag::end(Location{n}, n, {true, false}); }
FrameItem link(double w) { return LinkItem{model::Destination{introspection::Location{7}}, sz(w, 1)}; }
Frame with_items(FrameKind kind, size_t n) {
  Frame f = kind == FrameKind::Soft ? Frame::soft(sz(10, 10)) : Frame::hard(sz(10, 10));
  for (size_t i = 0; i < n; ++i) f.push(at(double(i), 0), tag(i));
  return f;
}
uint64_t tag_key(EntryRef e) { return uint64_t(std::get<Tag>(e.second.v).key()); }

TEST(FrameHash, ByteOrderOfAFrame) {
  Frame f = Frame::hard(sz(10, 20));
  f.set_baseline(Abs::pt(15));
  f.push(at(1, 2), tag(9));
  Bytes tag_bytes;
  tag_bytes.word(5).word(1).u128(9).u128(9).byte(1).byte(0);
  EXPECT_EQ(fed(std::get<Tag>(f.items()[0].second.v)), std::vector<uint8_t>(tag_bytes.b.begin() + 8, tag_bytes.b.end()));

  Bytes list;
  list.word(1).abs(Abs::pt(1)).abs(Abs::pt(2)).raw(tag_bytes.b.data(), tag_bytes.b.size());
  EXPECT_EQ(fed(f.items()), list.b);
  EXPECT_EQ(f.items_hash(), lanyx_utils::hash::hash128(f.items()));

  Bytes frame;
  frame.abs(Abs::pt(10)).abs(Abs::pt(20)).word(1).abs(Abs::pt(15)).u128(f.items_hash()).word(1);
  EXPECT_EQ(fed(f), frame.b);
  lanyx_utils::hash::StableHasher h;
  h.write(frame.b.data(), frame.b.size());
  EXPECT_EQ(hash128(f), h.finish128());
}

TEST(FrameHash, EmptyFramesAndTheirFields) {
  Frame empty = Frame::soft(sz(0, 0));
  Bytes e;
  Bytes count;
  count.word(0);
  lanyx_utils::hash::StableHasher h0;
  h0.write(count.b.data(), 8);
  e.word(0).word(0).word(0).u128(h0.finish128()).word(0);
  EXPECT_EQ(fed(empty), e.b);
  // A frame that never had items holds no list; one emptied keeps its own.
  // Both hash alike.
  Frame emptied = Frame::soft(sz(0, 0));
  emptied.push(Point::zero(), tag(1));
  emptied.retain([](FrameEntry&) { return false; });
  EXPECT_EQ(fed(emptied), e.b);

  Frame with_zero = Frame::soft(sz(0, 0));
  with_zero.set_baseline(Abs::zero());
  EXPECT_NE(hash128(empty), hash128(with_zero));
  EXPECT_NE(hash128(Frame::soft(sz(1, 1))), hash128(Frame::hard(sz(1, 1))));
  EXPECT_NE(hash128(Frame::soft({Abs::zero(), Abs::zero()})), hash128(Frame::soft({Abs::of(-0.0), Abs::zero()})));

  // A group feeds its child frame whole, then the transform and the
  // optional fields.
  Frame parent = Frame::soft(sz(5, 5));
  parent.push(Point::zero(), GroupItem(Frame::soft(sz(2, 3))));
  Bytes g;
  g.word(0).abs(Abs::pt(2)).abs(Abs::pt(3)).word(0).u128(h0.finish128()).word(0);
  g.f64(1).f64(0).f64(0).f64(1).f64(0).f64(0).word(0).word(0).word(0);
  EXPECT_EQ(fed(parent.items()[0].second), g.b);
}

TEST(FrameHash, LinkItemsFeedTheirDestinationThenTheirSize) {
  Bytes url;
  url.word(4).word(0).raw("a.b", 3).byte(0xff).abs(Abs::pt(2)).abs(Abs::pt(1));
  EXPECT_EQ(fed(FrameItem(LinkItem{model::Destination{lanyx_utils::Str("a.b")}, sz(2, 1)})), url.b);
  Bytes located;
  located.word(4).word(2).u128(7).abs(Abs::pt(3)).abs(Abs::pt(1));
  EXPECT_EQ(fed(link(3)), located.b);
}

TEST(FrameHash, CacheIsSharedAndResetByChanges) {
  Frame a = with_items(FrameKind::Soft, 3);
  Frame b = a;  // shares the list
  unsigned __int128 before = hash128(a);
  EXPECT_EQ(a.items().identity(), b.items().identity());
  EXPECT_EQ(hash128(b), before);
  b.push(at(0, 0), tag(99));
  EXPECT_NE(a.items().identity(), b.items().identity());
  EXPECT_NE(hash128(b), before);
  EXPECT_EQ(hash128(a), before);

  // Equal frames hash equally whether or not a list hash was cached.
  Frame c = with_items(FrameKind::Soft, 3);
  Frame d = with_items(FrameKind::Soft, 3);
  (void)hash128(c);
  EXPECT_EQ(hash128(c), hash128(d));
  c.translate(at(1, 0));
  d.translate(at(1, 0));
  EXPECT_EQ(hash128(c), hash128(d));
  EXPECT_NE(hash128(c), before);
}

TEST(Frame, InsertAndLayers) {
  Frame f = with_items(FrameKind::Soft, 2);
  f.insert(0, at(0, 0), tag(10));
  f.insert(f.layer(), at(0, 0), tag(11));
  ASSERT_EQ(f.items().size(), 4u);
  EXPECT_EQ(tag_key(f.items()[0]), 10u);
  EXPECT_EQ(tag_key(f.items()[1]), 0u);
  EXPECT_EQ(tag_key(f.items()[3]), 11u);
  EXPECT_THROW(f.insert(5, at(0, 0), tag(1)), lanyx_utils::InternalError);
  EXPECT_THROW(Frame::soft({Abs::inf(), Abs::zero()}), lanyx_utils::InternalError);
}

TEST(Frame, PushFrameInlinesSmallSoftFrames) {
  Frame f = with_items(FrameKind::Soft, 1);
  f.push_frame(at(0, 0), with_items(FrameKind::Soft, 5));
  EXPECT_EQ(f.items().size(), 6u);
  f.push_frame(at(0, 0), with_items(FrameKind::Soft, 6));
  EXPECT_EQ(f.items().size(), 7u);
  EXPECT_TRUE(std::holds_alternative<GroupItem>(f.items().back().second.v));
  f.push_frame(at(0, 0), Frame::hard(sz(1, 1)));
  EXPECT_EQ(f.items().size(), 8u);
  f.push_frame(at(0, 0), Frame::soft(sz(1, 1)));
  EXPECT_EQ(f.items().size(), 8u);

  // Into an empty frame at the origin the child's list is adopted, cached
  // hash and all.
  Frame child = with_items(FrameKind::Soft, 9);
  (void)child.items_hash();
  Frame empty = Frame::soft(sz(50, 50));
  const void* list = child.items().identity();
  empty.push_frame(Point::zero(), child);
  EXPECT_EQ(empty.items().identity(), list);
  EXPECT_EQ(empty.items_hash(), child.items_hash());
}

TEST(Frame, InliningOffsetsPositionsOnly) {
  Frame child = Frame::soft(sz(3, 3));
  child.push(at(1, 1), tag(1));
  GroupItem g(Frame::soft(sz(1, 1)));
  g.set_transform(Transform::scale(Ratio::of(2), Ratio::of(2)));
  child.push(at(0, 0), std::move(g));
  Frame f = with_items(FrameKind::Soft, 1);
  f.inline_frame(1, at(10, 0), child);
  ASSERT_EQ(f.items().size(), 3u);
  EXPECT_EQ(f.items()[1].first, at(11, 1));
  EXPECT_EQ(f.items()[2].first, at(10, 0));
  EXPECT_EQ(std::get<GroupItem>(f.items()[2].second.v).transform(), Transform::scale(Ratio::of(2), Ratio::of(2)));
  EXPECT_EQ(child.items()[0].first, at(1, 1));  // the shared child is unchanged

  // Into an empty frame, off the origin: a list no other frame holds is
  // taken over and offset in place; a shared one is taken in as a run and
  // stays as it was.
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "owned");
    Frame own = with_items(FrameKind::Soft, 3);
    const Frame other = shared ? own : Frame();
    const void* list = own.items().identity();
    Frame empty = Frame::soft(sz(50, 50));
    empty.inline_frame(0, at(5, 7), std::move(own));
    ASSERT_EQ(empty.items().size(), 3u);
    EXPECT_EQ(empty.items()[2].first, at(7, 7));
    EXPECT_EQ(tag_key(empty.items()[2]), 2u);
    EXPECT_EQ(empty.items().identity() == list, !shared);
    if (shared) {
      EXPECT_EQ(other.items()[2].first, at(2, 0));
    }
  }
}

// A group leaves the identity unboxed, yet keeps a transform equal to it
// but for the sign of a zero with its bits: they print differently.
TEST(Frame, GroupTransformsKeepTheirBits) {
  GroupItem g(Frame::soft(sz(1, 1)));
  EXPECT_EQ(g.transform(), Transform::identity());
  Transform negative_zero = Transform::identity();
  negative_zero.tx = Abs::of(-0.0);
  g.set_transform(negative_zero);
  EXPECT_TRUE(std::signbit(g.transform().tx.get()));
  EXPECT_NE(fed(g.transform()), fed(Transform::identity()));
  g.set_transform(Transform::identity());
  EXPECT_EQ(fed(g.transform()), fed(Transform::identity()));
  g.set_transform(Transform::scale(Ratio::of(2), Ratio::of(3)));
  EXPECT_EQ(g.transform(), Transform::scale(Ratio::of(2), Ratio::of(3)));
}

// A group's transform, clip, label and parent share one box: a copy changed keeps the
// original as it was, and a group hashes each field as present or not.
TEST(Frame, GroupExtrasAreCopiedOnWriteAndHashAsTheirFields) {
  GroupItem a(Frame::soft(sz(1, 1)));
  EXPECT_TRUE(!a.clip() && !a.label() && !a.parent());
  a.set_parent({Location{5}, 1});
  GroupItem b = a;
  b.set_label(lanyx_utils::pico::PicoStr::intern("x"));
  b.set_parent({Location{6}, 0});
  b.set_transform(Transform::scale(Ratio::of(2), Ratio::of(2)));
  EXPECT_EQ(a.transform(), Transform::identity());
  EXPECT_EQ(b.transform(), Transform::scale(Ratio::of(2), Ratio::of(2)));
  EXPECT_EQ(a.label(), nullptr);
  EXPECT_EQ(*a.parent(), (FrameParent{Location{5}, 1}));
  ASSERT_NE(b.label(), nullptr);
  EXPECT_EQ(*b.label(), lanyx_utils::pico::PicoStr::intern("x"));
  EXPECT_EQ(*b.parent(), (FrameParent{Location{6}, 0}));

  Bytes g;
  g.word(0).abs(Abs::pt(1)).abs(Abs::pt(1)).word(0).u128(a.frame.items_hash()).word(0);
  g.f64(1).f64(0).f64(0).f64(1).f64(0).f64(0).word(0).word(0).word(1).u128(5).word(1);
  EXPECT_EQ(fed(FrameItem(a)), g.b);

  // Moving a frame takes its baseline along.
  Frame f = Frame::soft(sz(1, 2));
  f.set_baseline(Abs::pt(1));
  Frame moved = std::move(f);
  EXPECT_FALSE(f.has_baseline());  // NOLINT(bugprone-use-after-move): a moved-from frame is empty
  EXPECT_EQ(moved.baseline_opt(), std::optional<Abs>(Abs::pt(1)));
  moved.clear_baseline();
  EXPECT_EQ(moved.baseline(), Abs::pt(2));
}

TEST(Frame, WrappingInOneGroup) {
  Frame empty = Frame::soft(sz(4, 4));
  empty.clip({});
  empty.transform(Transform::identity());
  empty.set_parent({Location{1}, 0});
  EXPECT_TRUE(empty.is_empty());
  empty.label(lanyx_utils::pico::PicoStr::intern("x"));
  ASSERT_EQ(empty.items().size(), 1u);

  Frame hard = with_items(FrameKind::Hard, 2);
  hard.set_baseline(Abs::pt(3));
  hard.transform(Transform::identity());
  EXPECT_EQ(hard.kind(), FrameKind::Soft);
  EXPECT_EQ(hard.size(), sz(10, 10));
  EXPECT_EQ(hard.baseline(), Abs::pt(3));
  ASSERT_EQ(hard.items().size(), 1u);
  EXPECT_EQ(hard.items()[0].first, Point::zero());
  const auto& inner = std::get<GroupItem>(hard.items()[0].second.v).frame;
  EXPECT_EQ(inner.kind(), FrameKind::Hard);
  EXPECT_EQ(inner.items().size(), 2u);
}

TEST(Frame, ResizeTranslateAndHide) {
  Frame f = Frame::soft(sz(100, 50));
  f.push(at(1, 1), tag(1));
  f.set_baseline(Abs::pt(40));
  Point off = f.resize(sz(120, 80), {FixedAlignment::Center, FixedAlignment::End});
  EXPECT_EQ(off, at(10, 30));
  EXPECT_EQ(f.items()[0].first, at(11, 31));
  EXPECT_EQ(f.baseline(), Abs::pt(70));
  Frame no_baseline = Frame::soft(sz(10, 10));
  no_baseline.resize(sz(10, 20), {FixedAlignment::Start, FixedAlignment::End});
  EXPECT_FALSE(no_baseline.has_baseline());

  Frame same = with_items(FrameKind::Soft, 2);
  Frame sharer = same;
  EXPECT_EQ(same.resize(same.size(), {FixedAlignment::End, FixedAlignment::End}), Point::zero());
  EXPECT_EQ(same.items().identity(), sharer.items().identity());

  Frame h = Frame::soft(sz(10, 10));
  visualize::Shape shape{visualize::Geometry{Size(sz(1, 1))}, std::nullopt, visualize::FillRule::NonZero, std::nullopt};
  Frame only_shape = Frame::hard(sz(2, 2));
  only_shape.push(at(0, 0), ShapeItem{shape, lanyx_syntax::Span::detached()});
  h.push(at(0, 0), link(2));
  h.push(at(0, 0), tag(3));
  h.push(at(0, 0), GroupItem(only_shape));
  h.hide();
  ASSERT_EQ(h.items().size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Tag>(h.items()[0].second.v));
  EXPECT_EQ(h.size(), sz(10, 10));
}

// Inlining a list other frames share, unless short, keeps it whole as a
// run; every reader must still see what copying it had given, positions bit
// for bit (each offset added in the order the copies were moved) and the
// same list hash. A model applies the same operations to plain copies.
struct Modelled {
  Frame frame = Frame::soft(sz(10, 10));
  std::vector<FrameEntry> copies;
};

void add_to(std::vector<FrameEntry>& entries, Point pos) {
  if (pos.is_zero()) return;
  for (auto& e : entries) e.first += pos;
}

uint64_t position_bits(Abs a) { return std::bit_cast<uint64_t>(a.get()); }

void expect_reads_as(const Frame& f, const std::vector<FrameEntry>& want) {
  ASSERT_EQ(f.items().size(), want.size());
  size_t i = 0;
  for (EntryRef e : f.items()) {
    EntryRef indexed = f.items()[i];
    EXPECT_EQ(&indexed.second, &e.second);
    for (Point p : {e.first, indexed.first}) {
      EXPECT_EQ(position_bits(p.x), position_bits(want[i].first.x)) << "entry " << i;
      EXPECT_EQ(position_bits(p.y), position_bits(want[i].first.y)) << "entry " << i;
    }
    EXPECT_EQ(lanyx_utils::hash::hash128(e.second), lanyx_utils::hash::hash128(want[i].second)) << "entry " << i;
    ++i;
  }
  EXPECT_EQ(f.items_hash(), lanyx_utils::hash::hash128(want));
}

TEST(FrameSplices, ReadAsTheCopiesInliningMade) {
  // Sums of these round, so the order of additions shows in the bits.
  const double awkward[] = {0.1, 0.2, 1.0 / 3, -0.0, 0.0, 3e15, 1e-17, 7.7};
  uint64_t state = 0x9e3779b97f4a7c15u;
  auto pick = [&](size_t n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return size_t(state >> 33) % n;
  };
  auto point = [&] { return Point{Abs::of(awkward[pick(8)]), Abs::of(awkward[pick(8)])}; };
  uint64_t key = 0;
  std::vector<Modelled> pool(6);
  for (auto& m : pool) {
    for (int i = 0; i < 7; ++i) {
      Point p = point();
      m.frame.push(p, tag(key));
      m.copies.emplace_back(p, tag(key++));
    }
  }
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(step);
    Modelled& dst = pool[pick(pool.size())];
    const Modelled src = pool[pick(pool.size())];  // shares the list
    const size_t layer = pick(dst.copies.size() + 1);
    const Point pos = point();
    const bool small = src.copies.size() <= 40;
    switch (pick(7)) {
      case 0:
        dst.frame.push(pos, tag(key));
        dst.copies.emplace_back(pos, tag(key++));
        break;
      case 1:
        dst.frame.insert(layer, pos, tag(key));
        dst.copies.insert(dst.copies.begin() + std::ptrdiff_t(layer), FrameEntry(pos, tag(key++)));
        break;
      case 2:
      case 3: {
        if (!small) break;
        // A shared child, or one of its own that holds the shared list as a
        // run (a list that changed after it was shared).
        Frame child = src.frame;
        std::vector<FrameEntry> moved = src.copies;
        if (step % 2) {
          child.push(Point::zero(), tag(key));
          moved.emplace_back(Point::zero(), tag(key++));
        }
        dst.frame.inline_frame(layer, pos, std::move(child));
        add_to(moved, pos);
        dst.copies.insert(dst.copies.begin() + std::ptrdiff_t(layer), moved.begin(), moved.end());
        break;
      }
      case 4:
        dst.frame.translate(pos);
        add_to(dst.copies, pos);
        break;
      case 5: {
        auto odd = [](uint64_t k) { return k % 2 == 1; };
        dst.frame.retain([&](FrameEntry& e) { return odd(tag_key(EntryRef{e.first, e.second})); });
        std::erase_if(dst.copies, [&](const FrameEntry& e) { return !odd(tag_key(EntryRef{e.first, e.second})); });
        break;
      }
      default:
        if (small) dst = src;
        break;
    }
    expect_reads_as(dst.frame, dst.copies);
  }
  // No change reached a list another frame shared.
  for (const auto& m : pool) expect_reads_as(m.frame, m.copies);

  // A long shared list is read in place, not copied.
  Frame shared = with_items(FrameKind::Soft, 6);
  Frame holder = with_items(FrameKind::Soft, 1);
  holder.inline_frame(1, at(0.1, 0.2), shared);
  EXPECT_EQ(&holder.items()[3].second, &shared.items()[2].second);

  // Runs within runs, each moved again: deep nesting falls back to copies,
  // which read the same.
  Modelled chain;
  for (uint64_t k = 0; k < 6; ++k) {
    chain.frame.push(at(0.1 * double(k), 0.2), tag(k));
    chain.copies.emplace_back(at(0.1 * double(k), 0.2), tag(k));
  }
  for (int i = 0; i < 3 * int(FrameItems::kMaxDepth); ++i) {
    Modelled next;
    next.frame.push(Point::zero(), tag(uint64_t(i) + 100));
    next.frame.inline_frame(1, at(0.1 * i, 1.0 / 3), chain.frame);
    next.frame.translate(at(0.3, 0.7));
    next.copies.emplace_back(Point::zero(), tag(uint64_t(i) + 100));
    std::vector<FrameEntry> moved = chain.copies;
    add_to(moved, at(0.1 * i, 1.0 / 3));
    next.copies.insert(next.copies.end(), moved.begin(), moved.end());
    add_to(next.copies, at(0.3, 0.7));
    expect_reads_as(next.frame, next.copies);
    expect_reads_as(chain.frame, chain.copies);
    chain = std::move(next);
  }
}

TEST(Regions, MovingOnAndProgress) {
  const Abs backlog[] = {Abs::pt(300)};
  Regions r{sz(100, 200), {false, false}, Abs::pt(200), backlog, std::nullopt};
  EXPECT_TRUE(r.may_progress());
  r.next();
  EXPECT_EQ(r.size.y, Abs::pt(300));
  EXPECT_EQ(r.full, Abs::pt(300));
  EXPECT_FALSE(r.may_progress());

  Regions last{sz(100, 200), {}, Abs::pt(200), {}, Abs::pt(500)};
  EXPECT_TRUE(last.may_progress());
  last.next();
  EXPECT_FALSE(last.may_progress());

  Regions one = Regions::one({sz(100, 200), {true, false}});
  EXPECT_EQ(one.full, Abs::pt(200));
  EXPECT_FALSE(one.may_progress());
  one.next();
  EXPECT_EQ(one.size, sz(100, 200));

  Regions expanded = Regions::one({sz(100, 200), {true, true}});
  Regions with_last = Regions::one({sz(100, 200), {true, false}});
  with_last.last = Abs::pt(200);
  EXPECT_NE(fed(one), fed(expanded));
  EXPECT_NE(fed(one), fed(with_last));

  // Width, height, the expand flags as bytes, full, the backlog with its
  // count, then last behind its marker word.
  Regions all{sz(100, 200), {true, false}, Abs::pt(250), backlog, Abs::pt(500)};
  Bytes b;
  b.abs(Abs::pt(100)).abs(Abs::pt(200)).byte(1).byte(0).abs(Abs::pt(250)).word(1).abs(Abs::pt(300));
  b.word(1).abs(Abs::pt(500));
  EXPECT_EQ(fed(all), b.b);
}

TEST(Regions, SizeSequencePairsWithPerRegionValues) {
  const Abs backlog[] = {Abs::pt(200), Abs::pt(300)};
  Regions r{sz(100, 50), {}, Abs::pt(50), backlog, std::nullopt};
  std::vector<Abs> heights(5);
  RegionSizes seq(r, heights);
  std::vector<Abs> seen;
  while (auto p = seq.next()) {
    seen.push_back(p->first.y);
    *p->second = p->first.y;
  }
  EXPECT_EQ(seen, (std::vector<Abs>{Abs::pt(50), Abs::pt(200), Abs::pt(300)}));
  EXPECT_EQ(heights[2], Abs::pt(300));

  r.last = Abs::pt(400);
  RegionSizes forever(r, heights);
  auto fifth = forever.nth(4);
  ASSERT_TRUE(fifth);
  EXPECT_EQ(fifth->first, sz(100, 400));
  EXPECT_EQ(fifth->second, &heights[4]);
  EXPECT_FALSE(forever.next());  // the lengths ran out
}

TEST(Fragment, IntoFrameNeedsExactlyOne) {
  Frame f = with_items(FrameKind::Soft, 2);
  EXPECT_EQ(Fragment(f).into_frame().items().size(), 2u);
  EXPECT_THROW(Fragment(std::vector<Frame>{f, f}).into_frame(), lanyx_utils::InternalError);
}

}  // namespace
}  // namespace lanyx_library::layout
