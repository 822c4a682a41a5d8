// The boundary check of font bytes and the readers of the raw tables that
// the shaper does not expose (name, OS/2, post, cmap, fvar).
#include "lanyx_library/text/font/face.hpp"

#include <algorithm>

namespace lanyx_library::text {

namespace {

// Named limits on hostile input, kept together.
constexpr uint32_t kMaxCollectionFaces = 4096;
constexpr uint32_t kLastCodePoint = 0x10FFFF;
// Mappings visited in one subtable walk: overlapping or repeated ranges in a
// hostile cmap must not make a walk unbounded.
constexpr size_t kMaxCmapVisits = 4 * (size_t(kLastCodePoint) + 1);

// parse() refuses a face that lacks any of these three tables.
constexpr Tag kHead = Tag::of("head"), kHhea = Tag::of("hhea"), kMaxp = Tag::of("maxp");

}  // namespace

std::optional<uint8_t> TableReader::u8(size_t at) const {
  if (!has(at, 1)) return std::nullopt;
  return data_[at];
}
std::optional<uint16_t> TableReader::u16(size_t at) const {
  // Font data is big-endian: the bytes 0x01 0x2C give 300.
  if (!has(at, 2)) return std::nullopt;
  return uint16_t(data_[at] << 8 | data_[at + 1]);
}
std::optional<int16_t> TableReader::i16(size_t at) const {
  auto v = u16(at);
  if (!v) return std::nullopt;
  // Reinterprets the same 16 bits as two's complement, so 0xFF38 becomes -200.
  return int16_t(*v);
}
std::optional<uint32_t> TableReader::u32(size_t at) const {
  if (!has(at, 4)) return std::nullopt;
  // The casts come before the shifts because a byte would otherwise promote to signed int, where
  // 0x80 shifted by 24 does not fit.
  return uint32_t(data_[at]) << 24 | uint32_t(data_[at + 1]) << 16 | uint32_t(data_[at + 2]) << 8 | data_[at + 3];
}
std::optional<std::span<const uint8_t>> TableReader::sub(size_t at, size_t n) const {
  if (!has(at, n)) return std::nullopt;
  return data_.subspan(at, n);
}
std::optional<std::span<const uint8_t>> TableReader::from(size_t at) const {
  // An offset equal to the size is allowed and gives an empty span.
  if (at > data_.size()) return std::nullopt;
  return data_.subspan(at);
}

// Accepts a single font, for which index must be 0, or a collection, where index picks the face.
// The Face keeps a view of data and no copy, so the bytes must outlive it and all spans it
// returns.
std::optional<Face> Face::parse(std::span<const uint8_t> data, uint32_t index) {
  TableReader file(data);
  auto magic = file.u32(0);
  if (!magic) return std::nullopt;
  size_t start = 0;
  if (*magic == Tag::of("ttcf").number()) {
    auto count = file.u32(8);
    if (!count || index >= *count || index >= kMaxCollectionFaces) return std::nullopt;
    // The offsets of the faces start at byte 12, four bytes each, so index 2 is read at byte 20.
    auto off = file.u32(12 + size_t(index) * 4);
    if (!off) return std::nullopt;
    start = *off;
  } else if (index != 0) {
    return std::nullopt;
  }
  auto version = file.u32(start);
  if (!version || (*version != 0x00010000 && *version != Tag::of("OTTO").number() && *version != Tag::of("true").number()))
    return std::nullopt;
  auto num_tables = file.u16(start + 4);
  if (!num_tables) return std::nullopt;

  Face face;
  face.data_ = data;
  face.index_ = index;
  for (size_t i = 0; i < *num_tables; ++i) {
    // Records of 16 bytes follow a 12-byte header. The field at rec + 4, a checksum, is not read.
    size_t rec = start + 12 + i * 16;
    auto tag = file.u32(rec);
    auto off = file.u32(rec + 8);
    auto len = file.u32(rec + 12);
    // A directory that is cut short rejects the face, while a single record with a bad range only
    // loses that table. Offsets count from the start of the file even in a collection, which lets
    // faces share tables.
    if (!tag || !off || !len) return std::nullopt;
    // A record that points outside the file is treated as missing.
    if (!file.has(*off, *len)) continue;
    Tag t;
    for (int b = 0; b < 4; ++b) t.bytes[b] = uint8_t(*tag >> (24 - 8 * b));
    face.tables_.push_back({t, *off, *len});
  }

  auto head = face.table(kHead);
  auto hhea = face.table(kHhea);
  auto maxp = face.table(kMaxp);
  if (!head || !hhea || !maxp) return std::nullopt;
  TableReader h(*head), hh(*hhea), mp(*maxp);
  auto upem = h.u16(18);
  // The range also rules out zero, so code that divides by the units per em can rely on it.
  if (h.size() < 54 || !upem || *upem < 16 || *upem > 16384) return std::nullopt;
  auto glyphs = mp.u16(4);
  auto asc = hh.i16(4), desc = hh.i16(6);
  if (hh.size() < 36 || !glyphs || !asc || !desc) return std::nullopt;
  face.units_per_em_ = *upem;
  face.glyph_count_ = *glyphs;
  face.hhea_ascender_ = *asc;
  face.hhea_descender_ = *desc;
  return face;
}

std::optional<std::span<const uint8_t>> Face::table(Tag tag) const {
  // parse() kept only records whose range passed has(), so subspan needs no further check. If a
  // tag repeats, the first record wins.
  for (const Record& r : tables_)
    if (r.tag == tag) return data_.subspan(r.offset, r.length);
  return std::nullopt;
}

std::vector<NameRecord> Face::names() const {
  std::vector<NameRecord> out;
  auto t = table(Tag::of("name"));
  if (!t) return out;
  TableReader r(*t);
  auto count = r.u16(2), storage = r.u16(4);
  if (!count || !storage) return out;
  for (size_t i = 0; i < *count; ++i) {
    size_t at = 6 + i * 12;
    auto p = r.u16(at), e = r.u16(at + 2), l = r.u16(at + 4), id = r.u16(at + 6), len = r.u16(at + 8),
         off = r.u16(at + 10);
    // off is the last field of the record, so once it was read the five before it were too, and
    // they can be dereferenced below. A truncated record ends the list; a string outside the table
    // skips just that record.
    if (!off) break;
    auto bytes = r.sub(size_t(*storage) + *off, *len);
    if (!bytes) continue;
    out.push_back({*p, *e, *l, *id, *bytes});
  }
  return out;
}

std::optional<Os2> Face::os2() const {
  auto t = table(Tag::of("OS/2"));
  // The size check is what makes the plain dereferences below valid: the furthest of them outside
  // the version 2 block ends at byte 72.
  if (!t || t->size() < 78) return std::nullopt;
  TableReader r(*t);
  Os2 o;
  o.version = *r.u16(0);
  o.weight_class = *r.u16(4);
  o.width_class = *r.u16(6);
  o.sub_x_size = *r.i16(10);
  o.sub_y_size = *r.i16(12);
  o.sub_x_offset = *r.i16(14);
  o.sub_y_offset = *r.i16(16);
  o.sup_x_size = *r.i16(18);
  o.sup_y_size = *r.i16(20);
  o.sup_x_offset = *r.i16(22);
  o.sup_y_offset = *r.i16(24);
  o.strikeout_size = *r.i16(26);
  o.strikeout_position = *r.i16(28);
  o.fs_selection = *r.u16(62);
  o.typo_ascender = *r.i16(68);
  o.typo_descender = *r.i16(70);
  // Older or shorter tables lack these two heights, so the fields keep their defaults.
  if (o.version >= 2 && r.size() >= 96) {
    o.x_height = *r.i16(86);
    o.cap_height = *r.i16(88);
  }
  uint8_t kind = *r.u8(32), serif = *r.u8(33);
  // These are the first two PANOSE bytes: 2 and 3 count as serif, 2 and 11 do not.
  o.serif = kind == 2 && serif >= 2 && serif <= 10;
  return o;
}

std::optional<Post> Face::post() const {
  auto t = table(Tag::of("post"));
  if (!t || t->size() < 32) return std::nullopt;
  TableReader r(*t);
  return Post{*r.i16(8), *r.i16(10), *r.u32(12) != 0};
}

std::vector<AxisRecord> Face::axes() const {
  std::vector<AxisRecord> out;
  auto t = table(Tag::of("fvar"));
  if (!t) return out;
  TableReader r(*t);
  auto offset = r.u16(4), count = r.u16(8), size = r.u16(10);
  // Each axis record is read up to byte 20. A larger size is accepted and used as the stride
  // below.
  if (!offset || !count || !size || *size < 20) return out;
  // Signed 16.16 fixed point: 0x00640000 is 100 and 0xFFF40000 is -12. It dereferences unchecked,
  // so call it only after has(at, 20) succeeded.
  auto fixed = [&](size_t at) { return float(int32_t(*r.u32(at))) / 65536.0f; };
  for (size_t i = 0; i < *count; ++i) {
    size_t at = *offset + i * size_t(*size);
    if (!r.has(at, 20)) break;
    AxisRecord a;
    uint32_t tag = *r.u32(at);
    for (int b = 0; b < 4; ++b) a.tag.bytes[b] = uint8_t(tag >> (24 - 8 * b));
    a.min = fixed(at + 4);
    a.def = fixed(at + 8);
    a.max = fixed(at + 12);
    out.push_back(a);
  }
  return out;
}

std::vector<CmapSubtable> Face::cmap_subtables() const {
  std::vector<CmapSubtable> out;
  auto t = table(Tag::of("cmap"));
  if (!t) return out;
  TableReader r(*t);
  auto count = r.u16(2);
  if (!count) return out;
  for (size_t i = 0; i < *count; ++i) {
    size_t at = 4 + i * 8;
    auto p = r.u16(at), e = r.u16(at + 2);
    auto off = r.u32(at + 4);
    if (!off) break;
    // The span runs to the end of the cmap table, not to the subtable's own length, so readers
    // depend on the checks in TableReader.
    auto body = r.from(*off);
    if (!body) continue;
    auto format = TableReader(*body).u16(0);
    if (!format) continue;
    out.push_back({*p, *e, *format, *body});
  }
  return out;
}

bool CmapSubtable::is_unicode() const {
  if (platform == 0) return true;
  if (platform == 3 && encoding == 1) return true;
  return platform == 3 && encoding == 10 && (format == 12 || format == 13);
}

namespace {

// Walks the mapping of one subtable: `each(code point, glyph)` returns false
// to stop. Formats without a plain character mapping (2, 8, 14) map nothing.
template <class F>
void walk_cmap(const CmapSubtable& s, F&& inner) {
  TableReader r(s.data);
  size_t budget = kMaxCmapVisits;
  // The budget is shared by the whole walk and also pays for unmapped characters. Once it is spent
  // this returns false, and the caller must stop at once.
  auto each = [&](uint32_t c, uint16_t g) { return budget-- > 0 && inner(c, g); };
  switch (s.format) {
    case 0: {
      for (uint32_t c = 0; c < 256; ++c) {
        auto g = r.u8(6 + c);
        if (!g) return;
        if (!each(c, uint16_t(*g))) return;
      }
      return;
    }
    case 4: {
      auto seg2 = r.u16(6);
      if (!seg2) return;
      size_t segs = *seg2 / 2;
      // Four parallel arrays, with two bytes of padding after the first. With 2 segments they
      // start at 14, 20, 24 and 28.
      size_t ends = 14, starts = 16 + segs * 2, deltas = starts + segs * 2, ranges = deltas + segs * 2;
      for (size_t i = 0; i < segs; ++i) {
        auto end = r.u16(ends + i * 2), start = r.u16(starts + i * 2), delta = r.u16(deltas + i * 2),
             range = r.u16(ranges + i * 2);
        if (!end || !start || !delta || !range) return;
        if (*start > *end) continue;
        for (uint32_t c = *start; c <= *end; ++c) {
          uint16_t g = 0;
          if (*range == 0) {
            // The sum wraps modulo 65536, which is how a delta goes down: 0x41 plus 0xFFE0 gives
            // glyph 0x21.
            g = uint16_t(c + *delta);
          } else {
            // The offset counts from the position of its own range entry. With ranges at 28, i 0,
            // offset 4 and the second character, the glyph is read at 34.
            size_t at = ranges + i * 2 + *range + (c - *start) * 2;
            auto raw = r.u16(at);
            if (!raw) break;
            // A stored 0 means no glyph, so the delta must not turn it into one.
            g = *raw == 0 ? 0 : uint16_t(*raw + *delta);
          }
          // 0xFFFF ends the last segment and is no character.
          if (c == 0xFFFF) break;
          if (!each(c, g)) return;
        }
      }
      return;
    }
    case 6: {
      auto first = r.u16(6), count = r.u16(8);
      if (!first || !count) return;
      for (uint32_t i = 0; i < *count; ++i) {
        auto g = r.u16(10 + i * 2);
        if (!g) return;
        if (!each(*first + i, *g)) return;
      }
      return;
    }
    case 10: {
      auto first = r.u32(12), count = r.u32(16);
      if (!first || !count) return;
      for (uint32_t i = 0; i < *count; ++i) {
        auto g = r.u16(20 + size_t(i) * 2);
        // The sum is taken in 64 bits so a huge first code point cannot wrap round to a small one.
        if (!g || *first + uint64_t(i) > kLastCodePoint) return;
        if (!each(*first + i, *g)) return;
      }
      return;
    }
    case 12:
    case 13: {
      auto groups = r.u32(12);
      if (!groups) return;
      for (uint32_t i = 0; i < *groups; ++i) {
        size_t at = 16 + size_t(i) * 12;
        auto start = r.u32(at), end = r.u32(at + 4), glyph = r.u32(at + 8);
        if (!start || !end || !glyph) return;
        uint32_t last = std::min(*end, kLastCodePoint);
        for (uint64_t c = *start; c <= last; ++c) {
          // Format 12 counts glyphs up along the group, format 13 gives all its characters one
          // glyph. With start 0x1F600 and glyph 500, 0x1F602 maps to 502 or 500. Ids above 0xFFFF
          // are passed on as 0, meaning unmapped.
          uint64_t g = s.format == 12 ? *glyph + (c - *start) : *glyph;
          if (!each(uint32_t(c), g > 0xFFFF ? uint16_t(0) : uint16_t(g))) return;
        }
      }
      return;
    }
    default: return;
  }
}

}  // namespace

// Visits mapped characters in table order, at most limit of them, and returns how many.
// Overlapping ranges can report a character twice.
size_t CmapSubtable::code_points(size_t limit, void (*visit)(void*, uint32_t), void* ctx) const {
  size_t n = 0;
  walk_cmap(*this, [&](uint32_t c, uint16_t g) {
    if (g == 0) return true;
    if (n >= limit) return false;
    ++n;
    visit(ctx, c);
    return true;
  });
  return n;
}

std::optional<uint16_t> CmapSubtable::glyph(uint32_t c) const {
  std::optional<uint16_t> found;
  // Groups are tested by range here, so the cost grows with the number of groups and not with the
  // characters they span. The first group holding c decides, even if it yields no glyph.
  if (format == 12 || format == 13) {
    TableReader r(data);
    auto groups = r.u32(12);
    for (uint32_t i = 0; groups && i < *groups; ++i) {
      size_t at = 16 + size_t(i) * 12;
      auto start = r.u32(at), end = r.u32(at + 4), glyph = r.u32(at + 8);
      if (!start || !end || !glyph) break;
      if (c < *start || c > *end) continue;
      uint64_t g = format == 12 ? *glyph + uint64_t(c - *start) : *glyph;
      if (g == 0 || g > 0xFFFF) return std::nullopt;
      return uint16_t(g);
    }
    return std::nullopt;
  }
  walk_cmap(*this, [&](uint32_t cp, uint16_t g) {
    if (cp != c) return true;
    if (g != 0) found = g;
    // Stops at the first entry for c, so a glyph of 0 there leaves the result empty.
    return false;
  });
  return found;
}

std::optional<uint16_t> Face::glyph_of(uint32_t c) const {
  for (const CmapSubtable& s : cmap_subtables()) {
    if (!s.is_unicode()) continue;
    // Subtables are tried in file order; one without a glyph for c passes the search on to the
    // next.
    if (auto g = s.glyph(c)) return g;
  }
  return std::nullopt;
}

}  // namespace lanyx_library::text
