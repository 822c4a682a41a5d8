// Math glyphs: shaping with families, coverage and missing glyphs; MATH
// measurement; stretching to size variants and assemblies with the axis
// centring and the font warnings; the memoised caches; cut-in kerns and
// rows of fragments. Expected lengths for the fixture font follow from its
// round data (1 unit = 0.01pt at 10pt).
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "lanyx_layout/math/fragment.hpp"
#include "lanyx_layout/math/shaping.hpp"
#include "lanyx_library/math/equation.hpp"
#include "math_fixture.hpp"

namespace lanyx_layout::math {
namespace {

namespace lx = lanyx_library;
namespace tx = lx::text;
using fragment::Corner;
using fragment::FrameFragment;
using fragment::GlyphFragment;
using fragment::MathFragment;
using fragment::glyph::StretchRequests;
using lanyx_syntax::Span;
using lx::layout::Abs;
using lx::layout::Em;
using lx::layout::Frame;
using lx::layout::Ratio;
using lx::math::MathSize;
using lx::math::ir::StretchInfo;
using testing::kRoundMath;

double pt(Abs a) { return std::round(a.to_pt() * 100) / 100; }

constexpr uint8_t kNormal = 0, kLarge = 7, kOpening = 8, kRelation = 10;

std::optional<GlyphFragment> glyph(lx::Engine& e, std::string_view text, const StretchRequests& s = {},
                                   const std::string& family = kRoundMath, MathSize size = MathSize::Text,
                                   uint8_t cls = kNormal) {
  return GlyphFragment::make(e, text, s, testing::font(family), Span::detached(), size, cls);
}

StretchRequests vertical(double ratio, double short_fall_em = 0) {
  return {std::nullopt, StretchInfo::make(Ratio::of(ratio), Abs::zero(), Em::of(short_fall_em), true)};
}

std::vector<uint16_t> ids(const GlyphFragment& g) {
  std::vector<uint16_t> out;
  for (const tx::Glyph& x : g.item.glyphs) out.push_back(x.id);
  return out;
}

TEST(MathShaping, FamiliesCoverageAndMissingGlyphs) {
  lx::Engine e = testing::engine();
  auto shape = [&](const lx::foundations::StyleChain& styles, std::string_view text, bool fallback) {
    shaping::ShapingContext ctx{{},       {},          e.world, std::nullopt, {}, {}, Abs::pt(10), tx::variant(styles),
                                fallback, std::nullopt};
    std::vector<tx::FontFamily> families = tx::TextElem::font_in(styles).families;
    shaping::shape_text(ctx, text, families);
    return ctx;
  };
  // A family whose pattern the text does not match is passed over, though
  // its font has the glyph.
  auto ctx = shape(testing::styles({{kRoundMath, "[0-9]"}, {"dejavu sans", std::nullopt}}), "x", false);
  ASSERT_TRUE(ctx.font);
  EXPECT_EQ(ctx.font->font().info().family, "DejaVu Sans");
  ASSERT_EQ(ctx.glyphs.size(), 1u);
  EXPECT_EQ(ctx.glyphs[0].range_end, 1);
  // A text no family has: missing-glyph boxes of the first font tried, one
  // a character, each covering the whole text.
  auto boxes = shape(testing::font(kRoundMath), "\u00e9\u00e8", false);
  ASSERT_TRUE(boxes.font);
  EXPECT_EQ(boxes.font->font().info().family, "Round Math");
  ASSERT_EQ(boxes.glyphs.size(), 2u);
  for (const tx::Glyph& g : boxes.glyphs) {
    EXPECT_EQ(g.id, 0);
    EXPECT_DOUBLE_EQ(g.x_advance.get(), 0.5);
    EXPECT_EQ(g.range_end, 4);
  }
  // No family and no fallback: nothing at all.
  auto none = shape(testing::styles({}), "x", false);
  EXPECT_FALSE(none.font);
  EXPECT_TRUE(none.glyphs.empty());
  // A face named twice is tried once.
  auto twice = shape(testing::styles({{kRoundMath, std::nullopt}, {kRoundMath, std::nullopt}}), "\u00e9", false);
  EXPECT_EQ(twice.used.size(), 1u);
}

TEST(MathGlyph, MeasuredWithTheMathData) {
  lx::Engine e = testing::engine();
  auto x = glyph(e, "x");
  ASSERT_TRUE(x);
  // The italics correction widens the advance; the accent attaches where the
  // font says on top and at the middle of the upright width below.
  EXPECT_EQ(pt(x->width()), 5.5);
  EXPECT_EQ(pt(x->height()), 5);
  EXPECT_EQ(pt(x->ascent()), 5);
  EXPECT_EQ(pt(x->italics_correction), 0.5);
  EXPECT_EQ(pt(x->accent_attach.first), 3);
  EXPECT_EQ(pt(x->accent_attach.second), 2.25);
  EXPECT_FALSE(x->extended_shape);

  // A font without MATH data: no correction, accents at half the width,
  // and a glyph that never stretches or moves.
  auto plain = glyph(e, "(", vertical(3), "noto sans math");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->italics_correction, Abs::zero());
  EXPECT_EQ(plain->accent_attach.first, plain->accent_attach.second);
  EXPECT_EQ(pt(plain->accent_attach.first), pt(Abs::of(plain->width().get() / 2)));
  EXPECT_EQ(plain->offset, Abs::zero());
  EXPECT_EQ(ids(*plain).size(), 1u);
  EXPECT_FALSE(glyph(e, "x", {}, "no such family"));
}

TEST(MathGlyph, StretchesToVariantsAndAssemblies) {
  struct Case {
    const char* what;
    double ratio, short_fall;
    std::vector<uint16_t> ids;
    double height, baseline, offset;
    bool extended;
  };
  // The parenthesis is 10pt high (7 above the baseline); the axis is at 2.5pt.
  const Case cases[] = {
      // Already large enough: kept, but centred on the axis in place.
      {"met", 0.5, 0, {3}, 10, 7.5, -0.5, false},
      {"first variant that is large enough", 1.4, 0, {4}, 15, 10, 0, false},
      // 20pt variant against 20pt less a 1pt short fall; an extended shape.
      {"short fall", 2, 0.1, {5}, 20, 12.5, 0, true},
      // Three times its height: no variant reaches 30pt; five extenders make
      // 31pt (four only reach 29.5pt stretched).
      {"assembly", 3, 0, {6, 7, 7, 7, 7, 7, 8}, 31, 18, 13, true},
  };
  lx::Engine e = testing::engine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto g = glyph(e, "(", vertical(c.ratio, c.short_fall));
    ASSERT_TRUE(g);
    EXPECT_EQ(ids(*g), c.ids);
    EXPECT_EQ(pt(g->height()), c.height);
    EXPECT_EQ(pt(g->ascent()), c.baseline);
    EXPECT_EQ(pt(g->offset), c.offset);
    EXPECT_EQ(g->extended_shape, c.extended);
  }
  auto assembled = glyph(e, "(", vertical(3));
  EXPECT_EQ(pt(assembled->width()), 3);
  EXPECT_EQ(pt(assembled->italics_correction), 0.3);

  // A large operator in display size grows to the display minimum (13pt):
  // the 14pt variant.
  auto sum = glyph(e, "\u2211", vertical(1), kRoundMath, MathSize::Display, kLarge);
  ASSERT_TRUE(sum);
  EXPECT_EQ(ids(*sum), std::vector<uint16_t>{13});
  EXPECT_EQ(pt(sum->height()), 14);
  auto text_sum = glyph(e, "\u2211", vertical(1), kRoundMath, MathSize::Text, kLarge);
  EXPECT_EQ(ids(*text_sum), std::vector<uint16_t>{12});
}

TEST(MathGlyph, FontFaultsWarnAndLayoutGoesOn) {
  // The engines of the fixture share one sink: each case reads what it added.
  lx::Engine e = testing::engine();
  {
    // Parts overlapping by 20 where 50 is the minimum.
    size_t before = e.warnings().size();
    auto bar = glyph(e, "|", vertical(3));
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->extended_shape);
    ASSERT_EQ(e.warnings().size(), before + 1);
    const auto& w = e.warnings().back();
    EXPECT_EQ(w.message, "glyph has assembly parts with overlap less than minConnectorOverlap");
    ASSERT_EQ(w.hints.size(), 2u);
    EXPECT_EQ(w.hints[0].v, "its rendering may appear broken - this is probably a font bug");
    EXPECT_EQ(w.hints[1].v.rfind("please file an issue at ", 0), 0u);
  }
  {
    // Constructions on both axes, both asked for: the glyph stays as it is.
    size_t before = e.warnings().size();
    StretchRequests both = vertical(2);
    both.x = StretchInfo::make(Ratio::of(2), Abs::zero(), Em::zero(), true);
    auto arrow = glyph(e, "\u2195", both);
    ASSERT_TRUE(arrow);
    EXPECT_EQ(ids(*arrow), std::vector<uint16_t>{14});
    ASSERT_EQ(e.warnings().size(), before + 1);
    EXPECT_EQ(e.warnings().back().message, "glyph has both vertical and horizontal constructions");
    EXPECT_EQ(e.warnings().back().hints[0].v, "this is probably a font bug");
  }
}

TEST(MathGlyph, SyntheticGlyphsTakeTheCharacterClass) {
  lx::Engine e = testing::engine();
  struct Case {
    char32_t c;
    uint8_t cls;
  };
  for (Case c : {Case{':', kRelation}, Case{0x22EF, kNormal}, Case{0x27C5, kOpening}}) {
    auto g = GlyphFragment::synthetic(e, testing::font("stix math"), c.c, Span::detached());
    ASSERT_TRUE(g) << uint32_t(c.c);
    EXPECT_EQ(g->class_, c.cls);
    EXPECT_EQ(g->math_size, MathSize::Text);
  }
}

TEST(MathGlyph, SecondLayoutShapesNothingOnAnyThread) {
  using fragment::glyph::glyph_cache_stats;
  lx::Engine e = testing::engine();
  const auto& styles = testing::styles({{kRoundMath, std::nullopt}}, 11);
  auto first = GlyphFragment::make(e, "(", vertical(3), styles, Span::detached(), MathSize::Text, kNormal);
  auto before = glyph_cache_stats();
  std::vector<std::thread> threads;
  std::vector<std::optional<GlyphFragment>> results(4);
  for (size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&, i] {
      lx::Engine own = testing::engine();
      results[i] = GlyphFragment::make(own, "(", vertical(3), styles, Span::detached(), MathSize::Text, kNormal);
    });
  for (auto& t : threads) t.join();
  auto after = glyph_cache_stats();
  EXPECT_EQ(after.base_misses, before.base_misses);
  EXPECT_EQ(after.planned_misses, before.planned_misses);
  EXPECT_EQ(after.planned_hits, before.planned_hits + results.size());
  for (const auto& r : results) {
    ASSERT_TRUE(r);
    EXPECT_EQ(ids(*r), ids(*first));
    EXPECT_EQ(r->size, first->size);
    EXPECT_EQ(r->offset, first->offset);
  }
}

TEST(MathFragment, KernsAtCornerHeights) {
  lx::Engine e = testing::engine();
  MathFragment x(*glyph(e, "x"));
  struct Case {
    Corner corner;
    double height, kern;
  };
  // Top-right kerns of 10, 20 and 30 units up to 100, up to 300 and above.
  const Case cases[] = {{Corner::TopRight, 0.5, 0.1}, {Corner::TopRight, 1, 0.1}, {Corner::TopRight, 2, 0.2},
                        {Corner::TopRight, 3, 0.2},   {Corner::TopRight, 9, 0.3}, {Corner::TopLeft, 1, 0},
                        {Corner::BottomLeft, 1, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(pt(x.kern_at_height(c.corner, Abs::pt(c.height))), c.kern) << int(c.corner) << " " << c.height;
  MathFragment frame(FrameFragment::make(MathSize::Text, 255, testing::font(kRoundMath), Frame::soft({})));
  EXPECT_EQ(frame.kern_at_height(Corner::TopRight, Abs::pt(1)), Abs::zero());
  EXPECT_EQ(std::get<FrameFragment>(frame.v).class_, 0);
  // Asana Math's A: one top-right kern of -82 at every height; bottom-right
  // kerns of 49 up to -200 and 222 above.
  MathFragment a(*glyph(e, "A", {}, "asana math"));
  EXPECT_EQ(pt(a.kern_at_height(Corner::TopRight, Abs::pt(2))), -0.82);
  EXPECT_EQ(pt(a.kern_at_height(Corner::BottomRight, Abs::pt(-3))), 0.49);
  EXPECT_EQ(pt(a.kern_at_height(Corner::BottomRight, Abs::pt(-1))), 2.22);
  EXPECT_EQ(a.kern_at_height(Corner::TopLeft, Abs::pt(2)), Abs::zero());
}

TEST(MathRun, RowsAlignCellsAndKeepBaselines) {
  lx::Engine e = testing::engine();
  auto cell = [&](std::vector<MathFragment> f) { return f; };
  // A glyph 5pt high and a frame 2pt above and 3pt below its baseline.
  Frame tall = Frame::soft({Abs::pt(4), Abs::pt(5)});
  tall.set_baseline(Abs::pt(2));
  auto fragments = [&] {
    run::RowCells cells;
    cells.push_back(cell({MathFragment(*glyph(e, "x")), MathFragment(Abs::pt(1))}));
    std::vector<MathFragment> second;
    second.emplace_back(FrameFragment::make(MathSize::Text, 0, testing::font(kRoundMath), tall));
    second.emplace_back(lx::introspection::Tag{});
    cells.push_back(std::move(second));
    return cells;
  };
  auto [ascent, descent] = run::measure_row(fragments());
  EXPECT_EQ(pt(ascent), 5);
  EXPECT_EQ(pt(descent), 3);
  EXPECT_EQ(run::measure_row({}), std::make_pair(Abs::zero(), Abs::zero()));

  struct Case {
    lx::math::ir::Alternation alt;
    std::vector<double> points;
    double glyph_x, tag_x, width;
  };
  using A = lx::math::ir::Alternation;
  // Cells are 6.5pt and 4pt wide; the glyph starts the first, the tag ends
  // the second (the frame and the space leave no items).
  const Case cases[] = {
      {A::None, {}, 0, 4, 4},  // without points every cell starts at 0
      {A::None, {10, 20}, 0, 14, 14},
      {A::Right, {10, 20}, 3.5, 14, 14},  // first ends at 10, second starts there
      {A::Left, {10, 20}, 0, 20, 20},     // first starts at 0, second ends at 20
  };
  for (const Case& c : cases) {
    std::vector<Abs> points;
    for (double p : c.points) points.push_back(Abs::pt(p));
    Frame f = run::row_into_line_frame(fragments(), points, c.alt);
    EXPECT_EQ(pt(f.width()), c.width);
    EXPECT_EQ(pt(f.height()), 8);
    EXPECT_EQ(pt(f.baseline()), 5);
    ASSERT_EQ(f.items().size(), 2u);
    EXPECT_EQ(pt(f.items()[0].first.x), c.glyph_x);
    EXPECT_EQ(pt(f.items()[0].first.y), 5);  // the glyph's baseline on the row's
    EXPECT_EQ(pt(f.items()[1].first.x), c.tag_x);
    EXPECT_EQ(pt(f.items()[1].first.y), 5);
  }
  // A space is an empty frame of its width; a tag a zero frame holding it.
  Frame space = MathFragment(Abs::pt(3)).into_frame();
  EXPECT_EQ(pt(space.width()), 3);
  EXPECT_TRUE(space.items().empty());
  Frame tag = MathFragment(lx::introspection::Tag{}).into_frame();
  EXPECT_EQ(tag.size(), lx::layout::Size());
  EXPECT_EQ(tag.items().size(), 1u);
}

}  // namespace
}  // namespace lanyx_layout::math
