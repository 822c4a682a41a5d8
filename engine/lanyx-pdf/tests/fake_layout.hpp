// A test-only fake layout: pages whose frames the tests build by hand, with
// text shaped by HarfBuzz in the fonts of the Debian font packages.
#pragma once

#include <hb.h>

#include <fstream>
#include <iterator>
#include <string>

#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/text/font/info.hpp"
#include "lanyx_library/text/font/instance.hpp"
#include "lanyx_library/text/item.hpp"
#include "lanyx_pdf/pdf.hpp"

namespace lanyx_pdf::testing {

namespace layout = lanyx_library::layout;
namespace text = lanyx_library::text;
namespace visualize = lanyx_library::visualize;
using layout::Abs;

inline const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
inline const std::string kArabic = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";

// The file is opened in binary mode and read whole into memory, so the font is built from the
// bytes and not from the path.
inline text::FontInstance instance(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto font = text::Font::new_font(lanyx_library::foundations::Bytes::from(std::move(data)), 0);
  return text::FontInstance::make(*font, text::FontVariations{});
}

inline visualize::Paint rgb(float r, float g, float b, float a = 1.f) {
  return visualize::Paint{
      lanyx_library::foundations::Color(visualize::ProcessColor::rgb(r, g, b, a))};
}

// A shaped run of `t` at `size`.
inline text::TextItem run(const text::FontInstance& font, const std::string& t, double size = 12,
                          std::string_view lang = "en") {
  hb_buffer_t* b = hb_buffer_create();
  // The -1 takes the text to its end, and clusters then count bytes of `t`, which the glyph ranges
  // below rely on.
  hb_buffer_add_utf8(b, t.data(), static_cast<int>(t.size()), 0, -1);
  // Direction and script come from the text itself, so Arabic runs right to left unasked; `lang`
  // plays no part in shaping and only labels the item.
  hb_buffer_guess_segment_properties(b);
  hb_shape(font.shaping_face(), b, nullptr, 0);
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(b, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(b, &n);
  // Font units per em: where one unit is 1/2048 em this gives 2048, and an advance of 1024 becomes
  // 0.5 em.
  double upem = 1.0 / font.to_em(1.0);
  std::vector<text::Glyph> glyphs;
  for (unsigned i = 0; i < n; ++i) {
    text::Glyph g;
    // After shaping, `codepoint` holds a glyph index, no longer a character.
    g.id = static_cast<uint16_t>(info[i].codepoint);
    g.x_advance = layout::Em::of(pos[i].x_advance / upem);
    g.x_offset = layout::Em::of(pos[i].x_offset / upem);
    g.y_offset = layout::Em::of(pos[i].y_offset / upem);
    g.range_start = static_cast<uint16_t>(info[i].cluster);
    // A glyph's range ends at the next higher cluster, or at the text's end. All glyphs are
    // searched because right-to-left clusters descend: 4, 2, 0 in six bytes give 4..6, 2..4 and
    // 0..2. Glyphs of one cluster share a range.
    uint32_t end = static_cast<uint32_t>(t.size());
    for (unsigned k = 0; k < n; ++k) {
      if (info[k].cluster > info[i].cluster && info[k].cluster < end) end = info[k].cluster;
    }
    g.range_end = static_cast<uint16_t>(end);
    glyphs.push_back(g);
  }
  // `info` and `pos` point into the buffer, so it is released only after the loop.
  hb_buffer_destroy(b);
  text::Lang l;
  // `lang` needs at least two letters; a space pads the third place.
  l.code = {static_cast<uint8_t>(lang[0]), static_cast<uint8_t>(lang[1]), ' '};
  return text::TextItem{font,         Abs::pt(size), rgb(0, 0, 0),        l,
                        std::nullopt, std::nullopt,  lanyx_utils::Str(t), text::GlyphList(glyphs)};
}

inline ExportPage make_page(layout::Frame frame) {
  ExportPage p;
  p.frame = std::move(frame);
  return p;
}

// The image tests index rendered pixels by this width of 300, at one pixel per point.
inline layout::Frame a6() { return layout::Frame::hard(layout::Size(Abs::pt(300), Abs::pt(420))); }

}  // namespace lanyx_pdf::testing
