// Copy-on-write vector and ordered map, the vector with room at both ends,
// and the arenas.
#include <gtest/gtest.h>

#include <deque>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lanyx_utils/arena.hpp"
#include "lanyx_utils/cow_vec.hpp"
#include "lanyx_utils/ord_map.hpp"
#include "lanyx_utils/slack_vec.hpp"
#include "lanyx_utils/str.hpp"

namespace lanyx_utils {
namespace {

std::vector<std::string> items(const CowVec<std::string>& v) { return {v.begin(), v.end()}; }

// With one pointer as its whole size, the vector must keep its length with the items, so the empty
// state is a null pointer. Every query, the copy and into_vector have to work from that null
// without reading a length or a count behind it.
TEST(CowVec, EmptyAllocatesNothingAndOnePointerWide) {
  static_assert(sizeof(CowVec<std::string>) == sizeof(void*));
  CowVec<std::string> v;
  EXPECT_EQ(v.data(), nullptr);
  EXPECT_EQ(v.capacity(), 0u);
  EXPECT_TRUE(v.is_unique());
  CowVec<std::string> copy = v;
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(std::move(copy).into_vector().size(), 0u);
}

// Each edit runs on a fresh copy that still shares storage with the original, so it has to take
// storage of its own before it writes. The list covers edits that grow, shrink, shift or
// overwrite, since each is a separate place where that step could be missed.
TEST(CowVec, EditsOfACopyNeverReachTheOriginal) {
  CowVec<std::string> a{"x", "y", "z"};
  struct Edit {
    const char* name;
    void (*apply)(CowVec<std::string>&);
    std::vector<std::string> expect;
  };
  const std::vector<Edit> edits = {
      {"push_back", [](auto& v) { v.push_back("w"); }, {"x", "y", "z", "w"}},
      {"pop_back", [](auto& v) { v.pop_back(); }, {"x", "y"}},
      {"insert front", [](auto& v) { v.insert(0, "a"); }, {"a", "x", "y", "z"}},
      {"insert middle", [](auto& v) { v.insert(2, "m"); }, {"x", "y", "m", "z"}},
      {"remove middle", [](auto& v) { v.remove(1); }, {"x", "z"}},
      {"mut_at", [](auto& v) { v.mut_at(2) = "Z"; }, {"x", "y", "Z"}},
      {"truncate", [](auto& v) { v.truncate(1); }, {"x"}},
      {"resize up", [](auto& v) { v.resize(4, "f"); }, {"x", "y", "z", "f"}},
      {"clear", [](auto& v) { v.clear(); }, {}},
      {"extend",
       [](auto& v) {
         v.extend(std::vector<std::string>{"p", "q"});
       },
       {"x", "y", "z", "p", "q"}},
  };
  for (const Edit& e : edits) {
    CowVec<std::string> b = a;
    EXPECT_TRUE(ptr_eq(a, b));
    e.apply(b);
    EXPECT_EQ(items(b), e.expect) << e.name;
    EXPECT_EQ(items(a), (std::vector<std::string>{"x", "y", "z"})) << e.name;
    // b is still alive here, so a can be unique only if b has let go of the shared storage. This
    // also leaves a ready for the next edit, which expects to start from exactly one shared copy.
    EXPECT_TRUE(a.is_unique()) << e.name;
  }
}

TEST(CowVec, UniqueStorageChangesInPlaceAndMovesOut) {
  CowVec<std::string> v;
  // Thirty characters are more than the common string implementations keep inside the object, so
  // the characters lie on the heap and their address can tell a move from a copy further down.
  for (int i = 0; i < 10; ++i) v.push_back(std::string(30, char('0' + i)));
  const auto* data = v.data();
  // Asking for the capacity already held must not reallocate, or the pointer taken above would
  // change.
  v.reserve(v.capacity());
  EXPECT_EQ(v.data(), data);
  v.mut_at(3) = "three";
  EXPECT_EQ(v.data(), data) << "unique: no copy";
  EXPECT_EQ(v.pop_back(), std::string(30, '9'));
  // Address of the characters, not of the string object: the object lands in a new vector, but a
  // moved string brings its characters along at the same address.
  const char* bytes = v[0].data();
  std::vector<std::string> out = std::move(v).into_vector();
  ASSERT_EQ(out.size(), 9u);
  EXPECT_EQ(out[3], "three");
  EXPECT_EQ(out[0].data(), bytes) << "items are moved out, not copied";
  EXPECT_TRUE(v.empty());  // NOLINT: consumed
}

// Growing while reading from our own storage must copy before it moves.
TEST(CowVec, ExtendAndResizeFromOwnItems) {
  // The span passed to extend points into the storage that growing gives up. The length goes from
  // 2 to 4 to 8, so item 7 is the last "b" copied from the vector itself; a read after the old
  // storage was freed would show there or under the sanitizers.
  CowVec<std::string> v{std::string(40, 'a'), std::string(40, 'b')};
  v.extend(v.as_span());
  v.extend(v.as_span());
  ASSERT_EQ(v.size(), 8u);
  EXPECT_EQ(v[7], std::string(40, 'b'));
  CowVec<std::string> w{std::string(40, 'z')};
  // The fill value is a reference to the vector's own first item, so it must outlive the growth
  // from 1 to 9 items.
  w.resize(9, w[0]);
  EXPECT_EQ(w[8], std::string(40, 'z'));
}

TEST(CowVec, EqualityAndHashFollowTheItems) {
  CowVec<int32_t> a{1, 2, 3};
  CowVec<int32_t> b(std::vector<int32_t>{1, 2, 3});
  EXPECT_EQ(a, b);
  // Equal hashes let a CowVec stand in for a std::vector of the same items in hashed data. The
  // empty case is checked apart, because there the CowVec has no storage to read.
  EXPECT_EQ(hash::hash128(a), hash::hash128(std::vector<int32_t>{1, 2, 3}));
  b.mut_at(0) = 0;
  EXPECT_FALSE(a == b);
  EXPECT_EQ(hash::hash128(CowVec<int32_t>()), hash::hash128(std::vector<int32_t>()));
}

// Threads that copy a shared vector and change their copies see only their own
// changes, and the last one out frees the storage once (TSan: tools/tsan-tests).
TEST(CowVec, ThreadsMutateCopiesInIsolation) {
  CowVec<Str> base;
  for (int i = 0; i < 32; ++i) base.push_back(Str(std::string(20, char('a' + i % 26))));
  std::vector<std::thread> threads;
  std::vector<CowVec<Str>> out(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        // All threads copy and release the same storage at once, so this line puts the share count
        // under contention. mut_at then has to detach, while the push_back after it works on
        // storage this thread already owns.
        CowVec<Str> mine = base;
        mine.mut_at(size_t(t)) = Str("thread");
        mine.push_back(Str(std::to_string(t)));
        // Each thread writes its own slot and out is not resized, so no lock is needed. Results of
        // earlier rounds are dropped inside the thread, which makes releases race as well.
        if (round == 199) out[size_t(t)] = std::move(mine);
      }
    });
  }
  for (auto& t : threads) t.join();
  // The kept results were detached by mut_at, so once the threads are joined base must be the last
  // holder; a lost decrement would leave it shared.
  EXPECT_TRUE(base.is_unique());
  EXPECT_EQ(base.size(), 32u);
  EXPECT_EQ(base[3], std::string(20, 'd'));
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(out[size_t(t)][size_t(t)], "thread");
    EXPECT_EQ(out[size_t(t)].back(), std::to_string(t));
  }
}

using Map = OrdMap<Str, int>;

std::vector<std::string> keys(const Map& m) {
  std::vector<std::string> out;
  for (const auto& e : m) out.push_back(e.key.to_string());
  return out;
}

// Strings long enough to live on the heap, so that a lost, doubled or
// stale item shows under the sanitizers as well as in the comparisons.
std::string item(int i) { return "item number " + std::to_string(i) + " of the sweep"; }

// Random edits at both ends and in the middle, each checked against a deque
// doing the same; copies and moves along the way must keep their own items.
TEST(SlackVec, RandomEditsMatchADeque) {
  // The fixed seed makes a failure repeat at the same round and step.
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    SlackVec<std::string> v;
    std::deque<std::string> model;
    for (int step = 0; step < 400; ++step) {
      int n = int(rng() % 1000);
      switch (rng() % 9) {
        case 0: case 1: v.push_back(item(n)); model.push_back(item(n)); break;
        case 2: case 3: v.push_front(item(n)); model.push_front(item(n)); break;
        case 4: {
          std::vector<std::string> more{item(n), item(n + 1), item(n + 2)};
          // The modulus is size + 1 so that the position just past the last item can come up too.
          size_t at = model.empty() ? 0 : rng() % (model.size() + 1);
          // About half of these inserts are moved to one of the two ends, which random positions
          // in a long vector would rarely hit.
          if (rng() % 2) at = rng() % 2 ? 0 : model.size();
          v.insert(v.begin() + at, more.begin(), more.end());
          model.insert(model.begin() + long(at), more.begin(), more.end());
          break;
        }
        case 5: {
          size_t at = model.empty() ? 0 : rng() % (model.size() + 1);
          v.insert(v.begin() + at, item(n));
          model.insert(model.begin() + long(at), item(n));
          break;
        }
        case 6:
          if (!model.empty()) {
            size_t at = rng() % model.size();
            v.erase(v.begin() + at);
            model.erase(model.begin() + long(at));
          }
          break;
        case 7:
          if (!model.empty()) {
            v.pop_back();
            model.pop_back();
          }
          break;
        case 8: {
          // The copy gets an extra item in front while v still holds the originals, then v is
          // moved from and assigned again. The comparison with the model after the switch shows
          // whether v kept its items through this, and the size check shows that the copy's extra
          // item stayed out of v.
          SlackVec<std::string> copy = v;
          copy.push_front(item(-1));
          SlackVec<std::string> moved = std::move(v);
          v = moved;
          EXPECT_EQ(copy.size(), v.size() + 1);
          if (rng() % 20 == 0) {
            v.clear();
            model.clear();
          }
          break;
        }
      }
      ASSERT_EQ(v.size(), model.size()) << round << "/" << step;
      ASSERT_TRUE(std::equal(v.begin(), v.end(), model.begin(), model.end())) << round << "/" << step;
    }
  }
}

// Growing at either end moves the items a logarithmic number of times, and
// appending alone keeps no room in front.
TEST(SlackVec, GrowsGeometricallyAtBothEnds) {
  for (bool front : {false, true}) {
    SlackVec<int> v;
    size_t moves = 0;
    for (int i = 0; i < 100000; ++i) {
      // The end away from the one that grows stays put until the items move.
      const int* anchor = v.empty() ? nullptr : (front ? v.end() : v.begin());
      if (front) {
        v.push_front(i);
      } else {
        v.push_back(i);
      }
      if (anchor && (front ? v.end() : v.begin()) != anchor) ++moves;
    }
    // Doubling from 1 passes 100000 at the 17th step (131072), so 20 leaves a little slack, while
    // growth by a fixed amount would go far beyond it.
    EXPECT_LE(moves, 20u) << front;
    EXPECT_EQ(v.front(), front ? 99999 : 0);
    EXPECT_EQ(v.back(), front ? 0 : 99999);
    if (!front) {
      EXPECT_EQ(v.front_room(), 0u);
    }
    // The storage is counted as the room before the first item plus the capacity from there on.
    // For 100000 items at most 200004 places are allowed, so growing at the front may not pile up
    // unused room.
    EXPECT_LE(v.front_room() + v.capacity(), 2 * v.size() + 4) << front;
  }
  // Long runs put at alternate ends.
  SlackVec<int> both;
  std::vector<int> run(1000, 5);
  size_t regrowths = 0;
  for (int i = 0; i < 2000; ++i) {
    // Only a change of the total counts as a regrowth; sliding the items within the same storage
    // changes front_room and capacity but not their sum.
    size_t storage = both.front_room() + both.capacity();
    both.insert(i % 2 ? both.begin() : both.end(), run.begin(), run.end());
    if (both.front_room() + both.capacity() != storage) ++regrowths;
  }
  EXPECT_EQ(both.size(), 2000000u);
  // 2000 runs of 1000 items alternate between back and front. Storage that kept room at just one
  // end would have to be replaced again and again for the other.
  EXPECT_LE(regrowths, 40u);
  EXPECT_LE(both.front_room() + both.capacity(), 4 * both.size());
}

TEST(OrdMap, KeepsFirstInsertionOrder) {
  // The same steps run on both sizes because removal shifts positions, which the hashed index has
  // to follow and the linear search does not.
  for (int n : {3, 40}) {  // linear search and hashed index
    Map m;
    for (int i = 0; i < n; ++i) EXPECT_TRUE(m.insert(Str("k" + std::to_string(i)), i));
    EXPECT_FALSE(m.insert(Str("k1"), 100));
    EXPECT_EQ(m.size(), size_t(n));
    EXPECT_EQ(m.entry(1).key, "k1") << "replacing keeps the position";
    EXPECT_EQ(*m.get(std::string_view("k1")), 100);
    EXPECT_EQ(m.remove(std::string_view("k0")), 0);
    EXPECT_EQ(m.remove(std::string_view("missing")), std::nullopt);
    EXPECT_EQ(m.entry(0).key, "k1");
    EXPECT_EQ(m.entry(1).key, "k2");
    // Starts at 1 because k0 is gone. Looking up every remaining key finds positions left stale by
    // the removal; k1 still holds the 100 it was given above.
    for (int i = 1; i < n; ++i)
      EXPECT_EQ(*m.get(std::string("k" + std::to_string(i))), i == 1 ? 100 : i);
    EXPECT_FALSE(m.contains("k0"));
    EXPECT_TRUE(m.insert(Str("k0"), 0));
    EXPECT_EQ(m.entry(m.size() - 1).key, "k0") << "re-inserted key goes to the end";
  }
}

TEST(OrdMap, MergeRightWinsLeftOrderKept) {
  Map a{{"a", 1}, {"b", 2}};
  Map b{{"b", 3}, {"c", 4}};
  // Shares storage with b, so a merge that moved entries out of its argument or wrote to it would
  // show here.
  Map shared_b = b;
  a.extend(b);
  EXPECT_EQ(keys(a), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(*a.get("b"), 3);
  EXPECT_EQ(keys(shared_b), (std::vector<std::string>{"b", "c"})) << "the right side is untouched";
}

TEST(OrdMap, CopyOnWriteAndOrderFreeEquality) {
  Map a{{"x", 1}, {"y", 2}};
  Map b = a;
  EXPECT_TRUE(ptr_eq(a, b));
  *b.get_mut("x") = 10;
  EXPECT_EQ(*a.get("x"), 1);
  EXPECT_EQ(*b.get("x"), 10);
  // b is still alive, so a is unique because get_mut gave b a map of its own.
  EXPECT_TRUE(a.is_unique());

  Map c{{"y", 2}, {"x", 1}};
  EXPECT_EQ(a, c);
  EXPECT_FALSE(a == b);
  EXPECT_EQ(Map(), Map());
  // Maps that compare equal can therefore hash differently, so the hash must not be used to rule
  // out equality.
  EXPECT_NE(hash::hash128(a), hash::hash128(c)) << "hash follows insertion order";
}

TEST(Arena, AlignsGrowsAndRunsDestructorsInReverse) {
  Arena arena;
  std::vector<int> order;
  struct Noisy {
    std::vector<int>* log;
    int id;
    ~Noisy() { log->push_back(id); }
  };
  for (int i = 0; i < 3; ++i) arena.make<Noisy>(&order, i);
  // The odd size of 3 leaves the next free place misaligned for the following request, so each
  // allocation has to round up by itself.
  for (size_t align : {1u, 8u, 16u, 64u}) {
    void* p = arena.allocate(3, align);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
  }
  // Larger than any chunk so far: gets a chunk of its own.
  auto* big = static_cast<char*>(arena.allocate(100000, 8));
  // Touches the last byte, so a chunk made too short shows under the sanitizers.
  big[99999] = 1;
  // The destructors write to order, which is declared after the arena and dies before it, so they
  // have to run here. Objects made as 0, 1, 2 log 2, 1, 0.
  arena.reset();
  EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(arena.used(), 0u);

  TypedArena<std::string> strings;
  // The reference is held across 1000 further allocations; storage that moved its items to grow
  // would leave it dangling.
  std::string& first = strings.alloc("first");
  for (int i = 0; i < 1000; ++i) strings.alloc(std::to_string(i));
  EXPECT_EQ(first, "first") << "references stay valid as the arena grows";
}

}  // namespace
}  // namespace lanyx_utils
