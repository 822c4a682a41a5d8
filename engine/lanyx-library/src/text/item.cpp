// Hashes of fonts and text items (stand-ins, see the header).
#include "lanyx_library/text/item.hpp"

namespace lanyx_library::text {

using lanyx_utils::hash::DynSink;

namespace {
template <size_t N>
void fixed_bytes(DynSink& h, const std::array<uint8_t, N>& bytes) {
  h.write_usize(N);
  h.write(bytes.data(), N);
}
}  // namespace

void ItemFont::hash_into(DynSink& h) const {
  h.write_u128(rec->data_hash);
  h.write_u32(rec->index);
  h.write_usize(rec->variations.size());
  for (const auto& [tag, value] : rec->variations) {
    fixed_bytes(h, tag);
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    h.write_u32(bits);
  }
}

void TextItem::hash_into(DynSink& h) const {
  font.hash_into(h);
  size.hash_into(h);
  fill.hash_into(h);
  lanyx_utils::hash::feed(h, stroke);
  fixed_bytes(h, lang.code);
  h.write_u8(lang.len);
  if (region) {
    h.write_discriminant(1);
    fixed_bytes(h, region->code);
  } else {
    h.write_discriminant(0);
  }
  h.write_str(text.view());
  h.write_usize(glyphs.size());
  for (const Glyph& g : glyphs) {
    h.write_u16(g.id);
    g.x_advance.hash_into(h);
    g.x_offset.hash_into(h);
    g.y_advance.hash_into(h);
    g.y_offset.hash_into(h);
    h.write_u16(g.range_start);
    h.write_u16(g.range_end);
    g.span.hash_into(h);
    h.write_u16(g.span_offset);
  }
}

}  // namespace lanyx_library::text
