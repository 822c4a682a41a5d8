// The document's inner state, shared by the surfaces, pages and the
// finishing step.
#pragma once

#include <tbb/task_group.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "lanyx_base/block_vec.hpp"
#include "lanyx_pdf_writer/document.hpp"
#include "lanyx_pdf_writer/font.hpp"
#include "lanyx_pdf_writer/image.hpp"
#include "lanyx_pdf_writer/pdf_page.hpp"

namespace lanyx_pdf_writer {

// A stream's data and how it is written: only streams carry one, so that the
// many plain objects (a long document's structure elements are most of its
// objects) cost little more than their syntax.
struct StreamPart {
  std::string data;
  bool compress = false;
  // A filter already applied to `data` (DCTDecode, FlateDecode), or empty.
  std::string filter;
  // Written as it is, never encoded: metadata must stay readable as XML.
  bool raw = false;
  // Data already being compressed on the thread pool (`data` is then
  // empty): the compressed bytes, once the document's `compressing` group
  // has been waited for.
  std::shared_ptr<std::string> deflated;
};

// One indirect object: its body and, for a stream, its data. A stream's body
// is its dictionary without the closing ">>", which serialisation adds after
// the filter and length.
struct Obj {
  std::string body;
  std::unique_ptr<StreamPart> stream;
  // Makes the object a stream; its data and encoding are set on the result.
  StreamPart& make_stream() {
    if (!stream) stream = std::make_unique<StreamPart>();
    return *stream;
  }
};
static_assert(sizeof(Obj) == sizeof(std::string) + sizeof(void*), "a plain object holds its body and a pointer");

// The resources one content stream uses, by resource name.
struct Resources {
  std::map<std::string, int> fonts, xobjects, ext_gstates, patterns, color_spaces, shadings;
  void write(std::string& o) const;
};

// The colour glyphs of a font, as one Type 3 font of up to 255 codes.
struct ColorFontUse {
  int ref = 0;
  std::string name;
  // By code: the glyph, the picture strike it is drawn from, the text it
  // stands for (first seen wins) and where it was first drawn.
  std::vector<uint32_t> glyphs;
  std::vector<uint32_t> strikes;
  std::vector<std::string> texts;
  std::vector<uint64_t> locations;
};

struct FontUse {
  std::shared_ptr<Font> font;
  int ref = 0;
  std::string name;
  // glyph id -> the text it stands for (first seen wins)
  std::map<uint32_t, std::string> glyphs;
  // Whether any glyph was shown in the embedded font; a colour font whose
  // text was all colour glyphs embeds no outlines.
  bool outlines_drawn = false;
  std::vector<ColorFontUse> color;
  // (colour glyph id, strike) -> (index in `color`, code)
  std::map<std::pair<uint32_t, uint32_t>, std::pair<size_t, uint8_t>> color_codes;
  // What `glyphs` already holds of the glyphs below the font's glyph count,
  // so a glyph drawn again costs no lookup there: 0 nothing, 1 the glyph
  // without text yet, 2 the glyph with its text (`mapped` points at it), 3
  // the glyph standing for no text for good (it continued clusters whose
  // text another glyph carries, so mapping it later would copy that text
  // twice).
  std::vector<uint8_t> glyph_state;
  std::vector<const std::string*> mapped;
  // The same for glyphs at or above the glyph count.
  std::map<uint32_t, uint8_t> large_state;
  // The font's advances of those glyphs, NaN until first asked for.
  std::vector<float> advances;
  // The same as `font->advance(glyph)`, asked of the font once per glyph.
  float advance(uint32_t glyph) {
    if (glyph >= font->glyph_count()) return font->advance(glyph);
    if (advances.empty()) advances.assign(font->glyph_count(), std::numeric_limits<float>::quiet_NaN());
    float& a = advances[glyph];
    if (std::isnan(a)) a = font->advance(glyph);
    return a;
  }
  // The Type 3 font and code of a colour glyph shown at a size, assigned on
  // first use; sizes drawn from different picture strikes get codes of
  // their own.
  std::pair<size_t, uint8_t> color_code(DocState& d, uint32_t glyph, float size, uint64_t location);
};

struct ImageUse {
  std::shared_ptr<Image> image;
  int ref = 0;
  std::string name;
  std::optional<uint64_t> first_location;
};

struct PdfPageUse {
  std::shared_ptr<const PdfPage> page;
  int ref = 0;
  std::string name;
  std::optional<uint64_t> first_location;
};

struct PageRec {
  int ref = 0;
  PageSettings settings;
  int contents = 0;
  Resources resources;
  // (annotation, tagged), written when the document is finished
  std::vector<std::pair<LinkAnnotation, bool>> annots;
  std::vector<int> annot_refs;
  int mcids = 0;  // marked-content ids used on the page
  bool done = false;
};

struct PatternContent {
  std::string content;
  Resources resources;
};

struct DocState {
  DocState() = default;
  DocState(const DocState&) = delete;
  DocState& operator=(const DocState&) = delete;
  ~DocState() {
    try {
      compressing.wait();
    } catch (...) {
      // A failed compression matters only to the file that is no longer written.
    }
  }
  Settings settings;
  // By number, from 1; kept in blocks, as a long document has about a
  // million objects, most of them structure elements.
  lanyx_base::BlockVec<Obj> objs;
  // Page contents compress on the thread pool as soon as their page is
  // finished, while the next pages are drawn; each on its own, so the bytes
  // do not depend on scheduling.
  tbb::task_group compressing;
  int alloc() {
    objs.push(Obj{});
    return static_cast<int>(objs.size());
  }
  Obj& obj(int id) { return objs[static_cast<size_t>(id - 1)]; }

  std::vector<FontUse> fonts;
  std::unordered_map<uint64_t, size_t> font_index;
  std::vector<ImageUse> images;
  std::map<unsigned __int128, size_t> image_index;
  std::vector<PdfPageUse> pdf_pages;
  std::map<const PdfPage*, size_t> pdf_page_index;
  // The objects copied from other PDF files: (source document, its key) to
  // the number written here.
  std::map<std::pair<const void*, uint64_t>, int> foreign_refs;
  std::map<std::pair<int, int>, std::string> ext_gstates;  // (fill, stroke) opacity*1000
  std::map<std::string, int> ext_gstate_refs;
  std::map<std::string, std::pair<std::string, int>> patterns;  // body -> (name, ref)
  std::map<std::string, std::pair<std::string, int>> shadings;  // body -> (name, ref)
  int srgb = 0, sgray = 0, icc_rgb = 0, icc_gray = 0;
  std::map<std::string, std::pair<std::string, int>> separations;  // key -> (name, ref)
  std::map<std::string, ProcessColor> spot_fallbacks;

  std::vector<PageRec> pages;
  std::map<std::string, XyzDest> named_dests;
  std::vector<EmbeddedFile> files;
  std::vector<int> file_refs;  // file specifications, once written
  std::vector<OutlineNode> outline;
  Metadata metadata;
  std::optional<TagTree> tags;

  // Problems found while drawing, validated on finish.
  struct Transparency {
    std::optional<uint64_t> location;
  };
  std::vector<Transparency> transparency;
  std::vector<std::optional<uint64_t>> interpolated_images;
  std::vector<std::optional<uint64_t>> embedded_pdfs;
  bool cmyk_used = false;
  bool postscript_used = false;
  std::optional<uint64_t> postscript_location;
  int max_q_depth = 0;
  double max_real = 0;
  size_t max_array = 0;
  struct NotDef {
    std::string text;
    uint64_t font;
    uint64_t location;
  };
  std::vector<NotDef> notdef;
  struct Unmapped {
    std::optional<uint64_t> location;
  };
  std::vector<Unmapped> unmapped;
  struct BadCodepoint {
    std::string cp;
    uint64_t location;
    bool pua;
  };
  std::vector<BadCodepoint> bad_codepoints;
  std::vector<ValidationError> spot_errors;
  std::vector<uint64_t> header_footer_locations;
  std::vector<uint64_t> annots_without_alt;
  std::vector<std::optional<uint64_t>> tagged_annots_locations;

  // The Type0 font for a font in this document.
  FontUse& use_font(const std::shared_ptr<Font>& font);
  ImageUse& use_image(const std::shared_ptr<Image>& image);
  // The form XObject of a page of another PDF file, once per page.
  PdfPageUse& use_pdf_page(const std::shared_ptr<const PdfPage>& page);
  // Resource name and ref of an ExtGState with these opacities.
  std::pair<std::string, int> ext_gstate(float fill_opacity, float stroke_opacity);
  // Resource name and ref of an ExtGState with a blend mode.
  std::pair<std::string, int> blend_state(const std::string& mode);
  std::map<std::string, std::pair<std::string, int>> blend_states;
  // The colour-space resource for ICC-based sRGB or gray.
  std::pair<std::string, int> rgb_space();
  std::pair<std::string, int> gray_space();
  std::pair<std::string, int> separation_space(const Separation& sep);
  // A pattern object from its full body, deduplicated.
  std::pair<std::string, int> pattern(const std::string& body);
  // A shading object from its body, deduplicated.
  std::pair<std::string, int> shading(const std::string& body);
  // The function objects of shadings, by their stops (and, for sweeps,
  // their centre and angles) as bytes.
  struct StopFunction {
    int ref = 0;
    std::string color_space;
    bool transparent = false;
  };
  std::unordered_map<std::string, StopFunction> stop_functions, sweep_functions;
  // The pieces of stop functions met more than once (the same two colours
  // again and again in a repeated gradient), each an object of its own that
  // the functions refer to, shared by all of them.
  std::unordered_map<std::string, int> shared_pieces;
  // The syntax of the ICC-based (or device) RGB or gray space.
  std::string no_device_cs_name(bool gray);
};

}  // namespace lanyx_pdf_writer
