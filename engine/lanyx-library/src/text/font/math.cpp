// Math constants read by offset from the MATH table, or derived from the
// metrics when a face has none.
#include "lanyx_library/text/font/math.hpp"

#include <hb.h>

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

std::unique_ptr<MathConstants> MathConstants::make(const FontInstance& inst) {
  auto c = std::make_unique<MathConstants>();
  c->space_width = space_advance(inst);
  const FontMetrics& m = inst.metrics();
  auto em = [&](double units) { return inst.to_em(units); };

  if (auto t = constants_table(inst.font().ttf())) {
    // A MathValueRecord is a signed value followed by a device table offset,
    // which is ignored.
    auto value = [&](size_t at) { return em(t->i16(at).value_or(0)); };
    bool cambria = find_name(inst.font().ttf(), 6) == std::optional<std::string>("CambriaMath");
    c->display_operator_min_height = em(t->u16(cambria ? 4 : 6).value_or(0));
#define LANYX_MATH_READ(name, offset) c->name = value(offset);
    LANYX_MATH_EM_CONSTANTS(LANYX_MATH_READ)
#undef LANYX_MATH_READ
    c->radical_degree_bottom_raise_percent = t->i16(212).value_or(0) / 100.0;
    c->script_percent_scale_down = t->i16(0).value_or(0);
    c->script_script_percent_scale_down = t->i16(2).value_or(0);
    return c;
  }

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

}  // namespace lanyx_library::text
