// Construct layouters against the fixture font's round constants (at 10pt:
// axis 2.5, rule 0.5, fraction shifts 4 / 3.5 and 7 / 7 in display, gaps
// 0.5 and 1.5, stack shifts 4.5 / 3.5 with gap 1.5, skewed gaps 1 and 3.5,
// bar gap 1.5, thickness 0.5 and extra 0.5). The parts are 'x' (5.5 wide
// with its italics correction, 5 high on the baseline) and '(' (10 high, 3
// below the baseline).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "lanyx_layout/math/context.hpp"
#include "lanyx_library/math/attach.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/style.hpp"
#include "lanyx_library/text/settings.hpp"
#include "math_fixture.hpp"

namespace lanyx_layout::math {
namespace {

namespace lx = lanyx_library;
namespace ir = lx::math::ir;
using lanyx_syntax::Span;
using lx::layout::Abs;
using lx::layout::Angle;
using lx::layout::Em;
using lx::layout::Frame;
using lx::layout::Ratio;
using lx::math::MathSize;
using testing::kRoundMath;

using testing::pt;
using testing::glyph_item;

FrameFragment lay_with(MathItem& item, const StyleChain& s, MathSize size = MathSize::Text) {
  lx::Engine e = testing::engine();
  MathContext ctx(e, *get_font(e, s, Span::detached()), {Abs::pt(100), Abs::pt(100)});
  item.component()->props.size = size;
  LayoutResult r = layout_realized(item, ctx, s);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(ctx.fragments.size(), 1u);
  return std::move(*ctx.fragments.back().frame());
}
FrameFragment lay(MathItem& item, MathSize size = MathSize::Text) {
  return lay_with(item, testing::font(kRoundMath), size);
}

// The last shape of a frame (the rule) and its position.
std::pair<lx::layout::Point, const lx::visualize::Shape*> rule_of(const Frame& f) {
  std::pair<lx::layout::Point, const lx::visualize::Shape*> last{{}, nullptr};
  for (const auto& [pos, item] : f.items())
    if (const auto* s = std::get_if<lx::layout::ShapeItem>(&item.v)) last = {pos, s->shape.get()};
  return last;
}

TEST(MathFraction, StackedWithAndWithoutRule) {
  const StyleChain& s = testing::font(kRoundMath);
  struct Case {
    const char* what;
    const char* part;
    bool line;
    MathSize size;
    double height, baseline, rule_y;
  };
  const Case cases[] = {
      // Gaps 1.25 above the rule (the shift beats the minimum) and 0.75 below.
      {"text", "x", true, MathSize::Text, 12.5, 9, 6.5},
      // Display shifts and gaps: 4.25 on both sides.
      {"display", "x", true, MathSize::Display, 19, 12, 9.5},
      // A stack keeps its shifts: gap 3, numerator baseline 4.5 up.
      {"stack", "x", false, MathSize::Text, 13, 9.5, 0},
      // Parts too deep for the minimum gap: 3.5 missing, split in halves.
      {"tall stack", "(", false, MathSize::Text, 21.5, 13.25, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ir::FractionItem f{glyph_item(s, c.part), glyph_item(s, c.part), Em::of(0.1), c.line};
    MathItem item = ir::make_boxed(std::move(f), s, 0, Span::detached());
    FrameFragment laid = lay(item, c.size);
    EXPECT_EQ(pt(laid.frame.height()), c.height);
    EXPECT_EQ(pt(laid.frame.baseline()), c.baseline);
    auto [at, rule] = rule_of(laid.frame);
    ASSERT_EQ(rule != nullptr, c.line);
    if (!rule) continue;
    EXPECT_EQ(pt(laid.frame.width()), 7.5);  // the wider part and 1pt on each side
    EXPECT_EQ(pt(at.x), 1);
    EXPECT_EQ(pt(at.y), c.rule_y);
    EXPECT_EQ(pt(std::get<lx::layout::Point>(rule->geometry.shape).x), 5.5);
    EXPECT_EQ(pt(rule->stroke->thickness), 0.5);
  }
}

TEST(MathFraction, SkewedAroundTheSlash) {
  const StyleChain& s = testing::font(kRoundMath);
  auto tall = ir::StretchInfo::make(Ratio::one(), Abs::zero(), Em::zero(), true);
  {
    // The slash (a 5 x 7 missing glyph that cannot grow) fits the 11pt of
    // the parts: nothing moves down.
    ir::SkewedFractionItem f{glyph_item(s, "x"), glyph_item(s, "x"), glyph_item(s, "/", tall)};
    const ir::GlyphItem* slash = f.slash.get<ir::GlyphItem>();
    MathItem item = ir::make_boxed(std::move(f), s, 0, Span::detached());
    FrameFragment laid = lay(item);
    EXPECT_EQ(pt(laid.frame.width()), 14.5);
    EXPECT_EQ(pt(laid.frame.height()), 11);
    EXPECT_EQ(pt(laid.frame.baseline()), 8);
    ASSERT_TRUE(slash->stretch_y->reference_length);
    EXPECT_EQ(pt(*slash->stretch_y->reference_length), 11);
  }
  {
    // A parenthesis asked for the parts' height takes its 15pt variant: the
    // parts move down by 2.
    ir::SkewedFractionItem f{glyph_item(s, "x"), glyph_item(s, "x"), glyph_item(s, "(", tall)};
    MathItem item = ir::make_boxed(std::move(f), s, 0, Span::detached());
    FrameFragment laid = lay(item);
    EXPECT_EQ(pt(laid.frame.height()), 15);
    EXPECT_EQ(pt(laid.frame.baseline()), 10);
    EXPECT_EQ(pt(laid.frame.width()), 14.5);
  }
}

TEST(MathLine, BarsAboveAndBelow) {
  const StyleChain& s = testing::font(kRoundMath);
  MathItem over_item = ir::make_boxed(ir::LineItem{glyph_item(s, "x"), ir::LinePosition::Over}, s, 0, Span::detached());
  FrameFragment over = lay(over_item);
  // 1.5 gap, 0.5 bar and 0.5 extra above the body; the full advance.
  EXPECT_EQ(pt(over.frame.width()), 5.5);
  EXPECT_EQ(pt(over.frame.height()), 7.5);
  EXPECT_EQ(pt(over.frame.baseline()), 7.5);
  EXPECT_EQ(pt(rule_of(over.frame).first.y), 0.75);
  EXPECT_EQ(pt(over.italics_correction), 0.5);
  EXPECT_TRUE(over.text_like);

  // Below: shorter by the italics correction, baseline kept.
  MathItem under_item =
      ir::make_boxed(ir::LineItem{glyph_item(s, "x"), ir::LinePosition::Under}, s, 0, Span::detached());
  FrameFragment under = lay(under_item);
  EXPECT_EQ(pt(under.frame.width()), 5);
  EXPECT_EQ(pt(under.frame.height()), 7.5);
  EXPECT_EQ(pt(under.frame.baseline()), 5);
  EXPECT_EQ(pt(rule_of(under.frame).first.y), 6.75);
  EXPECT_EQ(pt(std::get<lx::layout::Point>(rule_of(under.frame).second->geometry.shape).x), 5);
}

// Script constants at 10pt: superscripts up 3.5 (cramped 3), bottom at
// least 1; subscripts down 2, top at most 4; 1.5 between them, the
// superscript rising alone to 4; 0.5 after scripts; limits: rise 3, gap 1.
TEST(MathScripts, ShiftsKernsAndLimits) {
  const StyleChain& s = testing::font(kRoundMath);
  lx::foundations::Styles cramped_styles;
  lx::math::EquationElem::set_cramped(cramped_styles, true);
  StyleChain cramped = s.chain(cramped_styles);
  struct Case {
    const char* what;
    bool cramped, tr, br, t;
    double width, ascent, descent;
    // Where the glyphs' text lands (each 5pt below its box's top): the
    // base's, then the attachments' in paint order.
    std::vector<std::pair<double, double>> at;
  };
  const Case cases[] = {
      // Sub and super 0.5 apart: the superscript rises 0.5 alone, then both
      // move 0.25. The superscript kerns 0.3 at the top right (x's kern at
      // 4.25 above the baseline); the subscript moves back by the 0.5
      // italics correction.
      {"both", false, true, true, false, 11.8, 9.25, 2.25, {{0, 9.25}, {5.8, 5}, {5, 11.5}}},
      // Raised 3 only: the kern at 2 and 3 above the baseline is 0.2.
      {"cramped", true, true, false, false, 11.7, 8, 0, {{0, 8}, {5.7, 5}}},
      // An upper limit sits right of centre by half the italics correction.
      {"limit", false, false, false, true, 5.75, 13, 0, {{0, 13}, {0.25, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StyleChain& base_styles = c.cramped ? cramped : s;
    ir::ScriptsItem item{glyph_item(base_styles, "x"), {}, {}, {}, {}, {}, {}};
    if (c.tr) item.tr = glyph_item(s, "x");
    if (c.br) item.br = glyph_item(s, "x");
    if (c.t) item.t = glyph_item(s, "x");
    MathItem scripts = ir::make_boxed(std::move(item), s, 0, Span::detached());
    FrameFragment laid = lay(scripts);
    EXPECT_EQ(pt(laid.frame.width()), c.width);
    EXPECT_EQ(pt(laid.frame.baseline()), c.ascent);
    EXPECT_EQ(pt(laid.frame.height() - laid.frame.baseline()), c.descent);
    std::vector<std::pair<double, double>> at;
    for (const auto& [pos, frame_item] : laid.frame.items()) at.emplace_back(pt(pos.x), pt(pos.y));
    EXPECT_EQ(at, c.at);
    EXPECT_FALSE(laid.text_like);
  }
}

TEST(MathScripts, PrimesOverlapByHalf) {
  const StyleChain& s = testing::font("stix math");
  auto prime =
      GlyphFragment::synthetic(*std::make_unique<lx::Engine>(testing::engine()), s, U'\u2032', Span::detached());
  ASSERT_TRUE(prime);
  double w = pt(prime->width());
  for (uint64_t count : {0, 5}) {
    SCOPED_TRACE(count);
    MathItem item = ir::make_boxed(ir::PrimesItem{count}, s, 0, Span::detached());
    FrameFragment laid = lay_with(item, s);
    EXPECT_NEAR(pt(laid.frame.width()), double(count + 1) * w / 2, 0.011);
    EXPECT_TRUE(laid.text_like);
    std::vector<double> xs;
    for (const auto& entry : laid.frame.items()) xs.push_back(pt(entry.first.x));
    ASSERT_EQ(xs.size(), count);
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], double(i) * w / 2, 0.011);
  }
  // More than a group may hold fails as the element would.
  lx::Engine e = testing::engine();
  MathContext ctx(e, *get_font(e, s, Span::detached()), {Abs::pt(100), Abs::pt(100)});
  auto r = layout_realized(ir::make_boxed(ir::PrimesItem{lx::math::kMaxPrimes + 1}, s, 0, Span::detached()), ctx, s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().front().message, "a group holds at most 4096 primes");
}

// A 2 x 2 matrix of x (5.5 wide, 5 high) with 2pt between columns and 1pt
// between rows; every row reaches as deep as the strut, a parenthesis in
// the cells' smaller size (0.3 em below the baseline).
TEST(MathTable, CellsStrutAndAugmentation) {
  const StyleChain& s = testing::font(kRoundMath);
  lx::foundations::Styles cells = lx::math::style_for_numerator(s);
  double strut_descent = 0.3 * lx::text::resolved_size(s.chain(cells)).to_pt();
  double row = 5 + strut_descent;
  struct Case {
    const char* what;
    std::vector<int64_t> hline, vline;
    double width, height;
    std::vector<std::pair<double, double>> lines;  // start of each line, in drawing order
  };
  const Case cases[] = {
      {"plain", {}, {}, 13, 2 * row + 1, {}},
      // Between the rows and the columns, half a gap from each.
      {"inner lines", {1}, {-1}, 13, 2 * row + 1, {{6.5, 0}, {0, row + 0.5}}},
      // Lines at the edges add a gap on their side: the first column and
      // the line after the last row half a gap off the edge...
      {"outer lines", {2}, {0}, 15, 2 * row + 2, {{1, 0}, {0, 2 * row + 1.5}}},
      // ... and a line before the first row a whole gap down, on its top.
      {"top line", {0}, {}, 13, 2 * row + 2, {{0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ir::TableItem t;
    for (int r = 0; r < 2; ++r) {
      std::vector<ir::multiline::AlignedRow> cells_of_row;
      for (int k = 0; k < 2; ++k) {
        ir::multiline::AlignedRow cell;
        cell.segments.push_back(glyph_item(s, "x"));
        cells_of_row.push_back(std::move(cell));
      }
      t.cells.push_back(std::move(cells_of_row));
    }
    t.gap = {lx::layout::Rel<Abs>{Ratio::zero(), Abs::pt(2)}, lx::layout::Rel<Abs>{Ratio::zero(), Abs::pt(1)}};
    if (!c.hline.empty() || !c.vline.empty())
      t.augment = lx::math::Augment<Abs>{lx::math::AugmentOffsets(c.hline), lx::math::AugmentOffsets(c.vline), {}};
    MathItem item = ir::make_boxed(std::move(t), s, 0, Span::detached());
    FrameFragment laid = lay(item);
    EXPECT_EQ(pt(laid.frame.width()), c.width);
    EXPECT_NEAR(laid.frame.height().to_pt(), c.height, 0.01);
    EXPECT_NEAR(laid.frame.baseline().to_pt(), c.height / 2 + 2.5, 0.01);
    std::vector<std::pair<double, double>> lines;
    for (const auto& [pos, frame_item] : laid.frame.items()) {
      const auto* shape = std::get_if<lx::layout::ShapeItem>(&frame_item.v);
      if (!shape) continue;
      lines.emplace_back(pt(pos.x), pt(pos.y));
      EXPECT_EQ(pt(shape->shape->stroke->thickness), 0.5);
      EXPECT_EQ(shape->shape->stroke->cap, lx::visualize::LineCap::Square);
    }
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_NEAR(lines[i].first, c.lines[i].first, 0.011);
      EXPECT_NEAR(lines[i].second, c.lines[i].second, 0.011);
    }
  }
}

// The circumflex of the fixture is 4 wide and sits 6 to 7 above its
// baseline; accents attach at 4.5 (base height) and flatten above 6.5.
TEST(MathAccent, OverTheBaseKeepingItsMetrics) {
  const StyleChain& s = testing::font(kRoundMath);
  ir::AccentItem a{glyph_item(s, "x"), glyph_item(s, "\u0302"), false, false, false};
  MathItem item = ir::make_boxed(std::move(a), s, 0, Span::detached());
  FrameFragment laid = lay(item);
  // The base reaches above the accent base height by 0.5: the accent's
  // baseline lies 0.5 above the base's. A combining mark shapes with no
  // advance, so its attachment is its origin, put at x's attachment 3.
  EXPECT_EQ(pt(laid.frame.width()), 5.5);
  EXPECT_EQ(pt(laid.frame.height()), 7.5);
  EXPECT_EQ(pt(laid.frame.baseline()), 7.5);
  std::vector<std::pair<double, double>> text;
  for (const auto& [pos, frame_item] : laid.frame.items()) text.emplace_back(pt(pos.x), pt(pos.y));
  EXPECT_EQ(text, (std::vector<std::pair<double, double>>{{0, 7.5}, {3, 7}}));
  EXPECT_EQ(pt(laid.base_ascent), 5);
  EXPECT_EQ(pt(laid.italics_correction), 0.5);
  EXPECT_EQ(pt(laid.accent_attach.first), 3);
  EXPECT_TRUE(laid.text_like);
  EXPECT_FALSE(item.get<ir::AccentItem>()->accent.get<ir::GlyphItem>()->flattened_accent);

  // Over a taller base the flattened form is asked for.
  ir::AccentItem tall{glyph_item(s, "("), glyph_item(s, "\u0302"), false, false, false};
  MathItem tall_item = ir::make_boxed(std::move(tall), s, 0, Span::detached());
  lay(tall_item);
  EXPECT_TRUE(tall_item.get<ir::AccentItem>()->accent.get<ir::GlyphItem>()->flattened_accent);
}

TEST(MathCancel, DiagonalLinesAndFiniteAngles) {
  const StyleChain& s = testing::font(kRoundMath);
  lx::visualize::FixedStroke stroke;
  for (bool cross : {false, true}) {
    ir::CancelItem c{glyph_item(s, "x"), stroke, lx::layout::Rel<Abs>{Ratio::one(), Abs::zero()}, {}, cross, false};
    MathItem item = ir::make_boxed(std::move(c), s, 0, Span::detached());
    FrameFragment laid = lay(item);
    EXPECT_EQ(pt(laid.frame.width()), 5.5);
    EXPECT_TRUE(laid.text_like);
    size_t groups = 0;
    for (const auto& entry : laid.frame.items())
      groups += std::holds_alternative<lx::layout::GroupItem>(entry.second.v);
    EXPECT_EQ(groups, cross ? 2u : 1u);
  }
  // The line runs along the diagonal, as long as it, centred on the body.
  auto line = cancel::draw_cancel_line({Ratio::one(), Abs::zero()}, stroke, false, {}, {Abs::pt(3), Abs::pt(4)}, s,
                                       *std::make_unique<lx::Engine>(testing::engine()), Span::detached());
  ASSERT_TRUE(line.ok());
  const auto& group = std::get<lx::layout::GroupItem>(line->items().front().second.v);
  // The upright line leans by the diagonal's angle from upright, whose
  // sine is 3/5.
  const lx::layout::Transform& transform = group.transform();
  EXPECT_NEAR(transform.kx.get(), -0.6, 1e-9);
  EXPECT_NEAR(transform.ky.get(), 0.6, 1e-9);
  const auto& [at, item] = group.frame.items().front();
  EXPECT_EQ(pt(at.y), 2.5);
  const auto* end = std::get_if<lx::layout::Point>(&std::get<lx::layout::ShapeItem>(item.v).shape->geometry.shape);
  ASSERT_TRUE(end);
  EXPECT_EQ(pt(end->y), -5);
  // An angle that is no number ends in an error, not in a broken frame.
  lx::math::CancelAngle infinite{Angle::of(INFINITY)};
  auto bad = cancel::draw_cancel_line(
      {Ratio::one(), Abs::zero()}, stroke, false, lx::foundations::Smart<lx::math::CancelAngle>::custom(infinite),
      {Abs::pt(3), Abs::pt(4)}, s, *std::make_unique<lx::Engine>(testing::engine()), Span::detached());
  EXPECT_FALSE(bad.ok());
}

TEST(MathFence, DelimitersGrowToTheBody) {
  const StyleChain& s = testing::font(kRoundMath);
  auto grow = ir::StretchInfo::make(Ratio::one(), Abs::zero(), Em::zero(), true);
  // A body 7 above and 3 below the baseline: 10 high, but 11 about the axis.
  for (bool balanced : {false, true}) {
    SCOPED_TRACE(balanced);
    lx::Engine e = testing::engine();
    MathContext ctx(e, *get_font(e, s, Span::detached()), {Abs::pt(100), Abs::pt(100)});
    ir::FencedItem f{glyph_item(s, "(", grow), glyph_item(s, "(", grow), ir::FencedBody{glyph_item(s, "(")}, balanced};
    ASSERT_TRUE(layout_realized(ir::make_boxed(std::move(f), s, 0, Span::detached()), ctx, s).ok());
    ASSERT_EQ(ctx.fragments.size(), 3u);
    EXPECT_EQ(pt(ctx.fragments[0].height()), balanced ? 15 : 10);
    EXPECT_EQ(pt(ctx.fragments[2].height()), balanced ? 15 : 10);
    EXPECT_EQ(pt(ctx.fragments[1].height()), 10);
  }
  // Segments of one sizing share the largest extent of all of them.
  lx::Engine e = testing::engine();
  MathContext ctx(e, *get_font(e, s, Span::detached()), {Abs::pt(100), Abs::pt(100)});
  auto sizing = std::make_shared<ir::SharedFenceSizing>();
  sizing->items.push_back(glyph_item(s, "x"));
  sizing->items.push_back(ir::make_boxed(ir::FractionItem{glyph_item(s, "x"), glyph_item(s, "x"), Em::zero(), true}, s,
                                         0, Span::detached()));
  sizing->styles = s;
  ir::FencedItem first{glyph_item(s, "(", grow), std::nullopt, ir::FencedBody{ir::FencedBody::Shared{sizing, 0}},
                       false};
  ASSERT_TRUE(layout_realized(ir::make_boxed(std::move(first), s, 0, Span::detached()), ctx, s).ok());
  ASSERT_TRUE(sizing->extent);
  EXPECT_EQ(pt(*sizing->extent), 12.5);  // the fraction's height
  EXPECT_EQ(pt(ctx.fragments[0].height()), 15);
}

// The fixture has no radical sign: its parenthesis, which grows vertically,
// stands in as the sign (3 wide, 10 high). Radical constants at 10pt: gap
// 0.5 (1.5 in display), rule 0.5, extra 0.5, kerns 2.5 before and -5 after
// the index, which is raised by 60%.
TEST(MathRadical, SignRuleAndIndex) {
  const StyleChain& s = testing::font(kRoundMath);
  auto grow = ir::StretchInfo::make(Ratio::one(), Abs::zero(), Em::zero(), true);
  struct Case {
    const char* what;
    bool index;
    std::optional<ir::StretchInfo> radicand_stretch;
    double width, height, baseline, sign_height, rule_y;
  };
  auto tall = ir::StretchInfo::make(Ratio::of(3), Abs::zero(), Em::zero(), true);
  const Case cases[] = {
      // The 10pt sign is taller than the 6pt it needs: the 4pt more are
      // shared above and below the radicand (gap 2.5).
      {"plain", false, std::nullopt, 8.5, 10.5, 8.5, 10, 0.75},
      // The index (kerns 2.5 and -5 around its 5.5) moves the sign 3 right
      // and is raised by 60% of the 6.5 between the sign's top and bottom.
      {"index", true, std::nullopt, 11.5, 10.9, 8.9, 10, 1.15},
      // A 31pt radicand: the sign is assembled to exactly 32pt.
      {"assembled", false, tall, 8.5, 32.5, 19.5, 32, 0.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<MathItem> index;
    if (c.index) index = glyph_item(s, "x");
    ir::RadicalItem r{glyph_item(s, c.radicand_stretch ? "(" : "x", c.radicand_stretch), glyph_item(s, "(", grow),
                      std::move(index)};
    MathItem item = ir::make_boxed(std::move(r), s, 0, Span::detached());
    FrameFragment laid = lay(item);
    if (!c.radicand_stretch) {
      EXPECT_EQ(pt(laid.frame.width()), c.width);
    }
    EXPECT_EQ(pt(laid.frame.height()), c.height);
    EXPECT_EQ(pt(laid.frame.baseline()), c.baseline);
    auto [at, rule] = rule_of(laid.frame);
    ASSERT_TRUE(rule);
    EXPECT_EQ(pt(at.y), c.rule_y);
    EXPECT_EQ(pt(rule->stroke->thickness), 0.5);
    // The sign's reference length: the radicand, the rule and the gap.
    const ir::GlyphItem* sign = item.get<ir::RadicalItem>()->sign.get<ir::GlyphItem>();
    EXPECT_TRUE(sign->stretch_y->reference_length);
    if (c.radicand_stretch) {
      EXPECT_EQ(pt(*sign->stretch_y->reference_length), 32);
    }
  }
}

}  // namespace
}  // namespace lanyx_layout::math
