// `MathConstants`: the constants of a face's OpenType MATH table for one
// instance, in em, plus the width of the space. A face without MATH table
// gets a complete set derived from its metrics. Made once per instance on
// first request (`FontInstance::math`), immutable afterwards.
//
// `MathTable`: the per-glyph data of the same table (glyph info and glyph
// variants), read on demand record by record. The bytes are untrusted: every
// read stays inside the MATH table, and a truncated array, a coverage miss or
// a zero offset makes that one datum absent, never the whole table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace lanyx_library::text {

class FontInstance;

// (field, byte offset in the MathConstants subtable), in field order.
#define LANYX_MATH_EM_CONSTANTS(X)                      \
  X(axis_height, 12)                                    \
  X(accent_base_height, 16)                             \
  X(flattened_accent_base_height, 20)                   \
  X(subscript_shift_down, 24)                           \
  X(subscript_top_max, 28)                              \
  X(subscript_baseline_drop_min, 32)                    \
  X(superscript_shift_up, 36)                           \
  X(superscript_shift_up_cramped, 40)                   \
  X(superscript_bottom_min, 44)                         \
  X(superscript_baseline_drop_max, 48)                  \
  X(sub_superscript_gap_min, 52)                        \
  X(superscript_bottom_max_with_subscript, 56)          \
  X(space_after_script, 60)                             \
  X(upper_limit_gap_min, 64)                            \
  X(upper_limit_baseline_rise_min, 68)                  \
  X(lower_limit_gap_min, 72)                            \
  X(lower_limit_baseline_drop_min, 76)                  \
  X(stack_top_shift_up, 80)                             \
  X(stack_top_display_style_shift_up, 84)               \
  X(stack_bottom_shift_down, 88)                        \
  X(stack_bottom_display_style_shift_down, 92)          \
  X(stack_gap_min, 96)                                  \
  X(stack_display_style_gap_min, 100)                   \
  X(fraction_numerator_shift_up, 120)                   \
  X(fraction_numerator_display_style_shift_up, 124)     \
  X(fraction_denominator_shift_down, 128)               \
  X(fraction_denominator_display_style_shift_down, 132) \
  X(fraction_numerator_gap_min, 136)                    \
  X(fraction_num_display_style_gap_min, 140)            \
  X(fraction_rule_thickness, 144)                       \
  X(fraction_denominator_gap_min, 148)                  \
  X(fraction_denom_display_style_gap_min, 152)          \
  X(skewed_fraction_vertical_gap, 160)                  \
  X(skewed_fraction_horizontal_gap, 156)                \
  X(overbar_vertical_gap, 164)                          \
  X(overbar_rule_thickness, 168)                        \
  X(overbar_extra_ascender, 172)                        \
  X(underbar_vertical_gap, 176)                         \
  X(underbar_rule_thickness, 180)                       \
  X(underbar_extra_descender, 184)                      \
  X(radical_vertical_gap, 188)                          \
  X(radical_display_style_vertical_gap, 192)            \
  X(radical_rule_thickness, 196)                        \
  X(radical_extra_ascender, 200)                        \
  X(radical_kern_before_degree, 204)                    \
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

class Face;

// The corners of a glyph's cut-in kerns, in the order the kern records list them.
enum class MathCorner : uint8_t { TopRight, TopLeft, BottomRight, BottomLeft };

// A corner's kern: `kerns[i]` applies up to `heights[i]`, the last kern above
// every height (one more kern than heights). Font units.
struct MathKern {
  std::vector<int16_t> heights;
  std::vector<int16_t> kerns;
};

struct MathGlyphVariant {
  uint16_t glyph = 0;
  uint16_t advance = 0;  // along the construction's axis, font units
  friend bool operator==(const MathGlyphVariant&, const MathGlyphVariant&) = default;
};

struct MathGlyphPart {
  uint16_t glyph = 0;
  uint16_t start_connector = 0, end_connector = 0, full_advance = 0;
  bool extender = false;
  friend bool operator==(const MathGlyphPart&, const MathGlyphPart&) = default;
};

// An assembly laid out for a length: its glyphs in order with their advances
// along the axis, and the length they make.
struct AssemblyLayout {
  struct Piece {
    uint16_t glyph = 0;
    size_t part = 0;     // index of the part it repeats
    double advance = 0;  // the part's full advance less its share of the overlap
  };
  std::vector<Piece> pieces;
  double full = 0;
  size_t repeats = 0;          // how often each extender was repeated
  bool small_overlap = false;  // some connection overlaps less than the minimum
  bool cut = false;            // the assembly was cut at the glyph limit
};

struct MathGlyphAssembly {
  int16_t italics_correction = 0;
  std::vector<MathGlyphPart> parts;

  // The most extenders repeated and the most glyphs an assembly builds: a
  // font may ask for far more (thousands of parts, each repeated as often),
  // and is cut at these with a warning.
  static constexpr size_t kMaxRepeats = 1024;
  static constexpr size_t kMaxGlyphs = 4096;

  // The fewest repeats of the extenders (at most `kMaxRepeats`) whose
  // connections, stretched up to their overlap less `min_overlap`, reach
  // `target`, and the advances that spread the length over them. Lengths
  // are font units times `scale`. Linear in the number of parts, whatever
  // the target: the length grows linearly with the repeats, so their count
  // is found in closed form.
  AssemblyLayout layout(double min_overlap, double scale, double target) const;
};

// A glyph's construction along one axis: larger variants in growing order,
// and optionally an assembly of parts.
struct MathGlyphConstruction {
  std::vector<MathGlyphVariant> variants;
  std::optional<MathGlyphAssembly> assembly;
};

class MathTable {
 public:
  // The face's MATH table; nothing when it has none.
  static std::optional<MathTable> of(const Face& face);
  explicit MathTable(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // Glyph info. All values in font units; nothing where the table has none
  // for the glyph.
  std::optional<int16_t> italics_correction(uint16_t glyph) const;
  std::optional<int16_t> top_accent_attachment(uint16_t glyph) const;
  bool is_extended_shape(uint16_t glyph) const;
  // Whether the glyph info holds kern info at all.
  bool has_kern_info() const;
  std::optional<MathKern> kern(uint16_t glyph, MathCorner corner) const;

  // Glyph variants. The minimum connector overlap is 0 without a variants table.
  bool has_variants() const;
  uint16_t min_connector_overlap() const;
  // The construction along the vertical or the horizontal axis, when the
  // glyph is covered, its offset is nonzero and its header can be read.
  std::optional<MathGlyphConstruction> construction(uint16_t glyph, bool vertical) const;

 private:
  // Offset of a subtable of the glyph info (field k), absolute; nothing when absent.
  std::optional<size_t> glyph_info_sub(size_t field) const;
  std::optional<size_t> sub(size_t base, size_t field_at) const;
  // Index of `glyph` in the coverage table at `at`.
  std::optional<uint16_t> coverage_index(size_t at, uint16_t glyph) const;
  // The value of the `index`th MathValueRecord of an array at `at` of `count` records.
  std::optional<int16_t> value_in(size_t at, uint16_t glyph) const;
  std::span<const uint8_t> bytes_;
};

}  // namespace lanyx_library::text
