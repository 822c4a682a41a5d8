// Test programs run on the allocator the application ships with, set up as
// the application sets it up.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lanyx_utils/memo.hpp"
#include "lanyx_utils/memo_heap.hpp"

#ifdef CORVANE_FAST_ALLOCATOR
#include <jemalloc/jemalloc.h>
#endif

namespace {

#ifdef CORVANE_FAST_ALLOCATOR
template <class T>
T read_setting(const char* name) {
  T value{};
  size_t size = sizeof value;
  EXPECT_EQ(mallctl(name, &value, &size, nullptr, 0), 0) << name;
  return value;
}

TEST(FastAllocator, ServesMallocWithTheProgramsSettings) {
  if (std::getenv("MALLOC_CONF")) GTEST_SKIP() << "MALLOC_CONF overrides the settings";
  // The settings reach the allocator: a misspelt one is only warned about.
  EXPECT_EQ(read_setting<unsigned>("opt.narenas"), 1u);
  EXPECT_EQ(read_setting<ssize_t>("opt.dirty_decay_ms"), 100);
  EXPECT_EQ(read_setting<ssize_t>("opt.muzzy_decay_ms"), 0);

  // And the C library's malloc is the one replaced, not only linked beside.
  uint64_t before = read_setting<uint64_t>("thread.allocated");
  void* block = std::malloc(1 << 20);
  std::memset(block, 1, 1 << 20);
  uint64_t after = read_setting<uint64_t>("thread.allocated");
  std::free(block);
  EXPECT_GE(after - before, uint64_t(1) << 20);
}

unsigned arena_of(void* block) {
  unsigned arena = 0;
  size_t size = sizeof arena;
  EXPECT_EQ(mallctl("arenas.lookup", &arena, &size, &block, sizeof block), 0);
  return arena;
}

size_t active_bytes(unsigned arena) {
  uint64_t epoch = 1;
  size_t size = sizeof epoch;
  EXPECT_EQ(mallctl("epoch", &epoch, &size, &epoch, size), 0);
  std::string name = "stats.arenas." + std::to_string(arena) + ".pactive";
  return read_setting<size_t>(name.c_str()) * read_setting<size_t>("arenas.page");
}

// The records of the memo caches are made among the layouts they hold and
// dropped while those live on: once dropped, none of their pages may stay.
TEST(FastAllocator, MemoRecordsLeaveNoPagesBehind) {
  namespace heap = lanyx_utils::memo::heap;
  ASSERT_TRUE(heap::separate());
  constexpr size_t kEach = 128, kCount = 200000;  // 25 MB of each, interleaved
  std::vector<void*> records, kept;
  records.reserve(kCount);
  kept.reserve(kCount);
  for (size_t i = 0; i < kCount; ++i) {
    records.push_back(heap::allocate(kEach));
    kept.push_back(std::malloc(kEach));
  }
  unsigned own = arena_of(records.front());
  EXPECT_NE(own, arena_of(kept.front()));
  EXPECT_EQ(own, arena_of(records.back()));
  EXPECT_GE(active_bytes(own), kCount * kEach);

  for (void* r : records) heap::deallocate(r, kEach);
  EXPECT_LT(active_bytes(own), size_t(1) << 20);
  for (void* k : kept) std::free(k);
}

// A later layout attempt takes the records it finds out of the caches, and
// the few it never asks for would keep the pages of all the others: the
// caches move what is left once enough is freed, and those pages go.
TEST(FastAllocator, RecordsLeftBehindMoveOutOfThePagesOfThoseTaken) {
  namespace heap = lanyx_utils::memo::heap;
  namespace memo = lanyx_utils::memo;
  static std::atomic<int> runs{0};
  static memo::Cache<int, int> cache("compacted_squares");
  auto square = [](int x) {
    return cache.call(
        [](int v) {
          ++runs;
          return v * v;
        },
        x);
  };
  auto arena_now = [] {
    void* probe = heap::allocate(16);
    unsigned arena = arena_of(probe);
    heap::deallocate(probe, 16);
    return arena;
  };
  unsigned one = arena_now();
  heap::begin_generation();
  unsigned other = arena_now();
  heap::begin_generation();
  ASSERT_NE(one, other);
  auto held = [&] { return active_bytes(one) + active_bytes(other); };
  size_t before = held();

  constexpr int kCount = 200000;
  for (int i = 0; i < kCount; ++i) square(i);
  size_t full = held() - before;
  EXPECT_GT(full, size_t(kCount) * 64);
  memo::take_on_hit({"compacted_squares"});
  for (int i = 0; i < kCount; ++i) {
    if (i % 50 != 0) {
      EXPECT_EQ(square(i), i * i);
    }
  }
  EXPECT_LT(held() - before, full / 4) << "one in fifty is left";
  for (int i = 0; i < kCount; i += 50) EXPECT_EQ(square(i), i * i);
  EXPECT_EQ(runs, kCount) << "every record left was found where it moved";
  memo::keep_on_hit();
  memo::evict(0);
}

size_t dirty_bytes() {
  uint64_t epoch = 1;
  size_t size = sizeof epoch;
  EXPECT_EQ(mallctl("epoch", &epoch, &size, &epoch, size), 0);
  return read_setting<size_t>("stats.arenas.4096.pdirty") * read_setting<size_t>("arenas.page");
}

// Pages freed in bulk go back to the system when asked, not only once the
// allocator's decay gets to them.
TEST(FastAllocator, FreePagesGoBackWhenAsked) {
  if (std::getenv("MALLOC_CONF")) GTEST_SKIP() << "MALLOC_CONF overrides the settings";
  constexpr size_t kEach = 96, kCount = 300000;  // about 29 MB
  std::vector<void*> blocks;
  blocks.reserve(kCount);
  for (size_t i = 0; i < kCount; ++i) {
    blocks.push_back(std::malloc(kEach));
    std::memset(blocks.back(), 1, kEach);
  }
  for (void* b : blocks) std::free(b);
  lanyx_utils::memo::heap::return_free_pages();
  EXPECT_LT(dirty_bytes(), size_t(1) << 20);
}

// Decoded data is made in a scope and dropped while the text read from it
// lives on: the text lies in pages of its own, so the rest of the data, once
// freed, leaves the thread's arena with no pages held for it.
TEST(FastAllocator, DecodedDataLeavesNoPagesBehindItsText) {
  namespace heap = lanyx_utils::memo::heap;
  constexpr size_t kEach = 64, kCount = 300000;  // 19 MB of each, interleaved
  std::vector<void*> data, text;
  data.reserve(kCount);
  text.reserve(kCount);
  void* probe = std::malloc(kEach);
  unsigned own = arena_of(probe);
  std::free(probe);
  size_t before = active_bytes(own);
  {
    heap::DecodedDataScope scope;
    {
      heap::DecodedDataScope inner;  // leaves the outer scope's arena to it
    }
    for (size_t i = 0; i < kCount; ++i) {
      data.push_back(std::malloc(kEach));
      text.push_back(heap::allocate_lasting(kEach));
      std::memset(text.back(), 1, kEach);
    }
  }
  unsigned apart = arena_of(text.front());
  EXPECT_NE(apart, own);
  EXPECT_EQ(apart, arena_of(text.back()));
  EXPECT_EQ(own, arena_of(data.back()));
  // Outside a scope text comes from the thread's own arena again.
  void* after = heap::allocate_lasting(kEach);
  EXPECT_EQ(arena_of(after), own);
  ::operator delete(after);
  EXPECT_GE(active_bytes(own), kCount * kEach);

  for (void* d : data) std::free(d);
  EXPECT_LT(active_bytes(own), before + (size_t(1) << 20));
  size_t intact = 0;
  for (void* t : text) {
    intact += static_cast<unsigned char*>(t)[kEach - 1] == 1;
    ::operator delete(t);
  }
  EXPECT_EQ(intact, kCount);
}
#else
TEST(FastAllocator, ServesMallocWithTheProgramsSettings) { GTEST_SKIP() << "built without the fast allocator"; }
#endif

}  // namespace
