// Growing values by `+` in loops, as templates build long documents: appends
// to a value held alone are amortised constant time, and appends to a shared
// value copy it once without touching the other holders. Measured by counting
// the bytes this test program allocates, so the checks hold whatever the
// machine's speed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/value.hpp"
#include "lanyx_utils/hash.hpp"
#include "support.hpp"

namespace {
std::atomic<size_t> g_allocated{0};
}  // namespace

// The replacements pair malloc with free; GCC cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  g_allocated.fetch_add(n, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  g_allocated.fetch_add(n, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
// Every form a replaced delete may meet, so that none reaches a C++ runtime
// allocator it did not come from (the sanitizers' among them).
void* operator new[](size_t n) { return operator new(n); }
void* operator new[](size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace lanyx_library::foundations {
namespace {
using namespace testing;

struct Grower {
  const char* name;
  Value (*empty)();
  Value (*piece)();
  size_t (*length)(const Value&);
};

const Grower kGrowers[] = {
    {"str", [] { return S(""); }, [] { return S("ab"); },
     [](const Value& v) { return v.as_str().size(); }},
    {"bytes", [] { return Value::bytes(Bytes::from({})); }, [] { return Value::bytes(Bytes::from({1, 2})); },
     [](const Value& v) { return v.as_bytes().view().size(); }},
    {"array", [] { return Arr({}); }, [] { return Arr({I(1), I(2)}); },
     [](const Value& v) { return v.as_array().size(); }},
    {"content", [] { return Value::content(Content::empty()); },
     [] { return Value::content(leaf::text(Str("ab"))); },
     [](const Value& v) {
       const Content& c = v.as_content();
       return c.is<SequenceElem>() ? c.payload<SequenceElem>().children.size() : size_t(1);
     }},
};

u128 digest(const Value& v) {
  lanyx_utils::hash::StableHasher h;
  v.hash_into(h);
  return h.finish128();
}

Value add(Value l, Value r) {
  auto out = ops::add(std::move(l), std::move(r));
  EXPECT_TRUE(out.ok());
  return std::move(out).value();
}

TEST(ValueGrowth, AppendingToAValueHeldAloneIsAmortisedConstant) {
  constexpr size_t kSteps = 20000;
  for (const Grower& g : kGrowers) {
    Value acc = g.empty();
    size_t before = g_allocated.load();
    for (size_t i = 0; i < kSteps; ++i) acc = add(std::move(acc), g.piece());
    size_t per_step = (g_allocated.load() - before) / kSteps;
    // Rebuilding on every step allocates the whole value each time (tens of
    // kilobytes a step on average here); growing in place a few hundred bytes.
    EXPECT_LT(per_step, 1024u) << g.name;
    size_t unit = g.length(g.piece());
    EXPECT_EQ(g.length(acc), kSteps * unit) << g.name;
  }
}

// Content grows at the front as cheaply: a single piece or a sequence of
// pieces put before a long sequence held alone.
TEST(ValueGrowth, PrependingToContentHeldAloneIsAmortisedConstant) {
  constexpr size_t kSteps = 20000;
  Value (*pieces[])() = {
      [] { return Value::content(leaf::text(Str("ab"))); },
      [] { return add(Value::content(leaf::text(Str("a"))), Value::content(leaf::text(Str("b")))); },
  };
  for (auto piece : pieces) {
    Value acc = Value::content(Content::empty());
    Value first = piece();
    size_t before = g_allocated.load();
    for (size_t i = 0; i < kSteps; ++i) acc = add(piece(), std::move(acc));
    size_t per_step = (g_allocated.load() - before) / kSteps;
    EXPECT_LT(per_step, 1024u);
    const auto& children = acc.as_content().payload<SequenceElem>().children;
    size_t unit = first.as_content().is<SequenceElem>() ? 2 : 1;
    EXPECT_EQ(children.size(), kSteps * unit);
    EXPECT_TRUE(add(first, Value::content(Content::empty())) ==
                Value::content(Content::make(SequenceElem{{children.begin(), children.begin() + long(unit)}})));
  }
}

TEST(ValueGrowth, AppendingToASharedValueCopiesOnceAndLeavesTheOtherHolder) {
  for (const Grower& g : kGrowers) {
    Value acc = g.empty();
    for (int i = 0; i < 40; ++i) acc = add(std::move(acc), g.piece());
    // Every step keeps a copy, so every append finds the value shared; the
    // copy must be sized from the length, not from the capacity it came from.
    size_t before = g_allocated.load();
    std::vector<Value> kept;
    for (int i = 0; i < 200; ++i) {
      kept.push_back(acc);
      acc = add(std::move(acc), g.piece());
    }
    EXPECT_LT(g_allocated.load() - before, size_t(16) << 20) << g.name;
    size_t unit = g.length(g.piece());
    for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(g.length(kept[i]), (40 + i) * unit) << g.name;
    EXPECT_EQ(g.length(acc), 240 * unit) << g.name;
  }
}

TEST(ValueGrowth, AValueGrownInPlaceHashesAndComparesLikeOneBuiltWhole) {
  for (const Grower& g : kGrowers) {
    Value grown = g.empty();
    Value whole = g.empty();
    for (int i = 0; i < 3; ++i) {
      grown = add(std::move(grown), g.piece());
      (void)digest(grown);  // caches the digest of the shorter value
    }
    Value pieces = add(add(g.piece(), g.piece()), g.piece());
    whole = add(std::move(whole), std::move(pieces));
    EXPECT_EQ(digest(grown), digest(whole)) << g.name;
    EXPECT_TRUE(grown == whole) << g.name;
  }
}

}  // namespace
}  // namespace lanyx_library::foundations
