// Text items: shaped runs of glyphs as frames hold them, one font instance at
// one size with one fill and stroke, with the text and language they came
// from. Positions inside an item are y-up; frames are y-down, and `bbox`
// converts. Items are values: clones share the glyph list (copied on
// write), font, paint and text; any thread may read and measure them.
#pragma once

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

// The fields are ordered for size: a glyph takes 48 bytes, not 64.
struct Glyph {
  layout::Em x_advance, x_offset, y_advance, y_offset;
  lanyx_syntax::Span span;
  uint16_t id = 0;
  // Byte range of the glyph's characters in the item's text (saturating).
  uint16_t range_start = 0, range_end = 0;
  uint16_t span_offset = 0;
};
static_assert(sizeof(Glyph) == 48);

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
