// Reference counting and copy on write of the shared values.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "lanyx_utils/boxed.hpp"
#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/rc.hpp"
#include "lanyx_utils/str.hpp"

namespace lanyx_utils {
namespace {

TEST(Rc, CopyOnWriteIsolatesHolders) {
  Rc<std::vector<int>> a = Rc<std::vector<int>>::make(3, 1);
  Rc<std::vector<int>> b = a;
  EXPECT_FALSE(a.is_unique());
  EXPECT_EQ(a.use_count(), 2u);

  b.make_mut().push_back(9);
  EXPECT_EQ(a->size(), 3u);
  EXPECT_EQ(b->size(), 4u);
  EXPECT_TRUE(a.is_unique());
  EXPECT_TRUE(b.is_unique());

  // Unique: mutation happens in place, the box stays the same.
  const void* before = b.identity();
  b.make_mut().push_back(10);
  EXPECT_EQ(b.identity(), before);
  EXPECT_EQ(b.get_mut()->size(), 5u);

  Rc<std::vector<int>> c = b;
  EXPECT_EQ(c.get_mut(), nullptr);
  EXPECT_EQ(std::move(c).take().size(), 5u);
  EXPECT_FALSE(c);
  EXPECT_TRUE(b.is_unique());
}

TEST(Rc, EqualityAndHashFollowTheValue) {
  auto a = Rc<std::string>::make("text");
  auto b = Rc<std::string>::make("text");
  EXPECT_EQ(a, b);
  EXPECT_EQ(hash::hash128(a), hash::hash128(std::string("text")));
  EXPECT_NE(a, Rc<std::string>::make("other"));
  EXPECT_EQ(Rc<std::string>(), Rc<std::string>());
}

// The flags ride in the box's address: no change of box may lose them or
// let them reach the count, and copying on write keeps them.
TEST(FlaggedRc, FlagsStayWithTheHolderAcrossChangesOfBox) {
  FlaggedRc<std::vector<int>> a;
  EXPECT_FALSE(a);
  a.set_flags(2);
  a.reset(Rc<std::vector<int>>::make(3, 1));
  EXPECT_EQ(a.flags(), 2u);
  EXPECT_EQ(a->size(), 3u);
  EXPECT_TRUE(a.is_unique());

  FlaggedRc<std::vector<int>> b = a;
  EXPECT_EQ(b.flags(), 2u);
  EXPECT_FALSE(a.is_unique());
  b.set_flags(1);
  b.make_mut().push_back(9);
  EXPECT_EQ(a->size(), 3u);
  EXPECT_EQ(b->size(), 4u);
  EXPECT_EQ(b.flags(), 1u);
  EXPECT_TRUE(a.is_unique());

  // Assignment copies the whole holder's word, flags and box.
  FlaggedRc<std::vector<int>> c;
  c = b;
  EXPECT_EQ(c.flags(), 1u);
  EXPECT_FALSE(b.is_unique());

  // Taken out as a plain handle, the box keeps its count; the flags stay.
  Rc<std::vector<int>> plain = c.take();
  EXPECT_FALSE(c);
  EXPECT_EQ(c.flags(), 1u);
  EXPECT_EQ(plain.use_count(), 2u);
  EXPECT_EQ(plain->size(), 4u);

  FlaggedRc<std::vector<int>> d = std::move(a);
  EXPECT_FALSE(a);
  EXPECT_EQ(a.flags(), 0u);
  EXPECT_EQ(d.flags(), 2u);
  EXPECT_EQ(d->size(), 3u);
}

TEST(Boxed, ReadsSharesAndHashesAsTheOptional) {
  Boxed<std::string> none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none, std::nullopt);
  EXPECT_EQ(none.value_or("fallback"), "fallback");
  EXPECT_EQ(hash::hash128(none), hash::hash128(std::optional<std::string>()));

  Boxed<std::string> a = std::string("stroke");
  Boxed<std::string> b = a;
  EXPECT_EQ(a.get(), b.get());  // copies share the box
  b.make_mut() += "d";
  EXPECT_EQ(*a, "stroke");
  EXPECT_EQ(*b, "stroked");
  EXPECT_NE(a, b);
  EXPECT_EQ(a, Boxed<std::string>(std::optional<std::string>("stroke")));
  EXPECT_EQ(hash::hash128(a), hash::hash128(std::optional<std::string>("stroke")));
  std::optional<std::string> back = b;
  EXPECT_EQ(back, "stroked");

  b = std::nullopt;
  EXPECT_FALSE(b.has_value());
  EXPECT_THROW((void)b.value(), std::bad_optional_access);
  EXPECT_EQ(*a, "stroke");
}

struct Counted {
  static inline std::atomic<int> alive{0};
  Counted() { ++alive; }
  Counted(const Counted&) { ++alive; }
  ~Counted() { --alive; }
};

// Copies made and dropped on many threads free the value exactly once, and a
// holder that sees itself unique can mutate without disturbing the others.
TEST(Rc, ThreadsShareAndReleaseSafely) {
  {
    auto shared = Rc<Counted>::make();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([shared] {
        for (int i = 0; i < 2000; ++i) {
          Rc<Counted> copy = shared;
          Rc<Counted> moved = std::move(copy);
          (void)moved.is_unique();
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_TRUE(shared.is_unique());
  }
  EXPECT_EQ(Counted::alive.load(), 0);

  auto base = Rc<std::vector<int>>::make(100, 0);
  std::vector<std::thread> writers;
  std::vector<Rc<std::vector<int>>> results(8);
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&, t] {
      Rc<std::vector<int>> mine = base;
      for (int& v : mine.make_mut()) v = t;
      results[size_t(t)] = std::move(mine);
    });
  }
  for (auto& t : writers) t.join();
  for (int v : *base) EXPECT_EQ(v, 0);
  for (int t = 0; t < 8; ++t) EXPECT_EQ((*results[size_t(t)])[99], t);
}

TEST(Str, InlineUpToFifteenBytes) {
  struct Case {
    std::string text;
    bool is_inline;
  };
  for (const Case& c : {Case{"", true}, Case{"a", true}, Case{std::string(15, 'x'), true},
                        Case{std::string(16, 'x'), false}, Case{std::string(100, 'y'), false}}) {
    Str s(c.text);
    EXPECT_EQ(s.is_inline(), c.is_inline) << c.text.size();
    EXPECT_EQ(s.size(), c.text.size());
    EXPECT_EQ(s.view(), c.text);
    Str copy = s;
    EXPECT_EQ(copy, s);
    EXPECT_EQ(copy.data() == s.data(), !c.is_inline) << "heap copies share bytes";
  }
}

TEST(Str, AppendCrossesTheInlineLimitAndGrowsInPlace) {
  Str s("0123456789abcd");  // 14 bytes
  s.push('e');
  EXPECT_TRUE(s.is_inline());
  s.push('f');
  EXPECT_FALSE(s.is_inline());
  EXPECT_EQ(s, "0123456789abcdef");
  const char* buffer = s.data();
  s += "g";
  EXPECT_EQ(s.data(), buffer) << "unique buffer with room grows in place";
  EXPECT_EQ(s, "0123456789abcdefg");

  // Appending a string to itself reads its own bytes.
  Str t("self-reference!!");
  t += t.view();
  EXPECT_EQ(t, "self-reference!!self-reference!!");
  Str u("abc");
  u += u.view();
  EXPECT_EQ(u, "abcabc");
}

TEST(Str, AppendToSharedBufferCopiesFirst) {
  Str a(std::string(20, 'a'));
  Str b = a;
  EXPECT_FALSE(a.is_unique());
  b += "tail";
  EXPECT_EQ(a, std::string(20, 'a'));
  EXPECT_EQ(b, std::string(20, 'a') + "tail");
  EXPECT_TRUE(a.is_unique());
  EXPECT_TRUE(b.is_unique());
  Str c = b + "!";
  EXPECT_EQ(b.size(), 24u);
  EXPECT_EQ(c.size(), 25u);
}

TEST(Str, ComparesBytewiseAndHashesAsAString) {
  EXPECT_LT(Str("abc"), Str("abd"));
  EXPECT_LT(Str("ab"), Str("abc"));
  EXPECT_NE(Str("\xc3\xa9"), Str("e\xcc\x81")) << "no normalization";
  EXPECT_EQ(Str(std::string(16, 'q')), Str(std::string(16, 'q')));
  hash::StableHasher h;
  h.write_str("hello");
  EXPECT_EQ(hash::hash128(Str("hello")), h.finish128());
  Str moved_from("x");
  Str target = std::move(moved_from);
  EXPECT_TRUE(moved_from.empty());  // NOLINT: moved-from state is defined
  EXPECT_EQ(target, "x");
}

// Many threads copying, appending to and dropping copies of one heap string
// never change the original (TSan build: tools/tsan-tests).
TEST(Str, ThreadsCopyAndAppendInIsolation) {
  Str base(std::string(40, 'b'));
  std::vector<std::thread> threads;
  std::vector<Str> out(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        Str mine = base;
        mine.push(char('0' + t));
        if (i == 499) out[size_t(t)] = mine;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(base, std::string(40, 'b'));
  EXPECT_TRUE(base.is_unique());
  for (int t = 0; t < 8; ++t) EXPECT_EQ(out[size_t(t)], std::string(40, 'b') + char('0' + t));
}

}  // namespace
}  // namespace lanyx_utils

// A compact count that leaves the range a real count has stays saturated:
// neither more increments nor decrements take it back towards zero.
TEST(CompactRefCount, ACountPastTheLimitStaysSaturated) {
  lanyx_utils::CompactRefCount fresh;
  fresh.retain();
  EXPECT_FALSE(fresh.release());
  EXPECT_TRUE(fresh.release());

  lanyx_utils::CompactRefCount near((uint32_t(1) << 31) - 1);
  near.retain();
  EXPECT_EQ(near.load_relaxed(), uint32_t(1) << 31);
  near.retain();
  EXPECT_EQ(near.load_relaxed(), lanyx_utils::CompactRefCount::kSaturated);
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(near.release());
  EXPECT_EQ(near.load_relaxed(), lanyx_utils::CompactRefCount::kSaturated);
}
