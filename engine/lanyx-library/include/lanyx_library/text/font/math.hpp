// `MathConstants`: the constants of a face's OpenType MATH table for one
// instance, in em, plus the width of the space. A face without MATH table
// gets a complete set derived from its metrics. Made once per instance on
// first request (`FontInstance::math`), immutable afterwards.
#pragma once

#include <cstdint>
#include <memory>

namespace lanyx_library::text {

class FontInstance;

// (field, byte offset in the MathConstants subtable), in field order.
#define LANYX_MATH_EM_CONSTANTS(X)                 \
  X(axis_height, 12)                               \
  X(accent_base_height, 16)                        \
  X(flattened_accent_base_height, 20)              \
  X(subscript_shift_down, 24)                      \
  X(subscript_top_max, 28)                         \
  X(subscript_baseline_drop_min, 32)               \
  X(superscript_shift_up, 36)                      \
  X(superscript_shift_up_cramped, 40)              \
  X(superscript_bottom_min, 44)                    \
  X(superscript_baseline_drop_max, 48)             \
  X(sub_superscript_gap_min, 52)                   \
  X(superscript_bottom_max_with_subscript, 56)     \
  X(space_after_script, 60)                        \
  X(upper_limit_gap_min, 64)                       \
  X(upper_limit_baseline_rise_min, 68)             \
  X(lower_limit_gap_min, 72)                       \
  X(lower_limit_baseline_drop_min, 76)             \
  X(stack_top_shift_up, 80)                        \
  X(stack_top_display_style_shift_up, 84)          \
  X(stack_bottom_shift_down, 88)                   \
  X(stack_bottom_display_style_shift_down, 92)     \
  X(stack_gap_min, 96)                             \
  X(stack_display_style_gap_min, 100)              \
  X(fraction_numerator_shift_up, 120)              \
  X(fraction_numerator_display_style_shift_up, 124) \
  X(fraction_denominator_shift_down, 128)          \
  X(fraction_denominator_display_style_shift_down, 132) \
  X(fraction_numerator_gap_min, 136)               \
  X(fraction_num_display_style_gap_min, 140)       \
  X(fraction_rule_thickness, 144)                  \
  X(fraction_denominator_gap_min, 148)             \
  X(fraction_denom_display_style_gap_min, 152)     \
  X(skewed_fraction_vertical_gap, 160)             \
  X(skewed_fraction_horizontal_gap, 156)           \
  X(overbar_vertical_gap, 164)                     \
  X(overbar_rule_thickness, 168)                   \
  X(overbar_extra_ascender, 172)                   \
  X(underbar_vertical_gap, 176)                    \
  X(underbar_rule_thickness, 180)                  \
  X(underbar_extra_descender, 184)                 \
  X(radical_vertical_gap, 188)                     \
  X(radical_display_style_vertical_gap, 192)       \
  X(radical_rule_thickness, 196)                   \
  X(radical_extra_ascender, 200)                   \
  X(radical_kern_before_degree, 204)               \
  X(radical_kern_after_degree, 208)

struct MathConstants {
  double space_width = 0;
  double display_operator_min_height = 0;
#define LANYX_MATH_FIELD(name, offset) double name = 0;
  LANYX_MATH_EM_CONSTANTS(LANYX_MATH_FIELD)
#undef LANYX_MATH_FIELD
  double radical_degree_bottom_raise_percent = 0;  // a ratio
  int16_t script_percent_scale_down = 0;
  int16_t script_script_percent_scale_down = 0;

  static std::unique_ptr<MathConstants> make(const FontInstance& instance);
};

}  // namespace lanyx_library::text
