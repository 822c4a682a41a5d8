// Shaped text: the justification room of glyphs and CJK punctuation
// classes, safe breaks, slices that share glyphs, and the hyphen glyph.
#include <gtest/gtest.h>
#include <unicode/uscript.h>

#include "par_fixture.hpp"

namespace lanyx_layout::inline_ {
namespace {

using testing::prepared;

// A glyph of a real font, given the character, advance and script to test.
ShapedGlyph glyph(char32_t c, double advance, int32_t script = USCRIPT_COMMON) {
  static const testing::Prepared para = prepared("a");
  ShapedGlyph g = para.p().items.front().second.text()->kept()[0];
  g.c = c;
  g.x_advance = Em::of(advance);
  g.script = script;
  return g;
}

TEST(ShapedGlyph, AdjustabilityFollowsTheCharacterAndThePunctuationStyle) {
  using S = CjkPunctuationStyle;
  struct Case {
    char32_t c;
    double advance;
    S style;
    double stretch_right, shrink_left, shrink_right;
  };
  const Case cases[] = {
      // A space of 0.25em under the default limits: stretch to 150%, shrink
      // to two thirds.
      {U' ', 0.25, S::Gb, 0.125, 0, 0.25 / 3},
      // U+FF01 shrinks on the right in mainland Chinese only.
      {U'\uFF01', 1, S::Gb, 0, 0, 0.5},
      {U'\uFF01', 1, S::Jis, 0, 0, 0},
      {U'\uFF01', 1, S::Cns, 0, 0, 0},
      // U+3002: a quarter on each side in Taiwan, half on the right in Japan.
      {U'\u3002', 1, S::Cns, 0, 0.25, 0.25},
      {U'\u3002', 1, S::Jis, 0, 0, 0.5},
      // Opening brackets shrink on the left.
      {U'\u300C', 1, S::Gb, 0, 0.5, 0},
      // Letters get nothing without tracking limits.
      {U'a', 0.5, S::Gb, 0, 0, 0},
  };
  for (const Case& k : cases) {
    Adjustability a = glyph(k.c, k.advance).base_adjustability(k.style, {}, true, Abs::pt(10));
    EXPECT_NEAR(a.stretchability.second.get(), k.stretch_right, 1e-9) << uint32_t(k.c);
    EXPECT_NEAR(a.shrinkability.first.get(), k.shrink_left, 1e-9) << uint32_t(k.c);
    EXPECT_NEAR(a.shrinkability.second.get(), k.shrink_right, 1e-9) << uint32_t(k.c);
  }
  // With tracking limits letters adjust, but only at the end of a cluster.
  JustificationLimits limits;
  limits.tracking = lanyx_library::model::Limits<Length>{Length::pt(-1), Length::pt(2)};
  Adjustability last = glyph(U'a', 0.5).base_adjustability(S::Gb, limits, true, Abs::pt(10));
  EXPECT_NEAR(last.stretchability.second.get(), 0.2, 1e-9);
  EXPECT_NEAR(last.shrinkability.second.get(), 0.1, 1e-9);
  Adjustability inner = glyph(U'a', 0.5).base_adjustability(S::Gb, limits, false, Abs::pt(10));
  EXPECT_EQ(inner.stretchability.second, Em::zero());
}

TEST(ShapedGlyph, FullWidthQuotesAreCjkPunctuationOnlyAtOneEm) {
  EXPECT_TRUE(is_cjk_left_aligned_punctuation(U'\u201D', Em::one(), {}, CjkPunctuationStyle::Gb));
  EXPECT_FALSE(
      is_cjk_left_aligned_punctuation(U'\u201D', Em::of(0.4), {}, CjkPunctuationStyle::Gb));
  EXPECT_TRUE(is_cjk_right_aligned_punctuation(U'\u201C', Em::one(), {}));
  EXPECT_TRUE(justifiable_at_creation(U'中', USCRIPT_HAN, Em::one()));
  EXPECT_FALSE(justifiable_at_creation(U'\u30FC', USCRIPT_KATAKANA, Em::one()));
}

TEST(ShapedText, SlicesAtSafeBreaksShareTheirGlyphs) {
  auto para = prepared("hello world");
  const ShapedText* text = para.p().items.front().second.text();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->find_safe_to_break(0), std::optional<size_t>(0));
  EXPECT_EQ(text->find_safe_to_break(11), std::optional<size_t>(text->kept().size()));
  ShapedText slice = text->reshape(para.engine(), {6, 11}, {});
  EXPECT_EQ(slice.text, "world");
  EXPECT_EQ(slice.glyphs.get(), text->glyphs.get());  // shared, not copied
  EXPECT_EQ(slice.kept().size(), 5u);
  // Changing the slice never changes the paragraph's own glyphs.
  slice.kept_mut()[0].x_advance = Em::of(9);
  EXPECT_NE(slice.glyphs.get(), text->glyphs.get());
  EXPECT_NE(text->kept()[6].x_advance, Em::of(9));
}

TEST(ShapedText, RightToLeftTextsBreakAtTheirEndsInVisualOrder) {
  auto para = prepared("#set text(lang: \"he\")\nשלום");
  const ShapedText* text = para.p().items.front().second.text();
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->dir, Dir::RTL);
  EXPECT_EQ(text->find_safe_to_break(0), std::optional<size_t>(text->kept().size()));
  EXPECT_EQ(text->find_safe_to_break(text->text.size()), std::optional<size_t>(0));
}

TEST(ShapedText, HyphenIsOneGlyphOfTheTextsFont) {
  auto para = prepared("word");
  const ShapedText* text = para.p().items.front().second.text();
  auto hyphen = ShapedText::hyphen(para.engine(), true, *text, 4, true);
  ASSERT_TRUE(hyphen);
  EXPECT_EQ(hyphen->text, "\u00AD");
  ASSERT_EQ(hyphen->kept().size(), 1u);
  EXPECT_EQ(hyphen->kept()[0].c, U'\u00AD');
  EXPECT_EQ(hyphen->kept()[0].range, (Range{4, 6}));
  EXPECT_FALSE(hyphen->kept()[0].is_justifiable);
  EXPECT_EQ(hyphen->kept()[0].font, text->kept()[0].font);
}

}  // namespace
}  // namespace lanyx_layout::inline_
