// Numbering patterns: parsing, the numeral systems, applying to all levels or
// one, the fallback for numbers a system cannot write, and the cast.
#include "lanyx_library/model/numbering.hpp"

#include <gtest/gtest.h>

#include "lanyx_testing/test_world.hpp"

namespace lanyx_library::model {
namespace {

using lanyx_syntax::Span;

// Records a failure for a pattern that does not parse and returns an empty one, so the calling
// test goes on without dereferencing an error.
NumberingPattern pat(std::string_view text) {
  auto p = NumberingPattern::from_str(text);
  EXPECT_TRUE(p) << text;
  return p ? *p : NumberingPattern{};
}

// Passing no engine makes a number that cannot be written come back as an error, not as fallback
// digits. The "error: " prefix lets tests compare both outcomes as plain strings.
std::string all(std::string_view text, std::vector<uint64_t> numbers, bool trimmed = false) {
  NumberingPattern p = pat(text);
  p.trimmed = trimmed;
  auto r = p.apply(nullptr, Span::detached(), numbers);
  return r ? *r : "error: " + r.error();
}

std::string in(CountingSystem s, uint64_t n) {
  auto r = apply_system(s, n);
  return r ? *r : "error: " + r.error();
}

// A piece is a counting symbol together with the literal text before it; what follows the last
// symbol is the suffix. In "1.a)" the dot thus belongs to the second piece and the parenthesis to
// the suffix.
TEST(NumberingPattern, ParsesPiecesAndSuffix) {
  NumberingPattern p = pat("1.a)");
  ASSERT_EQ(p.pieces.size(), 2u);
  EXPECT_EQ(p.pieces[0], (NumberingPiece{"", CountingSystem::Arabic}));
  EXPECT_EQ(p.pieces[1], (NumberingPiece{".", CountingSystem::LowerLatin}));
  EXPECT_EQ(p.suffix, ")");
  EXPECT_EQ(p.to_string(), "1.a)");

  NumberingPattern chapter = pat("第一章");
  ASSERT_EQ(chapter.pieces.size(), 1u);
  EXPECT_EQ(chapter.pieces[0], (NumberingPiece{"第", CountingSystem::LowerSimplifiedChinese}));
  EXPECT_EQ(chapter.suffix, "章");

  // Letters inside words count as symbols: "Chapter 1" has two pieces.
  NumberingPattern word = pat("Chapter 1");
  ASSERT_EQ(word.pieces.size(), 2u);
  EXPECT_EQ(word.pieces[0], (NumberingPiece{"Ch", CountingSystem::LowerLatin}));
  EXPECT_EQ(word.pieces[1], (NumberingPiece{"pter ", CountingSystem::Arabic}));
  EXPECT_EQ(all("Chapter 1", {2, 5}), "Chbpter 5");

  // None of these contains a counting symbol, and a pattern needs at least one.
  for (std::string_view bad : {"", "No.", "(-)"}) {
    auto r = NumberingPattern::from_str(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), "invalid numbering pattern");
  }
}

TEST(NumberingPattern, AppliesToAllLevels) {
  struct Case {
    std::string_view pattern;
    std::vector<uint64_t> numbers;
    bool trimmed;
    std::string_view out;
  };
  // Surplus numbers repeat the last piece with its prefix: "1.a" with 1, 2, 3 gives "1", ".b",
  // ".c". If that prefix is empty, the suffix separates instead, so "1." with 1, 2 gives "1.2.".
  // Surplus pieces are dropped, as in "1.a.i" with 3. Trimming removes the first prefix and the
  // suffix but keeps repeated prefixes, which turns "(1(2)" into "1(2".
  const Case cases[] = {
      {"1.a", {1, 2, 3}, false, "1.b.c"},
      {"1.", {1, 2}, false, "1.2."},
      {"1.", {1, 2}, true, "1.2"},
      {"(1)", {1, 2}, false, "(1(2)"},
      {"(1)", {1, 2}, true, "1(2"},
      {"1.a.i", {3}, false, "3"},
      {"1.1", {2, 3}, false, "2.3"},
      {"A", {1, 2}, false, "AB"},
      {"I.", {1994}, false, "MCMXCIV."},
      {"1.a)", {2, 1}, false, "2.a)"},
      {"*", {7}, false, "**"},
      {"a", {27}, false, "aa"},
      {"No. 1", {4}, false, "No. 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(all(c.pattern, c.numbers, c.trimmed), c.out) << c.pattern;
}

// The third argument is the level counted from zero, the fourth the number. The output is the
// first piece's prefix, the number in that level's system, and the suffix; a level past the end
// uses the last piece. So "1.a)" at level 5 with 4 gives "d)", without the dot that precedes "a"
// in the pattern.
TEST(NumberingPattern, AppliesToOneLevel) {
  lanyx_testing::TestWorld world;
  Engine engine = world.engine();
  EXPECT_EQ(pat("(a)").apply_kth(engine, Span::detached(), 2, 3), "(c)");
  EXPECT_EQ(pat("1.a.i").apply_kth(engine, Span::detached(), 1, 2), "b");
  EXPECT_EQ(pat("1.a)").apply_kth(engine, Span::detached(), 5, 4), "d)");
  // The suffix stays even on a trimmed pattern.
  NumberingPattern t = pat("1.");
  t.trimmed = true;
  EXPECT_EQ(t.apply_kth(engine, Span::detached(), 0, 7), "7.");
}

// Letter systems have no zero digit and count on with longer words: 52 is 1*26+26, "az", and 703
// is 676+26+1, "aaa". The rows just past the end of an alphabet, such as Bengali 33 and Korean 15,
// check where the second letter starts.
TEST(CountingSystems, WriteNumbers) {
  using S = CountingSystem;
  struct Case {
    S system;
    uint64_t n;
    std::string_view out;
  };
  // An overline multiplies a Roman numeral by a thousand, so 4000 is an overlined iv. Hebrew
  // writes 15 and 16 as 9+6 and 9+7, and 1000 as 400+400+200. In the Chinese rows a leading ten
  // drops its one, while 110 keeps it, and a run of zeros shrinks to a single zero sign: 100100 is
  // ten in the upper group, then zero, then one hundred.
  const Case cases[] = {
      {S::Arabic, 0, "0"},
      {S::Arabic, 1234, "1234"},
      {S::LowerLatin, 26, "z"},
      {S::LowerLatin, 52, "az"},
      {S::LowerLatin, 53, "ba"},
      {S::LowerLatin, 703, "aaa"},
      {S::UpperRoman, 0, "N"},
      {S::LowerRoman, 4000, "i\u0305v\u0305"},
      {S::LowerRoman, 5000000, "m\u0305m\u0305m\u0305m\u0305m\u0305"},
      {S::LowerGreek, 6, "στ"},
      {S::LowerGreek, 1994, "͵αϡϟδ"},
      {S::LowerGreek, 0, "𐆊"},
      {S::UpperArmenian, 1, "Ա"},
      {S::Hebrew, 15, "טו"},
      {S::Hebrew, 16, "טז"},
      {S::Hebrew, 1000, "תתר"},
      {S::CircledArabic, 0, "⓪"},
      {S::CircledArabic, 50, "㊿"},
      {S::DoubleCircledArabic, 10, "⓾"},
      {S::Symbol, 1, "*"},
      {S::Symbol, 6, "‖"},
      {S::Symbol, 8, "††"},
      {S::Symbol, 13, "***"},
      {S::HiraganaIroha, 47, "す"},
      {S::KatakanaAiueo, 47, "アア"},
      {S::ArabicAbjad, 5, "ه\u200d"},
      {S::EasternArabic, 2026, "٢٠٢٦"},
      {S::Devanagari, 10, "१०"},
      {S::BengaliLetter, 33, "কক"},
      {S::KoreanSyllable, 15, "가가"},
      // Chinese numerals grouped by ten thousands.
      {S::LowerSimplifiedChinese, 0, "零"},
      {S::LowerSimplifiedChinese, 10, "十"},
      {S::LowerSimplifiedChinese, 15, "十五"},
      {S::LowerSimplifiedChinese, 110, "一百一十"},
      {S::LowerSimplifiedChinese, 1001, "一千零一"},
      {S::LowerSimplifiedChinese, 10001, "一万零一"},
      {S::LowerSimplifiedChinese, 100100, "十万零一百"},
      {S::LowerSimplifiedChinese, 100010000, "一亿零一万"},
      {S::LowerTraditionalChinese, 20000, "二萬"},
      {S::UpperSimplifiedChinese, 12, "壹拾贰"},
      {S::UpperTraditionalChinese, 30003, "參萬零參"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(in(c.system, c.n), c.out) << system_name(c.system) << " " << c.n;
}

// Zero is refused by system, not in general: the circled digits have a sign for it, the
// double-circled ones do not. The numbers 51 and 11 lie one past the last sign of their sets.
TEST(CountingSystems, RefuseWhatTheyCannotWrite) {
  using S = CountingSystem;
  EXPECT_EQ(in(S::LowerLatin, 0), "error: the numeral system `latin` cannot represent zero");
  EXPECT_EQ(in(S::Hebrew, 0), "error: the numeral system `hebrew` cannot represent zero");
  EXPECT_EQ(in(S::DoubleCircledArabic, 0),
            "error: the numeral system `arabic.oo` cannot represent zero");
  EXPECT_EQ(
      in(S::CircledArabic, 51),
      "error: the number 51 is too large to be represented with the `arabic.o` numeral system");
  EXPECT_EQ(
      in(S::DoubleCircledArabic, 11),
      "error: the number 11 is too large to be represented with the `arabic.oo` numeral system");
}

// These numerals grow in proportion to the number once their largest sign has to repeat, so 2^62
// would need an enormous string. The bound must turn that into an error.
TEST(CountingSystems, BoundTheLengthOfGrowingNumerals) {
  using S = CountingSystem;
  const uint64_t huge = uint64_t(1) << 62;
  for (S s : {S::LowerRoman, S::UpperGreek, S::Hebrew, S::Symbol}) {
    auto r = apply_system(s, huge);
    ASSERT_FALSE(r) << system_name(s);
    EXPECT_EQ(r.error(),
              "the number 4611686018427387904 is too large to be represented with the `" +
                  std::string(system_name(s)) + "` numeral system");
  }
  // Right below the limit a numeral is still written.
  const uint64_t longest = 6 * (kMaxNumeralBytes - 1) + 1;
  auto ok = apply_system(S::Symbol, longest);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), kMaxNumeralBytes);
  EXPECT_FALSE(apply_system(S::Symbol, longest + 6));
  // Bijective and Chinese numerals stay short for every number.
  EXPECT_LE(in(S::UpperLatin, UINT64_MAX).size(), 14u);
  EXPECT_TRUE(apply_system(S::LowerSimplifiedChinese, UINT64_MAX));
}

TEST(NumberingPattern, FallsBackToDigitsWithAWarning) {
  lanyx_testing::TestWorld world;
  Engine engine = world.engine();
  auto r = pat("a").apply(&engine, Span::detached(), std::vector<uint64_t>{0});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "0");
  // The level form takes the engine by reference, so it falls back to digits here too and adds the
  // second warning.
  EXPECT_EQ(pat("①").apply_kth(engine, Span::detached(), 0, 51), "51");
  // The warnings are expected in the order of the two calls above. The size is asserted first
  // because the checks below index into the list.
  auto warnings = engine.warnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].message, "the numeral system `latin` cannot represent zero");
  EXPECT_EQ(warnings[0].hint_texts(),
            std::vector<std::string>{"this will become a hard error in the future"});
  EXPECT_EQ(warnings[1].message,
            "the number 51 is too large to be represented with the `arabic.o` numeral system");

  // Without an engine the failure is the result.
  auto bare = pat("a").apply(nullptr, Span::detached(), std::vector<uint64_t>{0});
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error(), "the numeral system `latin` cannot represent zero");
}

TEST(Numbering, CastsAndConvertsBack) {
  using foundations::Cast;
  using foundations::Value;
  auto n = Cast<Numbering>::from_value(Value::str(lanyx_utils::Str("1.a)")));
  ASSERT_TRUE(n);
  EXPECT_EQ(n->into_value(), Value::str(lanyx_utils::Str("1.a)")));
  // The trimmed form is a new value, and n itself stays untrimmed. The next check relies on that
  // and shows that the flag takes part in equality, although both share the same pattern text.
  EXPECT_EQ(n->trimmed().pattern()->trimmed, true);
  EXPECT_FALSE(*n == n->trimmed());

  // A string has the right type, so the parser's own message comes through. The integer below
  // fails earlier, on its type, and gets the message listing the accepted types.
  auto invalid = Cast<Numbering>::from_value(Value::str(lanyx_utils::Str("-")));
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().message(), "invalid numbering pattern");
  auto wrong = Cast<Numbering>::from_value(Value::integer(1));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message(), "expected string or function, found integer");
}

}  // namespace
}  // namespace lanyx_library::model
