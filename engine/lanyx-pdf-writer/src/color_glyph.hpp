// Colour glyphs: a reader of a font's COLR and CPAL tables, and the drawing
// of one glyph's paint graph onto a surface.
#pragma once

#include <cstdint>
#include <memory>

#include "lanyx_pdf_writer/bytes.hpp"
#include "lanyx_pdf_writer/content.hpp"
#include "lanyx_pdf_writer/font.hpp"

struct hb_face_t;

namespace lanyx_pdf_writer {

// The font's colour tables with its first palette; read-only once opened,
// so it may be shared by threads.
using ColorFacePtr = std::unique_ptr<ColorFace, ColorFaceDeleter>;

// None when the face has no COLR table with a CPAL palette.
ColorFacePtr open_color_face(const SharedBytes& data, uint32_t index, hb_face_t* face);
bool is_color_glyph(const ColorFace& face, uint32_t glyph);

// Draws a colour glyph in glyph space (thousandths of an em, y up): its
// layers, gradients, transforms, glyph clips and reused glyphs; solid paints
// in the text's colour take the fill colour in force where the glyph is
// shown. Composites blend with PDF's blend modes, and the Porter-Duff modes
// draw one operand through an alpha mask of the other. A glyph without
// paint is drawn from its picture in `strike`; the missing glyph of a font
// without outlines, as an outlined box.
void draw_color_glyph(const Font& font, uint32_t glyph, uint32_t strike, Surface& surface);

// A glyph's outline at the font's instance, in font units, y up.
void glyph_outline(const Font& font, uint32_t glyph, PathBuilder& builder);

}  // namespace lanyx_pdf_writer
