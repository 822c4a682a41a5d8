// Interned short names and the small bit set.
#include "lanyx_utils/pico.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lanyx_utils/bitset.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_utils::pico {
namespace {

TEST(PicoStr, FormsOfTheWord) {
  struct Case {
    std::string text;
    uint64_t raw;  // 0: interned, checked separately
  };
  const uint64_t kBit = PicoStr::kInlineBit;
  // An inline word packs five bits per character, the first one lowest: a to z are 1 to 26, '-' is
  // 27, and '1' to '4' are 28 to 31. So "br" is 2 | 18 << 5 = 578 plus the inline bit. "h5" has a
  // digit outside that alphabet and "accept-charset" is too long, so they have small fixed numbers
  // without the inline bit.
  const std::vector<Case> cases = {
      {"", kBit},
      {"a", kBit | 1},
      {"br", kBit | 2 | (18 << 5)},
      {"-14", kBit | 27 | (28 << 5) | (31 << 10)},
      {"h5", 39},
      {"accept-charset", 1},
      {"writingsuggestions", 65},
      {"aria-valuetext", 32},
  };
  for (const Case& c : cases) {
    PicoStr p = PicoStr::intern(c.text);
    EXPECT_EQ(p.into_raw(), c.raw) << c.text;
    EXPECT_EQ(p.resolve().as_str(), c.text);
    EXPECT_EQ(PicoStr::constant(c.text), p);
  }
  EXPECT_EQ(PicoStr::from_raw(0).resolve().as_str(), "") << "0 decodes as the empty name";
}

TEST(PicoStr, OnlyShortLowerCaseNamesAreInline) {
  struct Case {
    std::string text;
    bool is_inline;
  };
  // Twelve characters fill 60 bits, and the thirteenth no longer fits. The other rows fail on a
  // character outside the alphabet: a capital, the digit 7, an underscore, and a non-ASCII letter.
  for (const Case& c : {Case{"abcdefghijkl", true}, Case{"abcdefghijklm", false}, Case{"Br", false},
                        Case{"h7", false}, Case{"x_y", false}, Case{"\xc3\xa9", false}}) {
    PicoStr p = PicoStr::intern(c.text);
    EXPECT_EQ((p.into_raw() & PicoStr::kInlineBit) != 0, c.is_inline) << c.text;
    EXPECT_EQ(p.resolve().as_str(), c.text);
  }
}

TEST(PicoStr, InternedNamesAreStableAndConsecutive) {
  // Names unique to this test, so the numbering is this test's alone.
  PicoStr first = PicoStr::intern("Interned-Test-One");
  PicoStr second = PicoStr::intern("Interned-Test-Two");
  EXPECT_GE(first.into_raw(), PicoStr::kFirstInterned);
  // This holds only while nothing else interns a new name between the two calls above.
  EXPECT_EQ(second.into_raw(), first.into_raw() + 1);
  EXPECT_EQ(PicoStr::intern("Interned-Test-One"), first);
  ResolvedPicoStr r = first.resolve();
  EXPECT_TRUE(r.is_static());
  EXPECT_EQ(r.as_str(), "Interned-Test-One");
  // Width and alignment must apply to the resolved text, for inline and listed names alike.
  EXPECT_EQ(fmt::format("[{:>6}|{:<4}]", PicoStr::intern("ab").resolve(),
                        PicoStr::intern("h5").resolve()),
            "[    ab|h5  ]");
}

TEST(PicoStr, ConcurrentInterningAgrees) {
  std::vector<std::thread> threads;
  // Sized before the threads start: each thread appends only to its own element, so the recording
  // needs no lock.
  std::vector<std::vector<uint64_t>> seen(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i)
        seen[size_t(t)].push_back(PicoStr::intern("Shared_" + std::to_string(i)).into_raw());
    });
  }
  for (auto& th : threads) th.join();
  // All threads intern the same names in the same order, so equal lists mean that each name got
  // one word, whichever thread came first.
  for (int t = 1; t < 8; ++t) EXPECT_EQ(seen[size_t(t)], seen[0]);
  EXPECT_EQ(std::set<uint64_t>(seen[0].begin(), seen[0].end()).size(), 50u);
}

TEST(PicoStr, FailuresAreInternalErrors) {
  struct Case {
    std::string text;
    std::string reason;
  };
  // "Aria" fails on its capital letter. The second name uses only permitted characters but has 21
  // of them, so the length is reported.
  for (const Case& c :
       {Case{"Aria", "can only auto-intern the chars 'a'-'z', '1'-'4', and '-'"},
        Case{"aria-not-an-exception", "the maximum auto-internible string length is 12"}}) {
    try {
      PicoStr::constant(c.text);
      ADD_FAILURE() << c.text;
    } catch (const InternalError& e) {
      std::string msg = e.what();
      // The beginning is checked here and the ending below, which leaves the wording between them
      // free.
      EXPECT_EQ(msg.rfind("failed to compile-time intern string \"" + c.text + "\". " + c.reason +
                              ". you can add an exception to ",
                          0),
                0u)
          << msg;
      EXPECT_TRUE(msg.ends_with(" to intern longer strings.")) << msg;
    }
  }
  EXPECT_EQ(PicoStr::constant("aria-label"), PicoStr::intern("aria-label"));
  // Without the inline bit the word is a number in the table of names, and this one is far beyond
  // any handed out.
  EXPECT_THROW(PicoStr::from_raw(uint64_t(1) << 40).resolve(), InternalError);
  // 13 five-bit groups: more than an inline word may hold.
  EXPECT_THROW(PicoStr::from_raw(PicoStr::kInlineBit | (uint64_t(1) << 60)).resolve(),
               InternalError);
}

// Compile-time constants cost nothing at run time.
static_assert(PicoStr::constant("h6").into_raw() == 40);
// The letters l, i, s and t are 12, 9, 19 and 20, each five bits above the last.
static_assert(PicoStr::constant("list").into_raw() ==
              (PicoStr::kInlineBit | 12 | (9 << 5) | (19 << 10) | (20 << 15)));

TEST(BitSet, GrowsByWords) {
  struct Case {
    size_t bit;
    size_t words;
  };
  // The word count is bit / 64 + 1: bit 63 is the last of the first word, 64 opens a second, and
  // 200 needs four.
  for (const Case& c : {Case{0, 1}, Case{63, 1}, Case{64, 2}, Case{200, 4}}) {
    bitset::BitSet set;
    EXPECT_EQ(set.words().size(), 0u);
    set.insert(c.bit);
    EXPECT_EQ(set.words().size(), c.words) << c.bit;
    EXPECT_GE(set.capacity_words(), 4u);
    EXPECT_TRUE(set.contains(c.bit));
    // For bit 63 this asks about bit 64, past the stored words, which must read as absent and not
    // out of bounds.
    EXPECT_FALSE(set.contains(c.bit + 1));
  }
  bitset::BitSet set;
  set.insert(3);
  set.insert(1000);
  // Bit 1000 lies in word 15, so 16 words are needed, and the set grows to them in one step.
  EXPECT_EQ(set.words().size(), 16u);
  EXPECT_EQ(set.capacity_words(), 16u);
  bitset::BitSet copy = set;
  // Inserting into the copy must leave the original alone, even when the words are on the heap.
  copy.insert(5);
  EXPECT_FALSE(set.contains(5));
  EXPECT_TRUE(copy.contains(3) && copy.contains(1000));
  EXPECT_FALSE(set == copy);
  EXPECT_EQ(bitset::BitSet(), bitset::BitSet());
}

}  // namespace
}  // namespace lanyx_utils::pico
