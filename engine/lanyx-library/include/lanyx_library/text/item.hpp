// Shaped text runs, as far as frames hold and hash them.
//
// stand-in: the least that text items of frames need of fonts, languages and
// glyphs; the text subsystem replaces this header with the font book, the
// loaded fonts and the real text item.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lanyx_library/foundations/value.hpp"
#include "lanyx_library/visualize/stroke.hpp"

namespace lanyx_library::text {

using u128 = unsigned __int128;

// A loaded face: the hash of its data bytes, the face index and the
// variation coordinates (four-byte tag, value).
class FontRecord : public foundations::Shared {
 public:
  u128 data_hash = 0;
  uint32_t index = 0;
  std::vector<std::pair<std::array<uint8_t, 4>, float>> variations;
};
struct ItemFont {
  foundations::Arc<FontRecord> rec;
  void hash_into(lanyx_utils::hash::DynSink& h) const;
};

struct Lang {
  std::array<uint8_t, 3> code{'e', 'n', ' '};
  uint8_t len = 2;
};
struct Region {
  std::array<uint8_t, 2> code{};
};

struct Glyph {
  uint16_t id = 0;
  layout::Em x_advance, x_offset, y_advance, y_offset;
  uint16_t range_start = 0, range_end = 0;
  lanyx_syntax::Span span;
  uint16_t span_offset = 0;
};

struct TextItem {
  ItemFont font;
  layout::Abs size;
  visualize::Paint fill;
  std::optional<visualize::FixedStroke> stroke;
  Lang lang;
  std::optional<Region> region;
  lanyx_utils::Str text;
  std::vector<Glyph> glyphs;
  void hash_into(lanyx_utils::hash::DynSink& h) const;
};

}  // namespace lanyx_library::text
