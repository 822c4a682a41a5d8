// Bitmap colour glyphs: a reader of a font's PNG strikes (CBLC with CBDT,
// or sbix), and the drawing of one glyph's picture onto a surface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "lanyx_pdf_writer/content.hpp"
#include "lanyx_pdf_writer/font.hpp"

struct hb_face_t;

namespace lanyx_pdf_writer {

using BitmapFacePtr = std::unique_ptr<BitmapFace, BitmapFaceDeleter>;

// None when the face has no strike holding a PNG picture of some glyph.
// Read-only once opened, so it may be shared by threads.
BitmapFacePtr open_bitmap_face(hb_face_t* face, uint32_t glyph_count);

// Whether some strike holds a PNG picture of the glyph.
bool has_bitmap(const BitmapFace& face, uint32_t glyph);
// The strike to draw a glyph shown at `size` points from: the one whose
// pixels per em come nearest to the size at print resolution (300 dpi),
// among the strikes that hold the glyph; 0 when none does.
uint32_t nearest_strike(const BitmapFace& face, uint32_t glyph, float size);

// Draws the glyph's picture of a strike in glyph space (thousandths of an
// em, y up), placed by the strike's metrics; nothing when the strike has no
// readable PNG for it.
void draw_bitmap_glyph(const Font& font, uint32_t glyph, uint32_t strike, Surface& surface);

}  // namespace lanyx_pdf_writer
