// Font instances: standard-axis coordinates, normalization, metrics with and
// without OS/2 and post, edges, math constants (read and derived) and the
// measurements of text items, checked against HarfBuzz where it has them.
#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "fonts.hpp"
#include "lanyx_library/text/font/instance.hpp"
#include "lanyx_library/text/font/math.hpp"
#include "lanyx_library/text/item.hpp"
#include "sfnt_builder.hpp"

namespace lanyx_library::text {
namespace {

using layout::Abs;
using layout::Em;
using testing::Be;
using testing::SfntBuilder;

Font built(SfntBuilder b) { return *Font::new_font(foundations::Bytes::from(b.family("Built").build()), 0); }

FontVariations vars(std::initializer_list<std::pair<const char*, float>> list) {
  FontVariations v;
  for (auto [tag, value] : list) v.pairs.push_back({Tag::of(tag), value});
  return v;
}

FontVariant style(FontStyle s, uint16_t weight = 400, uint16_t stretch = 1000) {
  return {s, FontWeight{weight}, FontStretch{stretch}};
}

TEST(FontVariations, ResolvesStandardAxes) {
  AxisInfo ital{Tag::of("ital"), 0, 1, 0}, slnt{Tag::of("slnt"), -12, 0, 0}, pos_slnt{Tag::of("slnt"), 0, 10, 0},
      flat_slnt{Tag::of("slnt"), 0, 0, 0}, wght{Tag::of("wght"), 100, 900, 400}, narrow_wght{Tag::of("wght"), 400, 700, 400},
      wdth{Tag::of("wdth"), 75, 100, 100}, opsz{Tag::of("opsz"), 8, 144, 12};
  struct Case {
    std::vector<AxisInfo> axes;
    FontVariant variant;
    Abs size;
    FontVariations want;
  };
  const Case cases[] = {
      {{ital, slnt}, style(FontStyle::Italic), Abs::pt(10), vars({{"ital", 1}})},
      {{ital, slnt}, style(FontStyle::Oblique), Abs::pt(10), vars({{"slnt", -12}})},
      {{ital, slnt}, style(FontStyle::Normal), Abs::pt(10), vars({})},
      {{ital}, style(FontStyle::Oblique), Abs::pt(10), vars({{"ital", 1}})},
      {{pos_slnt}, style(FontStyle::Oblique), Abs::pt(10), vars({{"slnt", 10}})},
      {{flat_slnt}, style(FontStyle::Oblique), Abs::pt(10), vars({})},
      {{wght}, style(FontStyle::Normal, 300), Abs::pt(10), vars({{"wght", 300}})},
      {{narrow_wght}, style(FontStyle::Normal, 900), Abs::pt(10), vars({{"wght", 700}})},
      {{wdth}, style(FontStyle::Normal, 400, 1250), Abs::pt(10), vars({{"wdth", 100}})},
      {{opsz}, style(FontStyle::Normal), Abs::pt(10), vars({{"opsz", 10}})},
      {{opsz}, style(FontStyle::Normal), Abs::pt(200), vars({{"opsz", 144}})},
      {{wght, wdth}, style(FontStyle::Normal, 500, 875), Abs::pt(10), vars({{"wdth", 87.5}, {"wght", 500}})},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(FontVariations::resolve(cases[i].axes, cases[i].variant, cases[i].size), cases[i].want) << i;
}

TEST(FontVariations, ChainNormalizeKeepsLatestPerTag) {
  FontVariations outer = vars({{"wght", 500}});
  FontVariations inner = vars({{"wght", 700}, {"wdth", 80}});
  FontVariations folded = outer.chain(inner);
  EXPECT_EQ(folded, vars({{"wght", 500}, {"wght", 700}, {"wdth", 80}}));
  EXPECT_EQ(folded.normalized(), vars({{"wdth", 80}, {"wght", 700}}));
}

TEST(FontInstance, StaticFaceKeepsItsOwnMetrics) {
  auto font = testing::load(testing::kDejaVu + "DejaVuSans.ttf");
  ASSERT_TRUE(font);
  FontInstance inst = FontInstance::instantiate(*font, style(FontStyle::Italic, 700), {}, Abs::pt(11));
  EXPECT_TRUE(inst.variations().pairs.empty());
  EXPECT_EQ(inst.metrics(), FontMetrics::from_ttf(font->ttf(), nullptr));
  EXPECT_EQ(inst.metrics().units_per_em, 2048);
  // Equal coordinates share one instance whatever the variant asked for.
  FontInstance again = FontInstance::instantiate(*font, style(FontStyle::Normal), {}, Abs::pt(20));
  EXPECT_TRUE(inst == again);
  EXPECT_FALSE(inst.y_advance(36));  // no vertical metrics
  // A setting for an axis the face lacks is kept in the list and ignored by the face.
  FontInstance wide = FontInstance::instantiate(*font, style(FontStyle::Normal), vars({{"wght", 650}}), Abs::pt(11));
  EXPECT_EQ(wide.variations(), vars({{"wght", 650}}));
  EXPECT_EQ(wide.metrics(), inst.metrics());
  EXPECT_FALSE(wide == inst);
}

TEST(FontMetrics, FallbacksWithoutOs2AndPost) {
  Font font = built(SfntBuilder(1000, 750, -250));
  FontMetrics m = FontMetrics::from_ttf(font.ttf(), nullptr);
  EXPECT_EQ(m.ascender, 0.75);
  EXPECT_EQ(m.descender, -0.25);
  EXPECT_EQ(m.cap_height, 0.75);
  EXPECT_EQ(m.x_height, 0.75);
  EXPECT_EQ(m.strikethrough, (LineMetrics{0.25, 0.06}));
  EXPECT_EQ(m.underline, (LineMetrics{-0.2, 0.06}));
  EXPECT_DOUBLE_EQ(m.overline.position, 0.85);
  EXPECT_EQ(m.overline.thickness, 0.06);
  EXPECT_FALSE(m.subscript);
  EXPECT_FALSE(m.superscript);

  FontInstance inst = FontInstance::make(font, {});
  auto [top, bottom] = inst.edges(TopEdge{TopEdgeMetric::Bounds}, BottomEdge{BottomEdgeMetric::Descender}, Abs::pt(10),
                                  TextEdgeBounds{});
  EXPECT_EQ(top, Abs::zero());
  EXPECT_DOUBLE_EQ(bottom.to_pt(), 2.5);
  auto [t2, b2] = inst.edges(TopEdge{layout::Length::ems(0.8)}, BottomEdge{layout::Length::ems(-0.2)}, Abs::pt(10),
                             TextEdgeBounds{});
  EXPECT_DOUBLE_EQ(t2.to_pt(), 8);
  EXPECT_DOUBLE_EQ(b2.to_pt(), 2);

  const MathConstants& c = inst.math();
  EXPECT_EQ(&c, &inst.math());
  EXPECT_DOUBLE_EQ(c.axis_height, 0.375);
  EXPECT_EQ(c.fraction_rule_thickness, 0.06);
  EXPECT_DOUBLE_EQ(c.stack_display_style_gap_min, 0.42);
  EXPECT_EQ(c.subscript_shift_down, -0.2);
  EXPECT_EQ(c.superscript_shift_up, 0.5);
  EXPECT_EQ(c.script_percent_scale_down, 70);
  EXPECT_EQ(c.script_script_percent_scale_down, 50);
  EXPECT_DOUBLE_EQ(c.space_width, 5.0 / 18.0);  // no cmap maps the space
}

TEST(FontMetrics, CapHeightFallsBackBelowVersionTwoOrAtZero) {
  Be os2;
  os2.u16(4).zeros(66).i16(700).i16(-300).zeros(86 - 72).i16(0).i16(0).zeros(10);
  FontMetrics m = FontMetrics::from_ttf(built(SfntBuilder().table("OS/2", os2.b)).ttf(), nullptr);
  EXPECT_EQ(m.ascender, 0.7);
  EXPECT_EQ(m.cap_height, 0.7);
  EXPECT_EQ(m.x_height, 0.7);
  ASSERT_TRUE(m.subscript);
}

// A face with a wght axis 100..900 (default 400) whose MVAR table moves the
// x-height by 101 units at wght 900: the metrics follow the coordinates, the
// delta is scaled between default and peak and truncated back to units.
TEST(FontMetrics, MetricVariationsFollowTheCoordinates) {
  Be os2;
  os2.u16(4).zeros(66).i16(700).i16(-300).zeros(86 - 72).i16(500).i16(650).zeros(6);
  Be fvar;
  fvar.u16(1).u16(0).u16(16).u16(2).u16(1).u16(20).u16(0).u16(8);
  fvar.bytes("wght").u32(100 << 16).u32(400 << 16).u32(900 << 16).u16(0).u16(0);
  Be mvar;
  mvar.u16(1).u16(0).u16(0).u16(8).u16(1).u16(20);  // one 8-byte record, store at 20
  mvar.bytes("xhgt").u16(0).u16(0);
  mvar.u16(1).u32(12).u16(1).u32(22);              // store: regions at 12, one data at 22
  mvar.u16(1).u16(1).u16(0).u16(0x4000).u16(0x4000);  // one region: wght 0 → peak 1 → 1
  mvar.u16(1).u16(1).u16(1).u16(0).i16(101);       // one item, one 16-bit delta: 101
  Font font = built(SfntBuilder().table("OS/2", os2.b).table("fvar", fvar.b).table("MVAR", mvar.b));
  ASSERT_EQ(font.info().axes.size(), 1u);

  struct Case {
    FontVariant variant;
    FontVariations text;
    double x_height;
  };
  const Case cases[] = {
      {style(FontStyle::Normal, 400), {}, 0.5},
      {style(FontStyle::Normal, 900), {}, 0.601},
      {style(FontStyle::Normal, 100), {}, 0.5},  // the region lies above the default only
      // The text's own setting overrides the weight: half way, 50.5 units, truncated.
      {style(FontStyle::Normal, 900), vars({{"wght", 650}}), 0.55},
  };
  for (const Case& c : cases) {
    FontInstance inst = FontInstance::instantiate(font, c.variant, c.text, Abs::pt(10));
    EXPECT_DOUBLE_EQ(inst.metrics().x_height, c.x_height) << c.variant.weight.value;
    EXPECT_DOUBLE_EQ(inst.metrics().cap_height, 0.65);
  }
}

TEST(MathConstants, ShortTableReadsWhatFits) {
  Be math;
  math.u32(0x00010000).u16(10).u16(0).u16(0);
  // 16 bytes of constants: percentages 60/40, then AxisHeight at 12.
  math.i16(60).i16(40).u16(0).u16(0).u16(0).u16(0).i16(250).u16(0);
  FontInstance inst = FontInstance::make(built(SfntBuilder().table("MATH", math.b)), {});
  const MathConstants& c = inst.math();
  EXPECT_EQ(c.axis_height, 0.25);
  EXPECT_EQ(c.script_percent_scale_down, 60);
  EXPECT_EQ(c.script_script_percent_scale_down, 40);
  EXPECT_EQ(c.accent_base_height, 0);
  EXPECT_EQ(c.radical_degree_bottom_raise_percent, 0);
}

TEST(MathConstants, CambriaMathTakesDelimitedSubFormulaMinHeight) {
  Be math;
  math.u32(0x00010000).u16(10).u16(0).u16(0).zeros(4).u16(1300).u16(1000).zeros(220);
  SfntBuilder b(2048);
  b.names({{3, 1, 1, SfntBuilder::utf16("Cambria Math")}, {3, 1, 6, SfntBuilder::utf16("CambriaMath")}});
  b.table("MATH", math.b);
  Font font = *Font::new_font(foundations::Bytes::from(b.build()), 0);
  EXPECT_DOUBLE_EQ(FontInstance::make(font, {}).math().display_operator_min_height, 1300.0 / 2048);
}

// Every constant against HarfBuzz's own MATH reader.
void check_against_harfbuzz(const std::string& path) {
  SCOPED_TRACE(path);
  auto font = testing::load(path);
  ASSERT_TRUE(font);
  FontInstance inst = FontInstance::make(*font, {});
  const MathConstants& c = inst.math();
  hb_font_t* hb = inst.shaping_face();
  double upem = inst.metrics().units_per_em;
  auto hbc = [&](hb_ot_math_constant_t k) { return hb_ot_math_get_constant(hb, k) / upem; };
  EXPECT_DOUBLE_EQ(c.axis_height, hbc(HB_OT_MATH_CONSTANT_AXIS_HEIGHT));
  EXPECT_DOUBLE_EQ(c.display_operator_min_height, hbc(HB_OT_MATH_CONSTANT_DISPLAY_OPERATOR_MIN_HEIGHT));
  EXPECT_DOUBLE_EQ(c.subscript_shift_down, hbc(HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN));
  EXPECT_DOUBLE_EQ(c.superscript_shift_up_cramped, hbc(HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP_CRAMPED));
  EXPECT_DOUBLE_EQ(c.stack_display_style_gap_min, hbc(HB_OT_MATH_CONSTANT_STACK_DISPLAY_STYLE_GAP_MIN));
  EXPECT_DOUBLE_EQ(c.fraction_numerator_shift_up, hbc(HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_SHIFT_UP));
  EXPECT_DOUBLE_EQ(c.fraction_rule_thickness, hbc(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS));
  EXPECT_DOUBLE_EQ(c.skewed_fraction_horizontal_gap, hbc(HB_OT_MATH_CONSTANT_SKEWED_FRACTION_HORIZONTAL_GAP));
  EXPECT_DOUBLE_EQ(c.skewed_fraction_vertical_gap, hbc(HB_OT_MATH_CONSTANT_SKEWED_FRACTION_VERTICAL_GAP));
  EXPECT_DOUBLE_EQ(c.underbar_extra_descender, hbc(HB_OT_MATH_CONSTANT_UNDERBAR_EXTRA_DESCENDER));
  EXPECT_DOUBLE_EQ(c.radical_kern_after_degree, hbc(HB_OT_MATH_CONSTANT_RADICAL_KERN_AFTER_DEGREE));
  EXPECT_DOUBLE_EQ(c.radical_degree_bottom_raise_percent,
                   hb_ot_math_get_constant(hb, HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT) / 100.0);
  EXPECT_EQ(c.script_percent_scale_down,
            hb_ot_math_get_constant(hb, HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN));
  EXPECT_EQ(c.script_script_percent_scale_down,
            hb_ot_math_get_constant(hb, HB_OT_MATH_CONSTANT_SCRIPT_SCRIPT_PERCENT_SCALE_DOWN));
  hb_codepoint_t space;
  ASSERT_TRUE(hb_font_get_nominal_glyph(hb, ' ', &space));
  EXPECT_DOUBLE_EQ(c.space_width, hb_font_get_glyph_h_advance(hb, space) / upem);
}

TEST(MathConstants, LatinModernAndStixMatchHarfBuzz) {
  check_against_harfbuzz(testing::kLatinModernMath);
  check_against_harfbuzz(testing::kStixMath);
  auto lm = testing::load(testing::kLatinModernMath);
  const MathConstants& c = FontInstance::make(*lm, {}).math();
  EXPECT_EQ(c.axis_height, 0.25);
  EXPECT_EQ(c.radical_degree_bottom_raise_percent, 0.6);
}

Glyph glyph(uint32_t id, Em advance, Em y_offset = Em::zero()) {
  Glyph g;
  g.id = uint16_t(id);
  g.x_advance = advance;
  g.y_offset = y_offset;
  return g;
}

// Every em value comes back with its exact bits and hashes as it did, whether
// a float holds it or the shared table does.
TEST(CompactEm, KeepsEveryValueExactly) {
  const double values[] = {
      0.0,      -0.0,      0.5, -0.25, 1.0 / 3.0, 0.1, -0.1, 1e300, -1e-300, 1e-40, 3.4028234663852886e38,
      INFINITY, -INFINITY, 0.1};
  for (double v : values) {
    CompactEm c = Em::of(v);
    EXPECT_EQ(std::bit_cast<uint64_t>(c.get()), std::bit_cast<uint64_t>(v)) << v;
    EXPECT_EQ(lanyx_utils::hash::hash128(c), lanyx_utils::hash::hash128(Em::of(v))) << v;
    c += Em::of(1.0 / 7.0);
    EXPECT_EQ(c.get(), v + 1.0 / 7.0) << v;
  }
  EXPECT_EQ(CompactEm(Em::of(0.1)), CompactEm(Em::of(0.1)));
  EXPECT_FALSE(CompactEm(Em::of(0.1)) == CompactEm(Em::of(0.1f)));
}

// A glyph list gives back every value with its bits, however its glyphs
// share spans, span offsets and range ends, however their range starts
// step, whichever of them carry offsets and whichever advances are whole
// font units; copies share it until one is edited.
TEST(GlyphList, KeepsEveryValueExactly) {
  using lanyx_syntax::Span;
  auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  auto same = [&](const Glyph& a, const Glyph& b) {
    return bits(a.x_advance.get()) == bits(b.x_advance.get()) && bits(a.x_offset.get()) == bits(b.x_offset.get()) &&
           bits(a.y_advance.get()) == bits(b.y_advance.get()) && bits(a.y_offset.get()) == bits(b.y_offset.get()) &&
           a.span == b.span && a.id == b.id && a.range_start == b.range_start && a.range_end == b.range_end &&
           a.span_offset == b.span_offset;
  };
  // A first glyph whose span few others have, runs of one span, a return to
  // a span many others back, spans that alternate; offsets that are zero,
  // negative zero, or no float; advances in no font's units; span offsets
  // that follow no range.
  std::vector<Glyph> mixed;
  const uint64_t span_words[] = {8, 7, 7, 7, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 7, 8, 7, 7};
  const double offsets[] = {0.0, -0.0, 0.1, 1e-300, 0.5};
  for (size_t i = 0; i < std::size(span_words); ++i) {
    Glyph g = glyph(uint32_t(i + 3), Em::of(0.3 + 1e-17 * double(i)));
    g.span = Span::from_raw(span_words[i]);
    g.span_offset = uint16_t(i * 2);
    g.range_start = uint16_t(i);
    g.range_end = uint16_t(i == 4 ? 0xFFFF : i + 1);
    double o = offsets[i % std::size(offsets)];
    if (i % 3 == 0) g.x_offset = Em::of(o);
    if (i % 3 == 1) g.y_advance = Em::of(o);
    if (i % 4 == 2) g.y_offset = Em::of(-o);
    mixed.push_back(g);
  }
  // Left to right, as shaped text is: advances in thousandths but for one
  // stretched, a negative zero and one too wide for 16 bits; a cluster of
  // two glyphs, a glyph continuing a cluster with no range, the last range
  // ending past its successor's start; span offsets 7 past the range but
  // for a saturated one and one of another span.
  std::vector<Glyph> ltr;
  const double thousandths[] = {500, 278, 0, 556, 40000, 611, 333, 1000, 250, 722};
  uint16_t at = 0;
  for (size_t i = 0; i < std::size(thousandths); ++i) {
    Glyph g = glyph(uint32_t(40 + i), Em::of(thousandths[i] / 1000.0));
    g.span = Span::from_raw(21);
    g.range_start = at;
    g.range_end = at = uint16_t(at + (i == 3 ? 3 : 1));
    if (i == 5) g.range_start = g.range_end = 0;
    g.span_offset = uint16_t(g.range_start + 7);
    ltr.push_back(g);
  }
  ltr[2].x_advance = Em::of(-0.0);
  ltr[6].x_advance = Em::of(0.333 + 1.0 / 3.0);
  ltr[7].range_end = uint16_t(ltr[7].range_end + 4);
  ltr[8].span_offset = 0xFFFF;
  ltr[9].span = Span::from_raw(22);
  ltr.insert(ltr.begin() + 4, ltr[3]);
  ltr[4].id = 90;
  // Right to left: the ranges run backwards; advances in 2048ths.
  std::vector<Glyph> rtl;
  for (size_t i = 0; i < 6; ++i) {
    Glyph g = glyph(uint32_t(60 + i), Em::of(double(100 + 37 * i) / 2048.0));
    g.span = Span::from_raw(5);
    g.range_start = uint16_t(2 * (5 - i));
    g.range_end = uint16_t(g.range_start + 2);
    g.span_offset = uint16_t(g.range_start + 1000);
    rtl.push_back(g);
  }
  // Range starts that step evenly from a first that is not zero, forwards
  // (one byte a glyph, with an offset and a stretched advance among them)
  // and backwards (two bytes a glyph, as `rtl`); and so but for one glyph:
  // a ligature of two characters, an emoji of four among Hebrew letters.
  auto run = [](size_t n, uint16_t first, int step) {
    std::vector<Glyph> glyphs;
    for (size_t i = 0; i < n; ++i) {
      Glyph g = glyph(uint32_t(70 + i), Em::of(double(200 + 11 * i) / 1000.0));
      g.span = Span::from_raw(31);
      g.range_start = uint16_t(first + int(i) * step);
      g.range_end = uint16_t(g.range_start + std::abs(step));
      g.span_offset = uint16_t(g.range_start + 3);
      glyphs.push_back(g);
    }
    return glyphs;
  };
  std::vector<Glyph> stepped = run(12, 9, 1);
  stepped[4].x_offset = Em::of(0.25);
  stepped[7].x_advance = Em::of(0.2 + 1e-9);
  std::vector<Glyph> ligature = stepped;
  for (size_t i = 6; i < ligature.size(); ++i) {
    ++ligature[i].range_start;
    ++ligature[i].range_end;
  }
  ligature[5].range_end = ligature[6].range_start;
  std::vector<Glyph> stepped_back = run(9, 40, -2);
  std::vector<Glyph> emoji_back = stepped_back;
  for (size_t i = 0; i < 3; ++i) {
    emoji_back[i].range_start += 2;
    emoji_back[i].range_end += 2;
  }
  emoji_back[3].range_end = emoji_back[2].range_start;
  // Starts too far apart for a byte over the least; starts that saturate
  // and stay so, some of them or all.
  std::vector<Glyph> far = run(8, 0, 1);
  for (size_t i = 4; i < far.size(); ++i) {
    far[i].range_start += 300;
    far[i].range_end += 300;
  }
  far[3].range_end = far[4].range_start;
  far[7].range_start = far[7].range_end = 0xFFFF;
  far[6].range_end = 0xFFFF;
  std::vector<Glyph> saturating = run(8, 0, 1);
  for (size_t i = 0; i < saturating.size(); ++i) {
    saturating[i].range_start = uint16_t(std::min<size_t>(0xFFFB + i, 0xFFFF));
    saturating[i].range_end = uint16_t(std::min<size_t>(0xFFFC + i, 0xFFFF));
  }
  std::vector<Glyph> saturated = run(6, 0xFFFF, 0);
  // Runs that repeat few glyphs: with the same id at another advance
  // (kerned), a stretched advance and an offset among them; with starts too
  // far apart for a byte; with 255 distinct pairs of id and advance, and
  // with one too many.
  auto repeating = [&](size_t n, size_t kinds) {
    std::vector<Glyph> glyphs = run(n, 0, 1);
    for (size_t i = 0; i < n; ++i) {
      glyphs[i].id = uint16_t(i % kinds);
      glyphs[i].x_advance = Em::of(double(300 + i % kinds) / 1000.0);
    }
    return glyphs;
  };
  std::vector<Glyph> repeated = repeating(41, 5);
  repeated[9].x_advance = Em::of(0.25);
  repeated[12].x_advance = Em::of(0.3 + 1e-9);
  repeated[20].y_offset = Em::of(0.5);
  std::vector<Glyph> repeated_far = repeated;
  for (size_t i = 20; i < repeated_far.size(); ++i) {
    repeated_far[i].range_start += 300;
    repeated_far[i].range_end += 300;
  }
  repeated_far[19].range_end = repeated_far[20].range_start;
  std::vector<Glyph> most_pairs = repeating(600, 255), too_many_pairs = repeating(600, 256);
  std::vector<Glyph> one = {ltr[0]};
  // More odd and more wide glyphs than the block has room to count.
  std::vector<Glyph> many_apart;
  for (uint32_t i = 0; i < 70000; ++i) {
    Glyph g = glyph(i % 50, Em::of(0.25 + 1e-9 * double(i % 7)));
    g.range_start = uint16_t(i);
    g.range_end = uint16_t(i + 1);
    g.x_offset = Em::of(i % 5 == 0 ? 0.0 : 0.01 * double(i % 5));
    many_apart.push_back(g);
  }
  struct Case {
    const char* name;
    const std::vector<Glyph>& glyphs;
    uint16_t units_per_em;
  };
  const Case cases[] = {
      {"mixed", mixed, 1000},
      {"ltr", ltr, 1000},
      {"ltr guessed", ltr, 0},
      {"ltr in 2048ths", ltr, 2048},
      {"rtl", rtl, 2048},
      {"rtl guessed", rtl, 0},
      {"one", one, 0},
      {"stepped", stepped, 1000},
      {"ligature", ligature, 1000},
      {"stepped backwards", stepped_back, 1000},
      {"emoji backwards", emoji_back, 1000},
      {"far apart", far, 1000},
      {"saturating", saturating, 1000},
      {"saturated", saturated, 1000},
      {"repeated", repeated, 1000},
      {"repeated far apart", repeated_far, 1000},
      {"255 pairs", most_pairs, 1000},
      {"256 pairs", too_many_pairs, 1000},
      {"many odd and wide", many_apart, 1000},
  };
  for (const Case& c : cases) {
    GlyphList list(c.glyphs, c.units_per_em);
    ASSERT_EQ(list.size(), c.glyphs.size()) << c.name;
    std::vector<Glyph> back = list.to_vector();
    size_t i = 0;
    for (const Glyph& g : list) {
      EXPECT_TRUE(same(g, c.glyphs[i])) << c.name << " " << i;
      EXPECT_TRUE(same(list[i], c.glyphs[i])) << c.name << " " << i;
      EXPECT_TRUE(same(back[i], c.glyphs[i])) << c.name << " " << i;
      EXPECT_EQ(list.id(i), c.glyphs[i].id) << c.name << " " << i;
      EXPECT_EQ(bits(list.x_advance(i).get()), bits(c.glyphs[i].x_advance.get())) << c.name << " " << i;
      ++i;
    }
    EXPECT_EQ(i, c.glyphs.size()) << c.name;
  }
  EXPECT_TRUE(GlyphList(std::vector<Glyph>{}).empty());

  // An edit copies a shared list and leaves the other copy as it was.
  for (const std::vector<Glyph>* glyphs :
       {&mixed, &ltr, &stepped, &ligature, &stepped_back, &emoji_back, &far, &repeated, &repeated_far}) {
    GlyphList list(*glyphs, 1000);
    GlyphList copy = list;
    EXPECT_TRUE(ptr_eq(copy, list));
    copy.set_x_advance(5, Em::of(-1.0 / 3.0));
    EXPECT_FALSE(ptr_eq(copy, list));
    EXPECT_EQ(copy.x_advance(5), Em::of(-1.0 / 3.0));
    EXPECT_TRUE(same(list[5], (*glyphs)[5]));
    copy.set_x_advance(1, Em::of(0.125));
    copy.set_span(Span::from_raw(99), 4);
    for (size_t k = 0; k < copy.size(); ++k) {
      Glyph want = (*glyphs)[k];
      if (k == 5) want.x_advance = Em::of(-1.0 / 3.0);
      if (k == 1) want.x_advance = Em::of(0.125);
      want.span = Span::from_raw(99);
      want.span_offset = 4;
      EXPECT_TRUE(same(copy[k], want)) << k;
      EXPECT_TRUE(same(list[k], (*glyphs)[k])) << k;
    }
  }
}

visualize::Paint black() { return visualize::Paint{visualize::Color(visualize::ProcessColor::luma(0))}; }

TextItem item_of(const FontInstance& font, std::vector<Glyph> glyphs, Abs size = Abs::pt(10)) {
  TextItem item{font, size, black(), Lang{}, std::nullopt, std::nullopt, lanyx_utils::Str("x"), GlyphList(glyphs)};
  return item;
}

TEST(TextItem, WidthAndBoxFromOutlines) {
  auto font = testing::load(testing::kDejaVu + "DejaVuSans.ttf");
  FontInstance inst = FontInstance::make(*font, {});
  hb_font_t* hb = inst.shaping_face();
  hb_codepoint_t a, space;
  ASSERT_TRUE(hb_font_get_nominal_glyph(hb, 'A', &a));
  ASSERT_TRUE(hb_font_get_nominal_glyph(hb, ' ', &space));
  double upem = 2048;
  Em space_adv = Em::of(hb_font_get_glyph_h_advance(hb, space) / upem);
  Em a_adv = Em::of(hb_font_get_glyph_h_advance(hb, a) / upem);

  TextItem empty = item_of(inst, {});
  EXPECT_EQ(empty.width(), Abs::zero());
  auto [e0, e1] = empty.bbox();
  EXPECT_EQ(e0.x.get(), INFINITY);
  EXPECT_EQ(e0.y.get(), -INFINITY);
  EXPECT_EQ(e1.x.get(), -INFINITY);
  EXPECT_EQ(e1.y.get(), INFINITY);
  TextItem spaces = item_of(inst, {glyph(space, space_adv), glyph(space, space_adv)});
  EXPECT_EQ(spaces.bbox(), empty.bbox());
  EXPECT_NEAR(spaces.width().to_pt(), 2 * space_adv.get() * 10, 1e-9);

  // A space then an A lifted by half an em: the box follows the advance and
  // the offset, and matches HarfBuzz's extents of the glyph.
  TextItem text = item_of(inst, {glyph(space, space_adv), glyph(a, a_adv, Em::of(0.5))});
  hb_glyph_extents_t ext;
  ASSERT_TRUE(hb_font_get_glyph_extents(hb, a, &ext));
  auto [lo, hi] = text.bbox();
  double pen = space_adv.get() * 10;
  EXPECT_NEAR(lo.x.to_pt(), pen + ext.x_bearing / upem * 10, 0.01);
  EXPECT_NEAR(hi.x.to_pt(), pen + (ext.x_bearing + ext.width) / upem * 10, 0.01);
  EXPECT_NEAR(hi.y.to_pt(), -(ext.y_bearing / upem * 10 + 5), 0.01);
  EXPECT_NEAR(lo.y.to_pt(), -((ext.y_bearing + ext.height) / upem * 10 + 5), 0.01);
  EXPECT_NEAR(text.width().to_pt(), (space_adv.get() + a_adv.get()) * 10, 1e-9);

  // A glyph box in font units: (x_min, y_min, x_max, y_max).
  auto box = inst.glyph_box(uint16_t(a));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->x_min, ext.x_bearing);
  EXPECT_EQ(box->y_max, ext.y_bearing);
  auto [top, bottom] = inst.edges(TopEdge{TopEdgeMetric::Bounds}, BottomEdge{BottomEdgeMetric::Bounds}, Abs::pt(10),
                                  TextEdgeBounds{TextEdgeBounds::Kind::Glyph, nullptr, uint16_t(a)});
  EXPECT_NEAR(top.to_pt(), ext.y_bearing / upem * 10, 1e-9);
  EXPECT_NEAR(bottom.to_pt(), 0, 1e-9);  // A rests on the baseline
}

TEST(TextItem, FillIsPartOfTheCacheKey) {
  auto font = testing::load(testing::kDejaVu + "DejaVuSans.ttf");
  FontInstance inst = FontInstance::make(*font, {});
  TextItem a = item_of(inst, {glyph(36, Em::of(0.5))});
  TextItem b = a;
  b.set_fill(visualize::Paint{visualize::Color(visualize::ProcessColor::luma(0.5f))});
  lanyx_utils::hash::StableHasher ha, hb;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sa(ha), sb(hb);
  a.hash_into(sa);
  b.hash_into(sb);
  EXPECT_NE(ha.finish128(), hb.finish128());
  EXPECT_EQ(a.bbox(), b.bbox());
  // Its developer text quotes and escapes the text it represents.
  a.text = lanyx_utils::Str("say \"hi\"");
  EXPECT_EQ(a.debug(), "Text(\"say \\\"hi\\\"\")");
}

// Items share the box of their fill only with items of a colour with the
// very same bits (colour equality rounds), and never lose or gain a stroke.
TEST(TextItem, FillsAndStrokesKeepTheirBits) {
  auto font = testing::load(testing::kDejaVu + "DejaVuSans.ttf");
  FontInstance inst = FontInstance::make(*font, {});
  auto red = [](float r) { return visualize::Paint{visualize::Color(visualize::ProcessColor::rgb(r, 0, 0))}; };
  auto make = [&](visualize::Paint fill, lanyx_utils::Boxed<visualize::FixedStroke> stroke) {
    return TextItem{inst, Abs::pt(10), std::move(fill), Lang{}, std::nullopt, std::move(stroke),
                    lanyx_utils::Str("x"), GlyphList()};
  };
  auto bits = [](const visualize::Paint& p) { return lanyx_utils::hash::hash128(p); };
  TextItem a = make(red(0.2f), std::nullopt);
  TextItem b = make(red(0.2001f), std::nullopt);
  ASSERT_TRUE(a.fill() == b.fill());
  EXPECT_EQ(bits(a.fill()), bits(red(0.2f)));
  EXPECT_EQ(bits(b.fill()), bits(red(0.2001f)));

  visualize::FixedStroke thick;
  thick.thickness = Abs::pt(2);
  TextItem stroked = make(red(0.2f), thick);
  TextItem plain = make(red(0.2f), std::nullopt);
  ASSERT_TRUE(stroked.stroke());
  EXPECT_EQ(stroked.stroke()->thickness, Abs::pt(2));
  EXPECT_FALSE(plain.stroke());
  EXPECT_EQ(bits(plain.fill()), bits(red(0.2f)));

  plain.set_fill(red(0.5f));
  stroked.set_fill(red(0.5f));
  EXPECT_EQ(bits(a.fill()), bits(red(0.2f)));
  EXPECT_EQ(bits(plain.fill()), bits(red(0.5f)));
  EXPECT_EQ(bits(stroked.fill()), bits(red(0.5f)));
  EXPECT_EQ(stroked.stroke()->thickness, Abs::pt(2));
}

}  // namespace
}  // namespace lanyx_library::text
