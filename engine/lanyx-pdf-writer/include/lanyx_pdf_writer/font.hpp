// Fonts as the writer embeds them.
//
// A `Font` is a parsed face over shared font bytes; it belongs to no
// document, so one conversion serves every export of the process. Each
// document records the glyphs it draws with a font and, when it finishes,
// embeds a subset holding exactly those glyphs (under their original ids):
// TrueType outlines as CIDFontType2, CFF outlines as FontFile3, both with
// Identity-H encoding and a ToUnicode map built from the drawn text.
// Fonts may be shared by threads; their methods are read-only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lanyx_pdf_writer/bytes.hpp"

struct hb_face_t;
struct hb_font_t;

namespace lanyx_pdf_writer {

// The font's colour tables (COLR and CPAL), as the writer reads them.
struct ColorFace;
struct ColorFaceDeleter {
  void operator()(ColorFace* f) const;
};
// The font's PNG strikes (CBLC with CBDT, or sbix), as the writer reads them.
struct BitmapFace;
struct BitmapFaceDeleter {
  void operator()(BitmapFace* f) const;
};

class Font {
 public:
  // A variable font instance: the face at `index` with variation
  // coordinates (axis tag, value). None when the bytes are not a face, or
  // a face with neither outlines nor PNG pictures of its glyphs.
  static std::shared_ptr<Font> create(SharedBytes data, uint32_t index,
                                      std::vector<std::pair<uint32_t, float>> coords = {});
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // A process-unique identity, stable for the font's life.
  uint64_t id() const { return id_; }
  const SharedBytes& data() const { return data_; }
  uint32_t index() const { return index_; }
  uint32_t units_per_em() const { return upem_; }
  bool is_cff() const { return cff_; }
  const std::string& postscript_name() const { return ps_name_; }
  // The horizontal advance of a glyph in thousandths of an em.
  float advance(uint32_t glyph) const;
  uint32_t glyph_count() const { return glyph_count_; }
  // The OS/2 embedding permissions forbid embedding.
  bool restricted_license() const { return restricted_; }
  // Ascender, descender, cap height and the bounding box, in thousandths.
  float ascender() const { return ascender_; }
  float descender() const { return descender_; }
  float cap_height() const { return cap_height_; }
  const float* bbox() const { return bbox_; }

  // The glyph the font's character map gives a code point, 0 for none.
  uint32_t nominal_glyph(char32_t cp) const;
  // Whether some code point maps to the glyph in the character map.
  bool is_nominal(uint32_t glyph) const;

  hb_face_t* face() const { return face_; }
  // The HarfBuzz font at the instance, scaled to font units.
  hb_font_t* hb_font() const { return font_; }

  // Colour glyphs (COLR with a CPAL palette, and PNG pictures in bitmap
  // strikes) are drawn as glyph programs of Type 3 fonts instead of as
  // outlines of the embedded font. A font without outlines shows every
  // glyph so, its missing glyph included.
  bool has_color_glyphs() const { return color_ != nullptr || bitmap_ != nullptr; }
  bool has_outlines() const { return outlines_; }
  bool is_color_glyph(uint32_t glyph) const;
  // The picture strike a colour glyph shown at `size` points is drawn
  // from; 0 for glyphs drawn from their paint.
  uint32_t color_strike(uint32_t glyph, float size) const;
  const ColorFace* color_face() const { return color_.get(); }
  const BitmapFace* bitmap_face() const { return bitmap_.get(); }
  const std::vector<std::pair<uint32_t, float>>& coords() const { return coords_; }

 private:
  Font() = default;
  SharedBytes data_;
  uint32_t index_ = 0;
  std::vector<std::pair<uint32_t, float>> coords_;
  hb_face_t* face_ = nullptr;
  hb_font_t* font_ = nullptr;
  std::unique_ptr<ColorFace, ColorFaceDeleter> color_;
  std::unique_ptr<BitmapFace, BitmapFaceDeleter> bitmap_;
  bool outlines_ = true;
  uint64_t id_ = 0;
  uint32_t upem_ = 1000;
  uint32_t glyph_count_ = 0;
  bool cff_ = false;
  bool restricted_ = false;
  std::string ps_name_;
  mutable std::once_flag nominal_once_;
  mutable std::vector<bool> nominal_;
  // The advances asked for so far, by glyph below the glyph count; NaN
  // until first asked. Every page's runs ask for the advance of each glyph,
  // from any thread: a thread that finds none stores the one HarfBuzz
  // gives, the same for all, so racing stores agree.
  std::unique_ptr<std::atomic<float>[]> advances_;
  float ascender_ = 800, descender_ = -200, cap_height_ = 700;
  float bbox_[4] = {0, -200, 1000, 800};
};

// A subset of a font holding the given glyphs under their original ids:
// the whole subset font file, and the bare CFF table for CFF fonts. Fails
// with a reason.
struct SubsetFont {
  std::vector<uint8_t> file;
  bool cff = false;
};
bool subset_font(const Font& font, const std::vector<uint32_t>& glyphs, SubsetFont& out, std::string& reason);

}  // namespace lanyx_pdf_writer
