// Fonts: parsing a face once, and subsetting it for embedding.

#include "lanyx_pdf_writer/font.hpp"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#include "bitmap_glyph.hpp"
#include "color_glyph.hpp"

namespace lanyx_pdf_writer {

namespace {

// Opens a face with HarfBuzz, reads the metrics a PDF needs in thousandths of an em, and cuts the
// face down to the drawn glyphs for embedding. Font::create() does the parsing and returns null
// for an unusable face. Later queries are const and fill their caches on demand, advances through
// atomics and the nominal glyph set under a once flag, so threads can share a Font. subset_font()
// works from the same face and keeps the glyph ids. The counter gives every Font its own id, even
// when two are made from the same data.
std::atomic<uint64_t> next_font_id{1};

uint16_t be16(const char* p) {
  // The bytes are widened as unsigned, since a signed char of 0x80 or more would spoil the upper
  // bits. FF 38 gives 0xFF38, which the bounding box code then reads as -200.
  return static_cast<uint16_t>((static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]));
}

bool has_table(hb_face_t* face, hb_tag_t tag) {
  // HarfBuzz returns an empty blob for a missing table, so the length is what tells; the reference
  // must be released either way.
  hb_blob_t* b = hb_face_reference_table(face, tag);
  bool ok = hb_blob_get_length(b) > 0;
  hb_blob_destroy(b);
  return ok;
}

}  // namespace

std::shared_ptr<Font> Font::create(SharedBytes data, uint32_t index, std::vector<std::pair<uint32_t, float>> coords) {
  if (data.empty()) return nullptr;
  // The blob points into data without copying it, which is why the Font keeps data_ as long as the
  // face.
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.data()), static_cast<unsigned>(data.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  if (index >= hb_face_count(blob)) {
    hb_blob_destroy(blob);
    return nullptr;
  }
  hb_face_t* face = hb_face_create(blob, index);
  // The face holds its own reference to the blob, so the local one can go.
  hb_blob_destroy(blob);
  unsigned glyphs = hb_face_get_glyph_count(face);
  bool cff = has_table(face, HB_TAG('C', 'F', 'F', ' '));
  bool glyf = has_table(face, HB_TAG('g', 'l', 'y', 'f'));
  bool outlines = cff || glyf || has_table(face, HB_TAG('C', 'F', 'F', '2'));
  // A face without outlines is drawn from its PNG pictures, when it has any.
  BitmapFacePtr bitmap = glyphs > 0 ? open_bitmap_face(face, glyphs) : nullptr;
  if (glyphs == 0 || (!outlines && !bitmap)) {
    hb_face_destroy(face);
    return nullptr;
  }
  auto f = std::shared_ptr<Font>(new Font());
  f->data_ = std::move(data);
  f->index_ = index;
  f->coords_ = std::move(coords);
  f->face_ = face;
  f->font_ = hb_font_create(face);
  if (!f->coords_.empty()) {
    std::vector<hb_variation_t> vars;
    for (auto [tag, v] : f->coords_) vars.push_back({tag, v});
    hb_font_set_variations(f->font_, vars.data(), static_cast<unsigned>(vars.size()));
  }
  f->id_ = next_font_id.fetch_add(1);
  f->outlines_ = outlines;
  // Outlines in colour win over pictures of the same glyphs.
  if (outlines) f->color_ = open_color_face(f->data_, index, face);
  f->bitmap_ = std::move(bitmap);
  f->upem_ = hb_face_get_upem(face);
  f->glyph_count_ = glyphs;
  f->advances_ = std::make_unique<std::atomic<float>[]>(glyphs);
  // NaN marks an advance not measured yet; zero would not do, since it is a valid width.
  for (uint32_t g = 0; g < glyphs; ++g) f->advances_[g].store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
  f->cff_ = cff;
  // With the scale set to units per em, HarfBuzz returns positions in font units, as the
  // conversions here and in advance() expect.
  hb_font_set_scale(f->font_, static_cast<int>(f->upem_), static_cast<int>(f->upem_));

  char name[256];
  unsigned len = sizeof name;
  len = hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &len, name);
  std::string ps;
  // The returned length is that of the full name and can exceed the buffer; stopping at the
  // terminating zero keeps the loop inside it.
  for (unsigned i = 0; i < len && name[i]; ++i) {
    char c = name[i];
    // Only printable ASCII that needs no escaping in a PDF name is kept, so "My Font(1)" becomes
    // "MyFont1". If nothing is left, the name is "Font".
    if (c > 32 && c < 127 && c != '/' && c != '[' && c != ']' && c != '(' && c != ')' && c != '<' && c != '>' &&
        c != '{' && c != '}' && c != '%' && c != '#')
      ps += c;
  }
  f->ps_name_ = ps.empty() ? "Font" : ps;

  // At 2048 units per em, an ascender of 1900 becomes about 927.7.
  float scale = 1000.0f / static_cast<float>(f->upem_);
  hb_position_t v;
  if (hb_ot_metrics_get_position(f->font_, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &v))
    f->ascender_ = static_cast<float>(v) * scale;
  if (hb_ot_metrics_get_position(f->font_, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &v))
    f->descender_ = static_cast<float>(v) * scale;
  // A missing or non-positive cap height falls back to the ascender, which therefore has to be
  // read first.
  if (hb_ot_metrics_get_position(f->font_, HB_OT_METRICS_TAG_CAP_HEIGHT, &v) && v > 0)
    f->cap_height_ = static_cast<float>(v) * scale;
  else
    f->cap_height_ = f->ascender_;

  hb_blob_t* head = hb_face_reference_table(face, HB_TAG('h', 'e', 'a', 'd'));
  unsigned hl = 0;
  const char* hd = hb_blob_get_data(head, &hl);
  // The four signed bounds lie at bytes 36 to 43 of the head table; a shorter table leaves the box
  // as it was.
  if (hl >= 44) {
    for (int i = 0; i < 4; ++i) f->bbox_[i] = static_cast<float>(static_cast<int16_t>(be16(hd + 36 + 2 * i))) * scale;
  }
  hb_blob_destroy(head);
  hb_blob_t* os2 = hb_face_reference_table(face, HB_TAG('O', 'S', '/', '2'));
  unsigned ol = 0;
  const char* od = hb_blob_get_data(os2, &ol);
  if (ol >= 10) {
    uint16_t fs_type = be16(od + 8);
    // Only "restricted licence embedding" forbids it outright.
    f->restricted_ = (fs_type & 0x000F) == 0x0002;
  }
  hb_blob_destroy(os2);
  return f;
}

Font::~Font() {
  // Colour and bitmap data were opened from the face, so they are released before it.
  color_.reset();
  bitmap_.reset();
  if (font_) hb_font_destroy(font_);
  if (face_) hb_face_destroy(face_);
}

bool Font::is_color_glyph(uint32_t glyph) const {
  // Without outlines every glyph has to be drawn as a picture, glyph 0 included; with outlines,
  // glyph 0 never counts as a colour glyph.
  if (!outlines_) return true;
  if (glyph == 0) return false;
  if (color_ && lanyx_pdf_writer::is_color_glyph(*color_, glyph)) return true;
  return bitmap_ && has_bitmap(*bitmap_, glyph);
}

uint32_t Font::color_strike(uint32_t glyph, float size) const {
  // Zero means no strike: either the font has no pictures, or the glyph has colour outlines, which
  // take precedence.
  if (!bitmap_ || (color_ && lanyx_pdf_writer::is_color_glyph(*color_, glyph))) return 0;
  return nearest_strike(*bitmap_, glyph, size);
}

uint32_t Font::nominal_glyph(char32_t cp) const {
  hb_codepoint_t g = 0;
  // A character the font lacks yields glyph 0, the same as .notdef.
  if (!font_ || !hb_font_get_nominal_glyph(font_, cp, &g)) return 0;
  return g;
}

bool Font::is_nominal(uint32_t glyph) const {
  // Built once, on the first query, even if several threads ask together. A glyph is marked when
  // some character maps to it directly, without shaping.
  std::call_once(nominal_once_, [&] {
    nominal_.assign(glyph_count_, false);
    if (!face_ || !font_) return;
    hb_set_t* cps = hb_set_create();
    hb_face_collect_unicodes(face_, cps);
    // Starting from the invalid value makes hb_set_next() return the first member.
    hb_codepoint_t cp = HB_SET_VALUE_INVALID;
    while (hb_set_next(cps, &cp)) {
      // Presentation forms (the "fi" ligature, Hebrew letters with points,
      // Arabic contextual forms) are reached by shaping, not typed: their
      // glyphs map to the text they were drawn for, so that a ligature copies
      // as its letters without a span of its own around it.
      if ((cp >= 0xFB00 && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF)) continue;
      hb_codepoint_t g = 0;
      if (hb_font_get_nominal_glyph(font_, cp, &g) && g < nominal_.size()) nominal_[g] = true;
    }
    hb_set_destroy(cps);
  });
  return glyph < nominal_.size() && nominal_[glyph];
}

float Font::advance(uint32_t glyph) const {
  if (glyph < glyph_count_) {
    // Relaxed order is enough: two threads may both measure a glyph, but they store the same
    // value, and no other data depends on it.
    float known = advances_[glyph].load(std::memory_order_relaxed);
    if (!std::isnan(known)) return known;
  }
  // An advance of 1229 at 2048 units per em gives about 600.1. Ids beyond the glyph count are
  // measured each time and not cached.
  float a = static_cast<float>(hb_font_get_glyph_h_advance(font_, glyph)) * 1000.0f / static_cast<float>(upem_);
  if (glyph < glyph_count_) advances_[glyph].store(a, std::memory_order_relaxed);
  return a;
}

namespace {

// The subset face, with every variation axis pinned when `instance` is set:
// to the instance's coordinate, or else to the axis default.
hb_face_t* run_subset(const Font& font, const std::vector<uint32_t>& glyphs, bool instance) {
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (!input) return nullptr;
  hb_set_t* set = hb_subset_input_glyph_set(input);
  // Glyph 0 is kept even when it was not drawn, as a font needs its .notdef glyph.
  hb_set_add(set, 0);
  for (uint32_t g : glyphs) hb_set_add(set, g);
  // Glyph ids stay as drawn, so content streams need no remapping; layout
  // tables are dropped since the PDF carries positioned glyphs.
  hb_subset_input_set_flags(input,
                            HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_DESUBROUTINIZE);
  // Without instance no axis is pinned, so the loop below does nothing.
  unsigned axes = instance ? hb_ot_var_get_axis_count(font.face()) : 0;
  std::vector<hb_ot_var_axis_info_t> info(axes);
  if (axes > 0) hb_ot_var_get_axis_infos(font.face(), 0, &axes, info.data());
  for (unsigned i = 0; i < axes; ++i) {
    hb_tag_t tag = info[i].tag;
    auto it = std::find_if(font.coords().begin(), font.coords().end(), [&](const auto& c) { return c.first == tag; });
    bool pinned = it != font.coords().end() ? hb_subset_input_pin_axis_location(input, font.face(), tag, it->second)
                                            : hb_subset_input_pin_axis_to_default(input, font.face(), tag);
    // One axis that cannot be pinned gives up the whole attempt; the input is released and
    // subset_font() tries again without pinning.
    if (!pinned) {
      hb_subset_input_destroy(input);
      return nullptr;
    }
  }
  // Colour and bitmap tables go as well, because those glyphs are drawn through Type 3 fonts and
  // not from this file.
  hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (hb_tag_t t :
       {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'), HB_TAG('k', 'e', 'r', 'n'),
        HB_TAG('M', 'A', 'T', 'H'), HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F'), HB_TAG('S', 'V', 'G', ' '),
        HB_TAG('C', 'O', 'L', 'R'), HB_TAG('C', 'P', 'A', 'L'), HB_TAG('C', 'B', 'D', 'T'), HB_TAG('C', 'B', 'L', 'C'),
        HB_TAG('s', 'b', 'i', 'x'), HB_TAG('D', 'S', 'I', 'G')})
    hb_set_add(drop, t);
  // Null on failure; otherwise the caller owns the returned face.
  hb_face_t* sub = hb_subset_or_fail(font.face(), input);
  hb_subset_input_destroy(input);
  return sub;
}

}  // namespace

bool subset_font(const Font& font, const std::vector<uint32_t>& glyphs, SubsetFont& out, std::string& reason) {
  // A variable font is embedded at its instance. HarfBuzz instances glyf
  // outlines; a font it cannot instance (CFF2 outlines) keeps its default
  // outlines, while its advances still follow the instance.
  hb_face_t* sub = nullptr;
  if (hb_ot_var_get_axis_count(font.face()) > 0) sub = run_subset(font, glyphs, true);
  if (!sub) sub = run_subset(font, glyphs, false);
  if (!sub) {
    reason = "subsetting failed";
    return false;
  }
  hb_tag_t table = font.is_cff() ? HB_TAG('C', 'F', 'F', ' ') : 0;
  // For CFF only that table is taken from the subset, matching the bare embedding in write_font();
  // otherwise the whole font file is.
  hb_blob_t* blob = table ? hb_face_reference_table(sub, table) : hb_face_reference_blob(sub);
  unsigned len = 0;
  const char* d = hb_blob_get_data(blob, &len);
  // A missing table shows up as an empty blob, and the reason then depends on the outline kind. On
  // failure out is left unchanged.
  if (len == 0) {
    hb_blob_destroy(blob);
    hb_face_destroy(sub);
    reason = font.is_cff() ? "font has no CFF outlines" : "subset is empty";
    return false;
  }
  // The bytes belong to the blob, so they are copied before it is released.
  out.file.assign(reinterpret_cast<const uint8_t*>(d), reinterpret_cast<const uint8_t*>(d) + len);
  out.cff = font.is_cff();
  hb_blob_destroy(blob);
  hb_face_destroy(sub);
  return true;
}

}  // namespace lanyx_pdf_writer
