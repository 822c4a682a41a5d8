// Math constants read by offset from the MATH table, or derived from the
// metrics when a face has none; the per-glyph data read record by record.
#include "lanyx_library/text/font/math.hpp"

#include <hb.h>

#include <algorithm>
#include <cmath>

#include "lanyx_library/text/font/instance.hpp"

namespace lanyx_library::text {

namespace {

double nan_to_zero(double v) { return std::isnan(v) ? 0.0 : v; }

// The space's advance / upem from the first Unicode subtable that maps it.
double space_advance(const FontInstance& inst) {
  for (const CmapSubtable& s : inst.font().ttf().cmap_subtables()) {
    if (!s.is_unicode()) continue;
    auto g = s.glyph(' ');
    if (!g) continue;
    if (*g >= inst.font().ttf().glyph_count()) return 5.0 / 18.0;
    return inst.to_em(hb_font_get_glyph_h_advance(inst.shaping_face(), *g));
  }
  return 5.0 / 18.0;
}

// The MathConstants subtable, from its start to the end of the MATH table.
std::optional<TableReader> constants_table(const Face& face) {
  auto math = face.table(Tag::of("MATH"));
  if (!math) return std::nullopt;
  TableReader r(*math);
  auto offset = r.u16(4);
  if (!offset || *offset == 0) return std::nullopt;
  auto sub = r.from(*offset);
  if (!sub) return std::nullopt;
  return TableReader(*sub);
}

}  // namespace

// With a constants table, values are read from it and a field cut off by the end counts as 0;
// without one, they are derived from x-height, cap height and underline thickness, or fixed.
std::unique_ptr<MathConstants> MathConstants::make(const FontInstance& inst) {
  auto c = std::make_unique<MathConstants>();
  c->space_width = space_advance(inst);
  const FontMetrics& m = inst.metrics();
  auto em = [&](double units) { return inst.to_em(units); };

  if (auto t = constants_table(inst.font().ttf())) {
    // A MathValueRecord is a signed value followed by a device table offset,
    // which is ignored.
    auto value = [&](size_t at) { return em(t->i16(at).value_or(0)); };
    // Offset 6 is where the table format puts this height; a face with this exact PostScript name
    // has it read from offset 4 instead.
    bool cambria = find_name(inst.font().ttf(), 6) == std::optional<std::string>("CambriaMath");
    c->display_operator_min_height = em(t->u16(cambria ? 4 : 6).value_or(0));
#define LANYX_MATH_READ(name, offset) c->name = value(offset);
    LANYX_MATH_EM_CONSTANTS(LANYX_MATH_READ)
#undef LANYX_MATH_READ
    c->radical_degree_bottom_raise_percent = t->i16(212).value_or(0) / 100.0;
    // A scale-down of 0 would give scripts no size, one above 100 would make
    // them grow: such a value counts as absent.
    auto percent = [&](size_t at, int16_t fallback) {
      // 80 is kept, while 0, 120 or a missing field gives the fallback.
      int16_t v = t->i16(at).value_or(0);
      return v > 0 && v <= 100 ? v : fallback;
    };
    c->script_percent_scale_down = percent(0, 70);
    c->script_script_percent_scale_down = percent(2, 50);
    return c;
  }

  // The underline thickness doubles as the rule thickness. An x-height of 0.5 and a thickness of
  // 0.05 give an axis at 0.25, a subscript top of at most 0.4 and a script gap of 0.2.
  double xh = m.x_height, ch = m.cap_height, t = m.underline.thickness;
  auto z = nan_to_zero;
  c->display_operator_min_height = 0;
  c->axis_height = z(xh / 2);
  c->accent_base_height = xh;
  c->flattened_accent_base_height = ch;
  c->subscript_shift_down = m.subscript ? m.subscript->vertical_offset : -0.2;
  c->subscript_top_max = z(0.8 * xh);
  c->superscript_shift_up = m.superscript ? m.superscript->vertical_offset : 0.5;
  c->superscript_bottom_min = z(xh / 4);
  c->sub_superscript_gap_min = z(4 * t);
  c->superscript_bottom_max_with_subscript = z(0.8 * xh);
  c->space_after_script = 1.0 / 24.0;
  c->stack_gap_min = z(3 * t);
  c->stack_display_style_gap_min = z(7 * t);
  c->fraction_numerator_gap_min = t;
  c->fraction_num_display_style_gap_min = z(3 * t);
  c->fraction_rule_thickness = t;
  c->fraction_denominator_gap_min = t;
  c->fraction_denom_display_style_gap_min = z(3 * t);
  c->skewed_fraction_horizontal_gap = 0.5;
  c->overbar_vertical_gap = z(3 * t);
  c->overbar_rule_thickness = t;
  c->overbar_extra_ascender = t;
  c->underbar_vertical_gap = z(3 * t);
  c->underbar_rule_thickness = t;
  c->underbar_extra_descender = t;
  c->radical_vertical_gap = z(1.25 * t);
  c->radical_display_style_vertical_gap = z(xh / 4 + t);
  c->radical_rule_thickness = t;
  c->radical_extra_ascender = t;
  c->radical_kern_before_degree = 5.0 / 18.0;
  c->radical_kern_after_degree = -10.0 / 18.0;
  c->radical_degree_bottom_raise_percent = 0.6;
  c->script_percent_scale_down = 70;
  c->script_script_percent_scale_down = 50;
  return c;
}

// Picks how often the extenders repeat, then loosens the overlaps to close what is left of the way
// to target. Both target and min_overlap are compared with scaled lengths, so they must be given
// in the scaled unit. No parts give an empty layout.
AssemblyLayout MathGlyphAssembly::layout(double min_overlap, double scale, double target) const {
  AssemblyLayout out;
  if (parts.empty()) return out;
  auto len = [&](uint16_t units) { return double(units) * scale; };
  auto overlap = [&](const MathGlyphPart& p, const MathGlyphPart& q) {
    return std::min(len(p.end_connector), len(q.start_connector));
  };
  // One connection's length and stretch, and whether it overlaps too little.
  struct Sums {
    double full = 0, growable = 0;
    bool small = false;
  };
  // Counts p with its tightest overlap and records how far that could loosen. An advance of 100,
  // an overlap of 30 and a minimum of 10 add 70 to full and 20 to growable.
  auto connect = [&](Sums& s, const MathGlyphPart& p, const MathGlyphPart& q) {
    double o = overlap(p, q);
    if (o < min_overlap) s.small = true;
    s.full += len(p.full_advance) - o;
    s.growable += std::max(o - min_overlap, 0.0);
  };
  // The sums for the part sequence with each extender repeated n times:
  // exact for 0 and 1; from 1 on each further repeat of an extender adds
  // one more copy of it and its connection to itself.
  auto sums_at = [&](size_t n) {
    Sums s;
    const MathGlyphPart* prev = nullptr;
    for (const MathGlyphPart& p : parts) {
      if (p.extender && n == 0) continue;
      if (prev) connect(s, *prev, p);
      prev = &p;
    }
    s.full += len(prev->full_advance);
    return s;
  };
  Sums zero = sums_at(0), one = sums_at(1);
  Sums step;
  size_t extenders = 0;
  for (const MathGlyphPart& p : parts) {
    if (!p.extender) continue;
    ++extenders;
    connect(step, p, p);
  }
  // Extends the count from 1 without walking the parts: with one.full 200 and step.full 70, three
  // repeats give 340. An extender first meets itself at two copies, so step.small counts from
  // there.
  auto at = [&](size_t n) {
    if (n == 0) return zero;
    Sums s = one;
    double k = double(n - 1);
    s.full += k * step.full;
    s.growable += k * step.growable;
    s.small = one.small || (n >= 2 && step.small);
    return s;
  };
  auto reaches = [&](const Sums& s) { return s.full + s.growable >= target; };

  // The first n whose length, stretched as far as it goes, reaches the target.
  size_t n = 0;
  if (!reaches(zero) && extenders > 0) {
    // Stands when no finite count helps: repeats that add no length, or a target that is not
    // finite.
    n = kMaxRepeats;
    if (reaches(one)) {
      n = 1;
    } else if (double per = step.full + step.growable; per > 0 && std::isfinite(target)) {
      // Solves for the count directly: 200 reached with one repeat, 70 per further one and a
      // target of 500 give ceil(300 / 70) + 1 = 6, which reaches 550 where 5 repeats reach 480.
      double need = std::ceil((target - one.full - one.growable) / per) + 1;
      if (need < double(kMaxRepeats)) n = size_t(std::max(need, 1.0));
      // Rounding may put the estimate one off either way.
      while (n > 1 && reaches(at(n - 1))) --n;
      while (n < kMaxRepeats && !reaches(at(n))) ++n;
    }
  } else if (!reaches(zero)) {
    n = kMaxRepeats;
  }
  Sums measured = at(n);
  out.small_overlap = zero.small || (n >= 1 && measured.small);

  size_t fixed = parts.size() - extenders;
  if (fixed + n * extenders > kMaxGlyphs) {
    out.cut = true;
    // Shares the room left by the fixed parts among the extenders, rounding down: room for 96 and
    // 3 extenders give 32. The sums are then taken again for the smaller count.
    n = extenders > 0 && fixed < kMaxGlyphs ? (kMaxGlyphs - fixed) / extenders : 0;
    measured = at(n);
  }
  out.repeats = n;

  double full = measured.full;
  double ratio = 0;
  if (full < target) {
    // The share of the available stretch to use: 340 long with 60 of stretch and a target of 370
    // gives 0.5. It stops at 1, so a target out of reach leaves the layout short.
    ratio = measured.growable > 0 ? std::min((target - full) / measured.growable, 1.0) : 1.0;
    full += ratio * measured.growable;
  }

  // The pieces, cut at the glyph limit when even the fixed parts exceed it.
  const MathGlyphPart* prev = nullptr;
  auto emit = [&](const MathGlyphPart& p, size_t index) {
    if (prev) {
      double o = overlap(*prev, p);
      // Charged to the previous piece, because its advance places the next one. An overlap of 30
      // with a minimum of 10 shrinks to 20 at ratio 0.5, and to 10 at ratio 1.
      out.pieces.back().advance -= o - ratio * (o - min_overlap);
    }
    out.pieces.push_back({p.glyph, index, len(p.full_advance)});
    prev = &p;
  };
  for (size_t i = 0; i < parts.size() && out.pieces.size() < kMaxGlyphs; ++i) {
    size_t copies = parts[i].extender ? n : 1;
    for (size_t c = 0; c < copies && out.pieces.size() < kMaxGlyphs; ++c) emit(parts[i], i);
  }
  // Here fixed parts were dropped, so the sums taken over all parts no longer describe the pieces.
  if (out.cut && fixed > kMaxGlyphs) {
    full = 0;
    for (const auto& piece : out.pieces) full += piece.advance;
  }
  out.full = full;
  return out;
}

std::optional<MathTable> MathTable::of(const Face& face) {
  auto math = face.table(Tag::of("MATH"));
  if (!math) return std::nullopt;
  return MathTable(*math);
}

// Every position below is absolute within the MATH table; offsets in the
// font are added to the start of the subtable they are relative to.
std::optional<size_t> MathTable::sub(size_t base, size_t field_at) const {
  auto off = TableReader(bytes_).u16(base + field_at);
  if (!off || *off == 0) return std::nullopt;
  size_t at = base + *off;
  // This vouches for the first byte of the subtable alone; each reader still has to check its own
  // extent.
  if (at >= bytes_.size()) return std::nullopt;
  return at;
}

// Byte 6 of the header leads to the glyph info, whose 16-bit offsets are picked by field: 0
// italics corrections, 1 top accents, 2 extended shapes, 3 kern info.
std::optional<size_t> MathTable::glyph_info_sub(size_t field) const {
  auto info = sub(0, 6);
  if (!info) return std::nullopt;
  return sub(*info, 2 * field);
}

// Binary search, so it relies on the glyphs being sorted in the font; in an unsorted table a glyph
// may be missed, but no read leaves the checked range.
std::optional<uint16_t> MathTable::coverage_index(size_t at, uint16_t glyph) const {
  TableReader r(bytes_);
  auto format = r.u16(at);
  auto count = r.u16(at + 2);
  if (!format || !count) return std::nullopt;
  if (*format == 1) {
    if (!r.has(at + 4, size_t(*count) * 2)) return std::nullopt;
    size_t lo = 0, hi = *count;
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      uint16_t g = *r.u16(at + 4 + 2 * mid);
      if (g == glyph) return uint16_t(mid);
      if (g < glyph)
        lo = mid + 1;
      else
        hi = mid;
    }
    return std::nullopt;
  }
  if (*format == 2) {
    if (!r.has(at + 4, size_t(*count) * 6)) return std::nullopt;
    size_t lo = 0, hi = *count;
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      // A record is start, end and the index of start: for 20 to 29 with index 5, glyph 23 gets 8.
      size_t rec = at + 4 + 6 * mid;
      uint16_t start = *r.u16(rec), end = *r.u16(rec + 2);
      if (glyph < start)
        hi = mid;
      else if (glyph > end)
        lo = mid + 1;
      else
        return uint16_t(*r.u16(rec + 4) + (glyph - start));
    }
  }
  return std::nullopt;
}

std::optional<int16_t> MathTable::value_in(size_t at, uint16_t glyph) const {
  TableReader r(bytes_);
  auto coverage = sub(at, 0);
  auto count = r.u16(at + 2);
  if (!coverage || !count) return std::nullopt;
  auto index = coverage_index(*coverage, glyph);
  // The coverage and the value array have separate sizes in the font, so an index past the count
  // is refused.
  if (!index || *index >= *count) return std::nullopt;
  // A MathValueRecord: the value, then a device table offset that is ignored.
  return r.i16(at + 4 + 4 * size_t(*index));
}

std::optional<int16_t> MathTable::italics_correction(uint16_t glyph) const {
  auto at = glyph_info_sub(0);
  return at ? value_in(*at, glyph) : std::nullopt;
}

std::optional<int16_t> MathTable::top_accent_attachment(uint16_t glyph) const {
  auto at = glyph_info_sub(1);
  return at ? value_in(*at, glyph) : std::nullopt;
}

bool MathTable::is_extended_shape(uint16_t glyph) const {
  auto at = glyph_info_sub(2);
  return at && coverage_index(*at, glyph).has_value();
}

bool MathTable::has_kern_info() const { return glyph_info_sub(3).has_value(); }

std::optional<MathKern> MathTable::kern(uint16_t glyph, MathCorner corner) const {
  auto info = glyph_info_sub(3);
  if (!info) return std::nullopt;
  TableReader r(bytes_);
  auto coverage = sub(*info, 0);
  auto count = r.u16(*info + 2);
  if (!coverage || !count) return std::nullopt;
  auto index = coverage_index(*coverage, glyph);
  if (!index || *index >= *count) return std::nullopt;
  // Eight bytes per glyph, one 16-bit offset for each of four corners, in the order of
  // MathCorner's values.
  size_t record = *info + 4 + 8 * size_t(*index);
  if (!r.has(record, 8)) return std::nullopt;
  // The kern tables are relative to the kern info, not to the record.
  uint16_t off = *r.u16(record + 2 * size_t(corner));
  if (off == 0) return std::nullopt;
  size_t table = *info + off;
  auto heights = r.u16(table);
  // Heights are followed by one more kern than there are heights, four bytes each: 2 heights take
  // 5 records, 20 bytes.
  if (!heights || !r.has(table + 2, (2 * size_t(*heights) + 1) * 4)) return std::nullopt;
  MathKern k;
  k.heights.reserve(*heights);
  k.kerns.reserve(size_t(*heights) + 1);
  for (size_t i = 0; i < *heights; ++i) k.heights.push_back(*r.i16(table + 2 + 4 * i));
  for (size_t i = 0; i <= *heights; ++i) k.kerns.push_back(*r.i16(table + 2 + 4 * (*heights + i)));
  return k;
}

bool MathTable::has_variants() const { return sub(0, 8).has_value(); }

// In font units, so it has to be scaled before it is passed to layout; 0 when the font has no
// variants table.
uint16_t MathTable::min_connector_overlap() const {
  auto at = sub(0, 8);
  return at ? TableReader(bytes_).u16(*at).value_or(0) : 0;
}

std::optional<MathGlyphConstruction> MathTable::construction(uint16_t glyph, bool vertical) const {
  auto variants = sub(0, 8);
  if (!variants) return std::nullopt;
  TableReader r(bytes_);
  size_t v = *variants;
  auto coverage = sub(v, vertical ? 2 : 4);
  auto vert_count = r.u16(v + 6);
  auto horiz_count = r.u16(v + 8);
  if (!coverage || !vert_count || !horiz_count) return std::nullopt;
  auto index = coverage_index(*coverage, glyph);
  uint16_t count = vertical ? *vert_count : *horiz_count;
  if (!index || *index >= count) return std::nullopt;
  // The vertical offsets come first and the horizontal ones follow: with 3 vertical entries the
  // horizontal array starts at v + 16.
  size_t offsets = v + 10 + (vertical ? 0 : 2 * size_t(*vert_count));
  auto at = sub(v, offsets - v + 2 * size_t(*index));
  if (!at) return std::nullopt;
  size_t c = *at;
  auto variant_count = r.u16(c + 2);
  if (!r.u16(c) || !variant_count) return std::nullopt;

  MathGlyphConstruction out;
  // A list cut off by the end of the table is left out as a whole, and the assembly is still read.
  if (r.has(c + 4, size_t(*variant_count) * 4)) {
    out.variants.reserve(*variant_count);
    for (size_t i = 0; i < *variant_count; ++i) out.variants.push_back({*r.u16(c + 4 + 4 * i), *r.u16(c + 6 + 4 * i)});
  }
  if (auto a = sub(c, 0)) {
    auto parts = r.u16(*a + 4);
    // Ten bytes per part; passing also covers the six header bytes before them, so the reads below
    // cannot come back empty.
    if (parts && r.has(*a + 6, size_t(*parts) * 10)) {
      MathGlyphAssembly assembly;
      assembly.italics_correction = *r.i16(*a);
      assembly.parts.reserve(*parts);
      for (size_t i = 0; i < *parts; ++i) {
        size_t p = *a + 6 + 10 * i;
        assembly.parts.push_back({*r.u16(p), *r.u16(p + 2), *r.u16(p + 4), *r.u16(p + 6), (*r.u16(p + 8) & 1) != 0});
      }
      out.assembly = std::move(assembly);
    }
  }
  return out;
}

}  // namespace lanyx_library::text
