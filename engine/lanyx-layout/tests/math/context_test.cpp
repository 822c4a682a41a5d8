// The math context and the item dispatcher: one fragment or many, joined
// rows and their text-like flag, nested font changes, spacing, spaces and
// tags, the math font and its warnings, and the glyph, number and MathML
// layouters. Lengths follow the fixture font's round data at 10pt.
#include "lanyx_layout/math/context.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/font/book.hpp"
#include "lanyx_library/world.hpp"
#include "math_fixture.hpp"

namespace lanyx_layout::math {
namespace {

namespace lx = lanyx_library;
namespace ir = lx::math::ir;
using lanyx_syntax::Span;
using lx::layout::Abs;
using lx::layout::Em;
using lx::layout::Ratio;
using testing::kRoundMath;

using testing::pt;
using testing::glyph_item;

MathItem group(const StyleChain& styles, std::vector<MathItem> items) {
  return ir::make_group(std::move(items), styles);
}

std::vector<MathItem> items_of(MathItem a, MathItem b) {
  std::vector<MathItem> v;
  v.push_back(std::move(a));
  v.push_back(std::move(b));
  return v;
}

lx::text::FontInstance round_font(lx::Engine& e) { return *get_font(e, testing::font(kRoundMath), Span::detached()); }

TEST(MathContext, OneFragmentOrOneJoinedFrame) {
  lx::Engine e = testing::engine();
  const StyleChain& s = testing::font(kRoundMath);
  MathContext ctx(e, round_font(e), {Abs::pt(100), Abs::pt(100)});
  StyleChain styles = s;

  // A single glyph stays a glyph, with its kerning data.
  auto one = ctx.layout_into_fragment(glyph_item(s, "x"), styles);
  ASSERT_TRUE(one.ok());
  ASSERT_TRUE(one->glyph());
  EXPECT_EQ(pt(one->kern_at_height(fragment::Corner::TopRight, Abs::pt(1))), 0.1);

  // Two ordinary glyphs join into one text-like frame on a common baseline.
  auto two = ctx.layout_into_fragment(group(s, items_of(glyph_item(s, "x"), glyph_item(s, "x"))), styles);
  ASSERT_TRUE(two.ok());
  ASSERT_TRUE(two->frame());
  EXPECT_TRUE(two->frame()->text_like);
  EXPECT_EQ(pt(two->width()), 11);
  EXPECT_EQ(pt(two->ascent()), 5);

  // A stretched delimiter among them is no text.
  auto tall = ir::StretchInfo::make(Ratio::of(3), Abs::zero(), Em::zero(), true);
  auto mixed = ctx.layout_into_fragment(group(s, items_of(glyph_item(s, "x"), glyph_item(s, "(", tall))), styles);
  ASSERT_TRUE(mixed.ok());
  EXPECT_FALSE(mixed->frame()->text_like);

  // Nothing at all: an empty line frame, text like.
  auto empty = ctx.layout_into_fragment(group(s, {}), styles);
  ASSERT_TRUE(empty.ok());
  ASSERT_TRUE(empty->frame());
  EXPECT_TRUE(empty->frame()->text_like);
  EXPECT_EQ(empty->width(), Abs::zero());
  EXPECT_TRUE(ctx.fragments.empty());
}

TEST(MathContext, ChildWithOtherFontsGetsItsOwnMathFont) {
  lx::Engine e = testing::engine();
  const StyleChain& s = testing::font(kRoundMath);
  MathContext ctx(e, round_font(e), {Abs::pt(100), Abs::pt(100)});
  StyleChain styles = s;
  auto laid = ctx.layout_into_fragments(
      group(s, items_of(glyph_item(s, "x"), glyph_item(testing::font("latin modern math"), "x"))), styles);
  ASSERT_TRUE(laid.ok());
  ASSERT_EQ(laid->size(), 2u);
  EXPECT_EQ((*laid)[1].glyph()->item.font.font().info().family, "Latin Modern Math");
  EXPECT_EQ(ctx.fonts.size(), 1u);
  // A child whose fonts cannot be found fails the whole layout.
  auto failed = ctx.layout_into_fragments(
      group(s, items_of(glyph_item(s, "x"), glyph_item(testing::font("no such font"), "x"))), styles);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().front().message, "no font could be found");
  EXPECT_EQ(ctx.fonts.size(), 1u);
  EXPECT_TRUE(ctx.fragments.empty());
}

TEST(MathDispatch, SpacingSpacesTagsAndSideSpace) {
  lx::Engine e = testing::engine();
  const StyleChain& s = testing::font(kRoundMath);
  MathContext ctx(e, round_font(e), {Abs::pt(100), Abs::pt(100)});
  ASSERT_TRUE(layout_realized(ir::SpacingItem{lx::layout::Length{Abs::pt(1), Em::of(0.5)}, Abs::pt(10)}, ctx, s).ok());
  ASSERT_TRUE(layout_realized(ir::SpaceItem{}, ctx, s).ok());  // the font's 250-unit space
  ASSERT_TRUE(layout_realized(ir::TagItem{}, ctx, s).ok());
  MathItem spaced = glyph_item(s, "x");
  spaced.component()->props.lspace = Em::of(0.2);
  spaced.component()->props.rspace = Em::of(0.3);
  ASSERT_TRUE(layout_realized(spaced, ctx, s).ok());
  MathItem suppressed = glyph_item(s, "x");
  suppressed.component()->props.lspace = Em::of(0.2);
  suppressed.component()->props.lspace_suppressed = true;
  ASSERT_TRUE(layout_realized(suppressed, ctx, s).ok());
  std::vector<double> widths;
  for (const MathFragment& f : ctx.fragments) widths.push_back(pt(f.width()));
  EXPECT_EQ(widths, (std::vector<double>{6, 2.5, 0, 2, 5.5, 3, 5.5}));
  EXPECT_TRUE(ctx.fragments[2].is_tag());
}

TEST(MathDispatch, GlyphsNumbersAndMathml) {
  lx::Engine e = testing::engine();
  const StyleChain& s = testing::font(kRoundMath);
  MathContext ctx(e, round_font(e), {Abs::pt(100), Abs::pt(100)});
  // A large operator is centred on the axis: 10pt high, baseline at 5 + 2.5.
  ASSERT_TRUE(layout_realized(glyph_item(s, "\u2211", std::nullopt, 7), ctx, s).ok());
  const GlyphFragment* sum = ctx.fragments.back().glyph();
  ASSERT_TRUE(sum);
  EXPECT_EQ(pt(sum->ascent()), 7.5);
  EXPECT_EQ(pt(sum->offset), 0.5);
  EXPECT_EQ(sum->class_, 7);

  // Digits side by side in one text-like frame (each a missing glyph here:
  // 5pt wide boxes of the fixture font).
  ASSERT_TRUE(
      layout_realized(ir::make_component(ir::NumberKind{lanyx_utils::Str("12")}, s, 0, Span::detached()), ctx, s).ok());
  const FrameFragment* number = ctx.fragments.back().frame();
  ASSERT_TRUE(number);
  EXPECT_TRUE(number->text_like);
  EXPECT_EQ(pt(number->frame.width()), 10);
  EXPECT_EQ(number->frame.items().size(), 2u);

  // A MathML-only element takes no room and warns (the fixture's engines
  // share one sink).
  size_t before = ctx.fragments.size(), warned = e.warnings().size();
  ir::MathmlItem mathml;
  ASSERT_TRUE(layout_realized(ir::make_boxed(std::move(mathml), s, 0, Span::detached()), ctx, s).ok());
  EXPECT_EQ(ctx.fragments.size(), before);
  ASSERT_EQ(e.warnings().size(), warned + 1);
  EXPECT_EQ(e.warnings().back().message, "MathML element was ignored during paged export");
}

// Dotless letters are set as the styled letter with the font's "dtls"
// feature, which gives its dotless form; a font without the feature gets
// the letter as written.
TEST(MathDispatch, DotlessLettersThroughTheFontsFeature) {
  lx::Engine e = testing::engine();
  const StyleChain& lm = testing::font("latin modern math");
  auto glyph_of = [&](const StyleChain& s, const std::string& text) {
    MathContext ctx(e, *get_font(e, s, Span::detached()), {Abs::pt(100), Abs::pt(100)});
    EXPECT_TRUE(layout_realized(glyph_item(s, text), ctx, s).ok());
    const GlyphFragment* g = ctx.fragments.empty() ? nullptr : ctx.fragments.back().glyph();
    return g ? std::optional<lx::text::TextItem>(g->item) : std::nullopt;
  };
  auto shaped = [&](const std::string& text, bool dtls) {
    lx::foundations::Styles features;
    if (dtls) {
      lx::text::FontFeatures f;
      f.pairs.push_back({lx::text::Tag::of("dtls"), 1});
      lx::text::TextElem::set_property(features, lx::text::TextElem::Field::features, f);
    }
    StyleChain chain = lm.chain(features);
    return GlyphFragment::make(e, text, {}, chain, Span::detached(), lx::math::MathSize::Text, 0)->item.glyphs[0].id;
  };
  uint16_t dotless_i = shaped("\U0001D456", true);
  uint16_t dotted_i = shaped("\U0001D456", false);
  ASSERT_NE(dotless_i, dotted_i);
  for (const char* text : {"\u0131", "\U0001D6A4"}) {
    auto item = glyph_of(lm, text);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text.view(), "\U0001D456");
    EXPECT_EQ(item->glyphs[0].id, dotless_i);
  }
  auto j = glyph_of(lm, "\u0237");
  ASSERT_TRUE(j);
  EXPECT_EQ(j->glyphs[0].id, shaped("\U0001D457", true));

  // The equation's alphabet applies: upright bold gives the bold letter.
  lx::foundations::Styles bold;
  lx::math::EquationElem::set_bold(bold, true);
  lx::math::EquationElem::set_italic(bold, false);
  auto b = glyph_of(lm.chain(bold), "\u0131");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->text.view(), "\U0001D422");

  auto plain = glyph_of(testing::font(kRoundMath), "\u0131");
  if (plain) {
    EXPECT_EQ(plain->text.view(), "\u0131");
  }
}

TEST(MathFont, SelectionAndTheNonMathWarning) {
  lx::Engine e = testing::engine();
  auto font = get_font(e, testing::font("stix math"), Span::detached());
  ASSERT_TRUE(font.ok());
  EXPECT_EQ(font->font().info().family, "STIX Math");
  // Families restricted to some characters are never the math font.
  auto restricted = get_font(e, testing::styles({{kRoundMath, "x"}}), Span::detached());
  ASSERT_FALSE(restricted.ok());
  EXPECT_EQ(restricted.error().front().message, "no font could be found");

  size_t warned = e.warnings().size();
  warn_non_math_font(font->font().info().flags, e, Span::detached());
  EXPECT_EQ(e.warnings().size(), warned);
  auto plain = get_font(e, testing::font("noto sans math"), Span::detached());
  ASSERT_TRUE(plain.ok());
  warn_non_math_font(plain->font().info().flags, e, Span::detached());
  warn_non_math_font(plain->font().info().flags, e, Span::detached());
  ASSERT_EQ(e.warnings().size(), warned + 1);
  EXPECT_EQ(e.warnings().back().message, "current font is not designed for math");
  EXPECT_EQ(e.warnings().back().hints, std::vector<std::string>{"rendering may be poor"});
}

}  // namespace
}  // namespace lanyx_layout::math
