// The per-glyph MATH data: glyph info (italics corrections, top accent
// attachments, extended shapes, cut-in kerns) and glyph variants (size
// variants, assemblies), read from a hand-built table, from damaged copies of
// it (each damage loses one datum, never the table), and glyph by glyph
// against HarfBuzz over every installed math font.
#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb.h>

#include <climits>
#include <cmath>

#include "fonts.hpp"
#include "lanyx_library/text/font/instance.hpp"
#include "lanyx_library/text/font/math.hpp"
#include "sfnt_builder.hpp"

namespace lanyx_library::text {
namespace {

using testing::Be;

// A MATH table with no constants subtable and:
// - glyph 1: italics correction 50, top accent attachment 300, a top-right
//   kern of kerns 10 / 20 / 30 split at heights 100 and 200;
// - glyph 2: an extended shape with a vertical construction (variants 2 at
//   1000 and 3 at 1500, an assembly of bottom 4, extender 5, top 6 with
//   italics correction 7) and a horizontal one (variant 2 at 800);
// - minimum connector overlap 20.
// The positions of the fields the damage tests change are named.
struct Fixture {
  std::vector<uint8_t> bytes;
  static constexpr size_t kItalicsCoverageCount = 28;   // glyph count of the italics coverage
  static constexpr size_t kItalicsOffset = 10;          // glyph info's italics offset
  static constexpr size_t kVerticalConstruction = 106;  // variants' first vertical offset
  static constexpr size_t kKernHeights = 74;            // height count of the kern table
  static constexpr size_t kAssembly = 128;

  Fixture() {
    Be t;
    t.u16(1).u16(0).u16(0).u16(10).u16(96);              // header: no constants, glyph info at 10, variants at 96
    t.u16(8).u16(22).u16(40).u16(46);                    // 10: glyph info
    t.u16(8).u16(1).i16(50).u16(0);                      // 18: italics, coverage at 26
    t.u16(1).u16(1).u16(1);                              // 26: coverage { 1 }
    t.u16(8).u16(1).i16(300).u16(0);                     // 32: top accents, coverage at 40
    t.u16(2).u16(1).u16(1).u16(1).u16(0);                // 40: coverage, ranges { 1..1 }
    t.u16(1).u16(1).u16(2);                              // 50: extended shapes { 2 }
    t.u16(12).u16(1).u16(18).u16(0).u16(0).u16(0);       // 56: kern info, coverage at 68, top right at 74
    t.u16(1).u16(1).u16(1);                              // 68: coverage { 1 }
    t.u16(2).i16(100).u16(0).i16(200).u16(0);            // 74: kern: heights
    t.i16(10).u16(0).i16(20).u16(0).i16(30).u16(0);      //     and kerns
    t.u16(20).u16(14).u16(14).u16(1).u16(1);             // 96: variants, both coverages at 110
    t.u16(20).u16(68);                                   // 106: vertical at 116, horizontal at 164
    t.u16(1).u16(1).u16(2);                              // 110: coverage { 2 }
    t.u16(12).u16(2).u16(2).u16(1000).u16(3).u16(1500);  // 116: vertical, assembly at 128
    t.i16(7).u16(0).u16(3);                              // 128: assembly of three parts
    t.u16(4).u16(0).u16(30).u16(300).u16(0);
    t.u16(5).u16(40).u16(40).u16(400).u16(1);
    t.u16(6).u16(30).u16(0).u16(300).u16(0);
    t.u16(0).u16(1).u16(2).u16(800);  // 164: horizontal, no assembly
    bytes = t.b;
  }
  void put(size_t at, uint16_t v) {
    bytes[at] = uint8_t(v >> 8);
    bytes[at + 1] = uint8_t(v);
  }
  MathTable table() const { return MathTable(bytes); }
};

TEST(MathTable, ReadsGlyphInfoAndVariants) {
  Fixture f;
  MathTable t = f.table();
  EXPECT_EQ(t.italics_correction(1), 50);
  EXPECT_FALSE(t.italics_correction(2));
  EXPECT_EQ(t.top_accent_attachment(1), 300);
  EXPECT_FALSE(t.top_accent_attachment(0));
  EXPECT_TRUE(t.is_extended_shape(2));
  EXPECT_FALSE(t.is_extended_shape(1));

  EXPECT_TRUE(t.has_kern_info());
  auto k = t.kern(1, MathCorner::TopRight);
  ASSERT_TRUE(k);
  EXPECT_EQ(k->heights, (std::vector<int16_t>{100, 200}));
  EXPECT_EQ(k->kerns, (std::vector<int16_t>{10, 20, 30}));
  EXPECT_FALSE(t.kern(1, MathCorner::TopLeft));
  EXPECT_FALSE(t.kern(2, MathCorner::TopRight));

  EXPECT_TRUE(t.has_variants());
  EXPECT_EQ(t.min_connector_overlap(), 20);
  auto v = t.construction(2, true);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->variants, (std::vector<MathGlyphVariant>{{2, 1000}, {3, 1500}}));
  ASSERT_TRUE(v->assembly);
  EXPECT_EQ(v->assembly->italics_correction, 7);
  EXPECT_EQ(v->assembly->parts,
            (std::vector<MathGlyphPart>{{4, 0, 30, 300, false}, {5, 40, 40, 400, true}, {6, 30, 0, 300, false}}));
  auto h = t.construction(2, false);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->variants, (std::vector<MathGlyphVariant>{{2, 800}}));
  EXPECT_FALSE(h->assembly);
  EXPECT_FALSE(t.construction(1, true));
}

// Each kind of damage makes only the datum it touches absent.
TEST(MathTable, DamageLosesOneDatumOnly) {
  {
    Fixture f;  // a coverage whose glyph array runs past the table
    f.put(Fixture::kItalicsCoverageCount, 60000);
    EXPECT_FALSE(f.table().italics_correction(1));
    EXPECT_EQ(f.table().top_accent_attachment(1), 300);
  }
  {
    Fixture f;  // a zero offset
    f.put(Fixture::kItalicsOffset, 0);
    EXPECT_FALSE(f.table().italics_correction(1));
    EXPECT_TRUE(f.table().is_extended_shape(2));
  }
  {
    Fixture f;  // a construction offset past the end
    f.put(Fixture::kVerticalConstruction, 0xFFF0);
    EXPECT_FALSE(f.table().construction(2, true));
    EXPECT_TRUE(f.table().construction(2, false));
  }
  {
    Fixture f;  // a kern whose arrays do not fit
    f.put(Fixture::kKernHeights, 5000);
    EXPECT_FALSE(f.table().kern(1, MathCorner::TopRight));
    EXPECT_EQ(f.table().italics_correction(1), 50);
  }
  {
    Fixture f;  // the table cut inside the assembly's parts
    f.bytes.resize(Fixture::kAssembly + 20);
    auto v = f.table().construction(2, true);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->variants.size(), 2u);
    EXPECT_FALSE(v->assembly);
    EXPECT_FALSE(f.table().construction(2, false));
    EXPECT_EQ(f.table().min_connector_overlap(), 20);
  }
  {
    Fixture f;  // nothing left but the header: every datum absent, no reads past it
    f.bytes.resize(10);
    MathTable t = f.table();
    EXPECT_FALSE(t.italics_correction(1));
    EXPECT_FALSE(t.has_kern_info());
    EXPECT_TRUE(t.has_variants() == false && t.min_connector_overlap() == 0);
  }
}

// The fixture's three-part assembly: connections overlap by 30 (end to end)
// and 40 (extender to extender); a length of 570 + 10 stretch without the
// extender, 940 + 20 with it once, and 360 + 20 more for each further copy.
TEST(MathGlyphAssembly, FewestRepeatsThatReachTheTarget) {
  MathGlyphAssembly a = *Fixture().table().construction(2, true)->assembly;
  struct Case {
    double min_overlap, target;
    size_t repeats;
    double full;
    std::vector<double> advances;
    bool small;
  };
  const Case cases[] = {
      {20, 500, 0, 570, {270, 300}, false},              // long enough without the extender
      {20, 575, 0, 575, {275, 300}, false},              // the overlap stretched half way
      {20, 1000, 2, 1300, {270, 360, 370, 300}, false},  // one copy reaches 960: two
      {30, 900, 1, 940, {270, 370, 300}, false},         // overlap equal to the minimum is fine
      {35, 500, 0, 570, {270, 300}, true},               // 30 is less than the minimum
      // Too long for any count: the cap, fully stretched, short of the target.
      {20, 1e9, 1024, 940 + 1023 * 360 + 20 + 1023 * 20, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    AssemblyLayout l = a.layout(c.min_overlap, 1.0, c.target);
    EXPECT_EQ(l.repeats, c.repeats);
    EXPECT_DOUBLE_EQ(l.full, c.full);
    EXPECT_EQ(l.small_overlap, c.small);
    EXPECT_FALSE(l.cut);
    if (c.advances.empty()) {
      EXPECT_EQ(l.pieces.size(), 2 + c.repeats);
      continue;
    }
    std::vector<double> advances;
    for (const auto& p : l.pieces) advances.push_back(p.advance);
    EXPECT_EQ(advances, c.advances);
  }
  // Scaled lengths: the same count at twice the scale for twice the target.
  EXPECT_EQ(a.layout(40, 2.0, 2000).repeats, 2u);
}

TEST(MathGlyphAssembly, BoundedWhateverTheFontAsks) {
  // No extender: nothing can grow, the count runs to the cap, no glyph is added.
  MathGlyphAssembly fixed{0, {{1, 0, 10, 100, false}, {2, 10, 0, 100, false}}};
  AssemblyLayout l = fixed.layout(0, 1.0, 1e9);
  EXPECT_EQ(l.pieces.size(), 2u);
  EXPECT_DOUBLE_EQ(l.full, 200);
  // Four extenders repeated 1024 times would be 4097 glyphs: cut to the
  // limit, with the count that fits.
  MathGlyphAssembly many{0, {{1, 0, 0, 10, false}}};
  for (int i = 0; i < 4; ++i) many.parts.push_back({2, 0, 0, 10, true});
  l = many.layout(0, 1.0, 1e9);
  EXPECT_TRUE(l.cut);
  EXPECT_EQ(l.repeats, 1023u);
  EXPECT_EQ(l.pieces.size(), 1u + 4 * 1023);
  // Thousands of fixed parts: the glyph list itself stops at the limit.
  MathGlyphAssembly huge{0, std::vector<MathGlyphPart>(65535, {3, 0, 0, 1, false})};
  l = huge.layout(0, 1.0, 10);
  EXPECT_TRUE(l.cut);
  EXPECT_EQ(l.pieces.size(), MathGlyphAssembly::kMaxGlyphs);
  EXPECT_DOUBLE_EQ(l.full, double(MathGlyphAssembly::kMaxGlyphs));
  // A non-finite target measures as unreachable, not as a fault.
  for (double t : {INFINITY, NAN}) EXPECT_EQ(fixed.layout(0, 1.0, t).pieces.size(), 2u);
}

TEST(MathTable, FaceWithoutMathHasNone) {
  auto font = testing::load(testing::kNoto + "NotoSansMath-Regular.ttf");
  ASSERT_TRUE(font);
  EXPECT_FALSE(MathTable::of(font->ttf()));
}

// Glyph by glyph against HarfBuzz's reader of the same table.
void check_against_harfbuzz(const std::string& path) {
  SCOPED_TRACE(path);
  auto font = testing::load(path);
  ASSERT_TRUE(font);
  FontInstance inst = FontInstance::make(*font, {});
  hb_font_t* hb = inst.shaping_face();
  hb_face_t* face = hb_font_get_face(hb);
  auto table = MathTable::of(font->ttf());
  ASSERT_TRUE(table);
  for (hb_direction_t dir : {HB_DIRECTION_TTB, HB_DIRECTION_LTR})
    ASSERT_EQ(table->min_connector_overlap(), hb_ot_math_get_min_connector_overlap(hb, dir));

  size_t kerned = 0, constructed = 0;
  for (uint16_t g = 0; g < font->ttf().glyph_count(); ++g) {
    SCOPED_TRACE(g);
    ASSERT_EQ(table->italics_correction(g).value_or(0), hb_ot_math_get_glyph_italics_correction(hb, g));
    hb_position_t accent = hb_ot_math_get_glyph_top_accent_attachment(hb, g);
    if (auto ours = table->top_accent_attachment(g))
      ASSERT_EQ(*ours, accent);
    else
      ASSERT_EQ(accent, hb_font_get_glyph_h_advance(hb, g) / 2);
    ASSERT_EQ(table->is_extended_shape(g), bool(hb_ot_math_is_glyph_extended_shape(face, g)));

    for (int corner = 0; corner < 4; ++corner) {
      hb_ot_math_kern_entry_t entries[64];
      unsigned count = 64;
      unsigned total = hb_ot_math_get_glyph_kernings(hb, g, hb_ot_math_kern_t(corner), 0, &count, entries);
      auto kern = table->kern(g, MathCorner(corner));
      if (!kern) {
        ASSERT_EQ(total, 0u);
        continue;
      }
      ++kerned;
      ASSERT_EQ(total, kern->kerns.size());
      ASSERT_LE(total, 64u);
      for (size_t i = 0; i < kern->kerns.size(); ++i) {
        ASSERT_EQ(entries[i].kern_value, kern->kerns[i]);
        ASSERT_EQ(entries[i].max_correction_height, i < kern->heights.size() ? kern->heights[i] : INT32_MAX);
      }
    }

    for (bool vertical : {true, false}) {
      hb_direction_t dir = vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR;
      auto c = table->construction(g, vertical);
      unsigned total_variants = hb_ot_math_get_glyph_variants(hb, g, dir, 0, nullptr, nullptr);
      hb_position_t italics = 0;
      unsigned total_parts = hb_ot_math_get_glyph_assembly(hb, g, dir, 0, nullptr, nullptr, &italics);
      if (!c) {
        ASSERT_EQ(total_variants + total_parts, 0u);
        continue;
      }
      ++constructed;
      std::vector<hb_ot_math_glyph_variant_t> variants(total_variants);
      unsigned n = total_variants;
      hb_ot_math_get_glyph_variants(hb, g, dir, 0, &n, variants.data());
      ASSERT_EQ(c->variants.size(), total_variants);
      for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(c->variants[i].glyph, variants[i].glyph);
        ASSERT_EQ(c->variants[i].advance, variants[i].advance);
      }
      size_t ours = c->assembly ? c->assembly->parts.size() : 0;
      ASSERT_EQ(ours, total_parts);
      if (!c->assembly) continue;
      std::vector<hb_ot_math_glyph_part_t> parts(total_parts);
      n = total_parts;
      hb_ot_math_get_glyph_assembly(hb, g, dir, 0, &n, parts.data(), &italics);
      ASSERT_EQ(c->assembly->italics_correction, italics);
      for (size_t i = 0; i < n; ++i) {
        const MathGlyphPart& p = c->assembly->parts[i];
        ASSERT_EQ(p.glyph, parts[i].glyph);
        ASSERT_EQ(p.start_connector, parts[i].start_connector_length);
        ASSERT_EQ(p.end_connector, parts[i].end_connector_length);
        ASSERT_EQ(p.full_advance, parts[i].full_advance);
        ASSERT_EQ(p.extender, (parts[i].flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER) != 0);
      }
    }
  }
  // Every one of these fonts has constructions; the kerned ones are named.
  EXPECT_GT(constructed, 0u);
  bool has_kerns = path.find("Asana") != std::string::npos || path.find("STIXTwo") != std::string::npos;
  if (has_kerns) {
    EXPECT_GT(kerned, 0u);
  }
}

TEST(MathTable, MatchesHarfBuzzOverEveryMathFont) {
  for (const std::string& path : testing::math_fonts()) check_against_harfbuzz(path);
}

}  // namespace
}  // namespace lanyx_library::text
