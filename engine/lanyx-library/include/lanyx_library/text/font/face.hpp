// `Face`: one face of an OpenType or TrueType file, checked at the boundary.
//
// Font bytes are untrusted. `Face::parse` is the one pass that checks them:
// the collection header (when there is one) and the face index, the table
// directory, and the tables every later reader relies on (head, hhea, maxp).
// After it succeeds, every table record lies inside the data, `table` hands
// out a span that is wholly inside the file, units per em is within 16..16384,
// and the number of glyphs is known. Readers of single tables (name, OS/2,
// post, cmap, fvar, MATH, vmtx) check their own offsets against those spans
// and treat a table too short for what they read as absent. Nothing here
// throws or reads out of bounds, whatever the bytes.
//
// A face borrows the bytes it was parsed from; the owner (`Font`) keeps them
// alive. Immutable after parsing; any thread may read it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lanyx_library/text/font/variant.hpp"

namespace lanyx_library::text {

// Bounds-checked big-endian reads over one table; out of range reads give
// nothing.
class TableReader {
 public:
  TableReader() = default;
  explicit TableReader(std::span<const uint8_t> data) : data_(data) {}
  size_t size() const { return data_.size(); }
  bool has(size_t offset, size_t n) const { return offset <= data_.size() && n <= data_.size() - offset; }
  std::optional<uint8_t> u8(size_t at) const;
  std::optional<uint16_t> u16(size_t at) const;
  std::optional<int16_t> i16(size_t at) const;
  std::optional<uint32_t> u32(size_t at) const;
  // The bytes [at, at + n), or nothing when they do not fit.
  std::optional<std::span<const uint8_t>> sub(size_t at, size_t n) const;
  // The bytes from `at` to the end.
  std::optional<std::span<const uint8_t>> from(size_t at) const;
  std::span<const uint8_t> bytes() const { return data_; }

 private:
  std::span<const uint8_t> data_;
};

struct NameRecord {
  uint16_t platform = 0, encoding = 0, language = 0, name_id = 0;
  std::span<const uint8_t> bytes;
};

struct CmapSubtable {
  uint16_t platform = 0, encoding = 0, format = 0;
  std::span<const uint8_t> data;  // from the subtable's start to the end of cmap
  bool is_unicode() const;
  // Calls `visit` for every code point the subtable maps to a glyph other
  // than 0, in subtable order, at most `limit` times; returns the count.
  size_t code_points(size_t limit, void (*visit)(void*, uint32_t), void* ctx) const;
  // The glyph of a code point, if mapped.
  std::optional<uint16_t> glyph(uint32_t c) const;
};

struct Os2 {
  uint16_t version = 0, weight_class = 0, width_class = 0, fs_selection = 0;
  int16_t typo_ascender = 0, typo_descender = 0;
  int16_t x_height = 0, cap_height = 0;  // version 2 and later, else 0
  int16_t sub_x_size = 0, sub_y_size = 0, sub_x_offset = 0, sub_y_offset = 0;
  int16_t sup_x_size = 0, sup_y_size = 0, sup_x_offset = 0, sup_y_offset = 0;
  int16_t strikeout_size = 0, strikeout_position = 0;
  bool serif = false;  // PANOSE says Latin text with a serif style
};

struct Post {
  int16_t underline_position = 0, underline_thickness = 0;
  bool fixed_pitch = false;
};

struct AxisRecord {
  Tag tag;
  float min = 0, def = 0, max = 0;
};

class Face {
 public:
  // Face `index` of `data`, or nothing when the bytes are not a font face.
  static std::optional<Face> parse(std::span<const uint8_t> data, uint32_t index);

  std::span<const uint8_t> data() const { return data_; }
  uint32_t index() const { return index_; }
  // The raw bytes of a table, or nothing when the face has none.
  std::optional<std::span<const uint8_t>> table(Tag tag) const;
  bool has_table(Tag tag) const { return table(tag).has_value(); }

  uint16_t units_per_em() const { return units_per_em_; }
  uint16_t glyph_count() const { return glyph_count_; }
  int16_t hhea_ascender() const { return hhea_ascender_; }
  int16_t hhea_descender() const { return hhea_descender_; }

  std::vector<NameRecord> names() const;
  std::vector<CmapSubtable> cmap_subtables() const;
  std::optional<Os2> os2() const;
  std::optional<Post> post() const;
  // The fvar axis records; empty without fvar or when it holds no whole record.
  std::vector<AxisRecord> axes() const;
  // The glyph of a character through the Unicode cmap subtables.
  std::optional<uint16_t> glyph_of(uint32_t c) const;

 private:
  struct Record {
    Tag tag;
    uint32_t offset, length;
  };
  std::span<const uint8_t> data_;
  uint32_t index_ = 0;
  std::vector<Record> tables_;
  uint16_t units_per_em_ = 1000, glyph_count_ = 0;
  int16_t hhea_ascender_ = 0, hhea_descender_ = 0;
};

}  // namespace lanyx_library::text
