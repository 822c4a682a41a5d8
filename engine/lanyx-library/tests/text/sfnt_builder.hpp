// Builds small font files table by table, for faces that real fonts do not
// provide (missing tables, odd name records, short MATH tables).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lanyx_library::text::testing {

// Integers are stored high byte first, so u16(0x1234) adds 12 and then 34 in hex; the calls return
// the buffer itself so that they can be chained.
struct Be {
  std::vector<uint8_t> b;
  Be& u8(uint8_t v) { b.push_back(v); return *this; }
  Be& u16(uint16_t v) { b.push_back(uint8_t(v >> 8)); b.push_back(uint8_t(v)); return *this; }
  Be& i16(int16_t v) { return u16(uint16_t(v)); }
  Be& u32(uint32_t v) { u16(uint16_t(v >> 16)); return u16(uint16_t(v)); }
  Be& bytes(std::string_view s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
  Be& zeros(size_t n) { b.insert(b.end(), n, 0); return *this; }
};

class SfntBuilder {
 public:
  SfntBuilder(uint16_t upem = 1000, int16_t ascender = 800, int16_t descender = -200, uint16_t glyphs = 4) {
    Be head;
    // The fields written by hand take 20 bytes and put upem at offset 18; zeros fill the table up
    // to its 54 bytes.
    head.u32(0x00010000).u32(0).u32(0).u32(0x5F0F3CF5).u16(0).u16(upem).zeros(54 - 20);
    tables["head"] = head.b;
    Be hhea;
    hhea.u32(0x00010000).i16(ascender).i16(descender).zeros(36 - 8);
    tables["hhea"] = hhea.b;
    Be maxp;
    maxp.u32(0x00005000).u16(glyphs);
    tables["maxp"] = maxp.b;
  }
  // A name table of (platform, encoding, name id, raw bytes) records.
  SfntBuilder& names(const std::vector<std::tuple<uint16_t, uint16_t, uint16_t, std::string>>& recs) {
    Be t;
    // The strings start after the 6-byte header and 12 bytes per record, so two records put them
    // at offset 30.
    t.u16(0).u16(uint16_t(recs.size())).u16(uint16_t(6 + 12 * recs.size()));
    std::string storage;
    for (const auto& [p, e, id, bytes] : recs) {
      // The string's offset is read before the append below: names of 6 and 4 bytes get offsets 0
      // and 6.
      t.u16(p).u16(e).u16(0).u16(id).u16(uint16_t(bytes.size())).u16(uint16_t(storage.size()));
      storage += bytes;
    }
    t.bytes(storage);
    tables["name"] = t.b;
    return *this;
  }
  static std::string utf16(std::string_view ascii) {
    std::string s;
    for (char c : ascii) { s += '\0'; s += c; }
    return s;
  }
  SfntBuilder& family(std::string_view name) { return names({{3, 1, 1, utf16(name)}}); }
  SfntBuilder& table(const std::string& tag, std::vector<uint8_t> data) { tables[tag] = std::move(data); return *this; }
  // A format 4 cmap (3, 1) mapping each code point to glyph 1, 2, ... in order.
  SfntBuilder& cmap(const std::vector<uint16_t>& cps) {
    Be sub;
    size_t segs = cps.size() + 1;
    // Seven header fields and a padding word make 16 bytes, plus four 2-byte entries per segment.
    // Two code points need three segments, so the length is 40.
    sub.u16(4).u16(uint16_t(16 + segs * 8)).u16(0).u16(uint16_t(segs * 2)).u16(0).u16(0).u16(0);
    // End and start codes are the same list, so a segment covers one code point. Pass the code
    // points in ascending order, as format 4 requires.
    for (uint16_t c : cps) sub.u16(c);
    sub.u16(0xFFFF).u16(0);
    for (uint16_t c : cps) sub.u16(c);
    sub.u16(0xFFFF);
    // The delta wraps modulo 65536: for a first code point of 65 it is 0xFFC0, and 65 + 0xFFC0
    // wraps to glyph 1.
    for (size_t i = 0; i < cps.size(); ++i) sub.u16(uint16_t(i + 1 - cps[i]));
    sub.u16(1);
    for (size_t i = 0; i < segs; ++i) sub.u16(0);
    Be t;
    t.u16(0).u16(1).u16(3).u16(1).u32(12);
    t.b.insert(t.b.end(), sub.b.begin(), sub.b.end());
    tables["cmap"] = t.b;
    return *this;
  }
  std::vector<uint8_t> build() const {
    Be out;
    out.u32(0x00010000).u16(uint16_t(tables.size())).u16(0).u16(0).u16(0);
    size_t offset = 12 + 16 * tables.size();
    std::vector<uint8_t> body;
    // The map iterates in tag order, as the directory requires. Tags must be exactly four bytes,
    // or the fields after them shift; the recorded length leaves out the padding.
    for (const auto& [tag, data] : tables) {
      out.bytes(tag).u32(0).u32(uint32_t(offset + body.size())).u32(uint32_t(data.size()));
      body.insert(body.end(), data.begin(), data.end());
      while (body.size() % 4) body.push_back(0);
    }
    out.b.insert(out.b.end(), body.begin(), body.end());
    return out.b;
  }

  std::map<std::string, std::vector<uint8_t>> tables;
};

}  // namespace lanyx_library::text::testing
