// Text items: shaped runs of glyphs as frames hold them, one font instance at
// one size with one fill and stroke, with the text and language they came
// from. Positions inside an item are y-up; frames are y-down, and `bbox`
// converts. Items are values: clones share the glyph list (copied on
// write), font, paint and text; any thread may read and measure them.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lanyx_library/foundations/value.hpp"
#include "lanyx_library/layout/geom.hpp"
#include "lanyx_library/text/font/instance.hpp"
#include "lanyx_library/text/lang.hpp"
#include "lanyx_library/visualize/stroke.hpp"
#include "lanyx_utils/boxed.hpp"
#include "lanyx_utils/cow_vec.hpp"

namespace lanyx_library::text {

// An em length in four bytes with no loss. A value a float holds exactly
// (zero above all) is kept as that float; any other is kept once in a table
// shared by the process and stored as its index in a NaN pattern, which no
// em value has. For the vertical advance and offset of glyphs, which are
// nearly always zero, so the table stays small.
class CompactEm {
 public:
  CompactEm() = default;
  CompactEm(layout::Em v) : bits_(encode(v.get())) {}  // NOLINT: reads as an em length
  CompactEm& operator=(layout::Em v) {
    bits_ = encode(v.get());
    return *this;
  }

  double get() const { return is_indexed(bits_) ? lookup(bits_) : std::bit_cast<float>(bits_); }
  layout::Em em() const { return layout::Em::of(get()); }
  operator layout::Em() const { return em(); }  // NOLINT
  bool is_zero() const { return get() == 0.0; }
  layout::Abs at(layout::Abs font_size) const { return em().at(font_size); }
  CompactEm& operator+=(layout::Em d) { return *this = em() + d; }

  friend bool operator==(CompactEm a, CompactEm b) { return a.em() == b.em(); }
  friend bool operator==(CompactEm a, layout::Em b) { return a.em() == b; }
  template <class H>
  void hash_into(H& h) const {
    em().hash_into(h);
  }

 private:
  static constexpr uint32_t kQuietNan = 0x7FC00000u;
  static bool is_indexed(uint32_t bits) { return (bits & kQuietNan) == kQuietNan; }
  static uint32_t encode(double v) {
    float f = static_cast<float>(v);
    double back = f;
    if (std::bit_cast<uint64_t>(back) == std::bit_cast<uint64_t>(v)) return std::bit_cast<uint32_t>(f);
    return intern(v);
  }
  static uint32_t intern(double v);
  static double lookup(uint32_t bits);

  uint32_t bits_ = 0;
};

// The fields are ordered for size: a glyph takes 40 bytes, not 64.
struct Glyph {
  layout::Em x_advance, x_offset;
  CompactEm y_advance, y_offset;
  lanyx_syntax::Span span;
  uint16_t id = 0;
  // Byte range of the glyph's characters in the item's text (saturating).
  uint16_t range_start = 0, range_end = 0;
  uint16_t span_offset = 0;
};
static_assert(sizeof(Glyph) == 40);

struct TextItem {
  FontInstance font;
  layout::Abs size;
  visualize::Paint fill;
  // Boxed: text is seldom stroked, and items are many.
  lanyx_utils::Boxed<visualize::FixedStroke> stroke;
  Lang lang;
  std::optional<Region> region;
  lanyx_utils::Str text;
  lanyx_utils::CowVec<Glyph> glyphs;

  // The sum of the advances at the item's size.
  layout::Abs width() const;
  // The box of the glyph outlines, in frame orientation (memoised).
  std::pair<layout::Point, layout::Point> bbox() const;
  // "Text(" with the text quoted and escaped, then ")".
  std::string debug() const;
  void hash_into(lanyx_utils::hash::DynSink& h) const;
};

}  // namespace lanyx_library::text
