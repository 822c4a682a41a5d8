// Finishing a document: fonts, images, pages, the structure tree, names,
// outline, labels and metadata are written as objects, the document is
// validated against its standards, and everything is serialised.

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "color_glyph.hpp"
#include "lanyx_pdf_writer/document.hpp"
#include "state.hpp"
#include "surface_impl.hpp"
#include "syntax.hpp"
#include "writer_parts.hpp"

namespace lanyx_pdf_writer {

// Turns the recorded state into PDF objects in two stages. Page::finish() closes a page's drawing
// and moves its content, resources and annotations into the document's record. Document::finish()
// then fills the object numbers reserved while drawing, first for fonts, then images and pages,
// and builds the catalog last from the numbers the other writers return. Errors travel back as
// FinishError: a failing font or image stops the work at once, while validation problems are
// collected and returned together before anything is serialised.
void Page::finish() {
  if (done_) return;
  done_ = true;
  DocState& d = *doc_->state_;
  // Marked content still open is ended and pushed states are popped first, so that the operators
  // in the stream balance.
  Surface::Impl& im = *surface_->impl_;
  while (!im.marked.empty()) surface_->end_marked();
  while (!im.stack.empty()) surface_->pop();
  PageRec& rec = d.pages[index_];
  rec.contents = d.alloc();
  Obj& c = d.obj(rec.contents);
  c.body = "<<";
  c.make_stream();
  c.stream->compress = d.settings.compress_content_streams;
  if (c.stream->compress) {
    // Compression runs in the background. The task shares ownership of both strings, so it does
    // not depend on the Page still existing, but deflated is empty until the task has run; whoever
    // reads it must wait for d.compressing first.
    auto raw = std::make_shared<std::string>(std::move(im.out));
    c.stream->deflated = std::make_shared<std::string>();
    d.compressing.run([raw, out = c.stream->deflated] { *out = deflate(*raw); });
  } else {
    c.stream->data = std::move(im.out);
  }
  rec.resources = std::move(im.res);
  rec.annots = std::move(annots_);
  // Document::finish() refuses to run while any page lacks this flag.
  rec.done = true;
}

namespace {

using Err = FinishError;
using Result = lanyx_base::Result<std::vector<uint8_t>, FinishError>;

Result fail(Err e) { return lanyx_base::fail(std::move(e)); }

void put_num(std::string& o, double v) {
  syn::real(o, v);
  o += ' ';
}

// Writes the low 16 bits as four digits, so 0x41 gives "0041"; anything above 0xFFFF would lose
// its upper bits.
std::string hex4(uint32_t v) {
  static const char* h = "0123456789ABCDEF";
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i) {
    s[static_cast<size_t>(i)] = h[v & 15];
    v >>= 4;
  }
  return s;
}

// The tag of a subset font's name: six capitals derived from its glyphs.
std::string subset_tag(const std::string& name, const std::vector<uint32_t>& glyphs) {
  // The hash relies on unsigned wrap-around and on nothing but the name and the glyph list, so
  // equal input gives an equal tag in every run.
  uint64_t h = 1469598103934665603ull;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  for (uint32_t g : glyphs) h = (h ^ g) * 1099511628211ull;
  std::string t;
  // Six base-26 digits, lowest first: a hash of 27 would give "BBAAAA".
  for (int i = 0; i < 6; ++i) {
    t += static_cast<char>('A' + h % 26);
    h /= 26;
  }
  return t;
}

std::optional<Err> write_font(DocState& d, FontUse& u) {
  std::vector<uint32_t> glyphs;
  for (const auto& [g, _] : u.glyphs) glyphs.push_back(g);
  SubsetFont sub;
  std::string reason;
  // Subsetting comes before any allocation, so a failure leaves no half-written objects behind.
  if (!subset_font(*u.font, glyphs, sub, reason)) {
    Err e{Err::Kind::Font, u.font->id(), reason, std::nullopt, {}, std::nullopt};
    return e;
  }
  std::string base = subset_tag(u.font->postscript_name(), glyphs) + "+" + u.font->postscript_name();

  // Four objects are new here; the fifth, the Type 0 font itself, takes the number use_font()
  // reserved, because page resources already refer to it.
  int cid = d.alloc(), desc = d.alloc(), file = d.alloc(), cmap = d.alloc();
  Obj& ff = d.obj(file);
  ff.make_stream();
  ff.stream->data.assign(sub.file.begin(), sub.file.end());
  ff.stream->compress = true;
  // A CFF font is embedded as its bare table, which needs the Subtype and goes under FontFile3;
  // otherwise the whole subset font file goes under FontFile2.
  ff.body = sub.cff ? "<</Subtype /CIDFontType0C" : "<<";

  std::string fd = "<</Type /FontDescriptor /FontName ";
  syn::name(fd, base);
  fd += " /Flags 4 /FontBBox [";
  for (int i = 0; i < 4; ++i) put_num(fd, u.font->bbox()[i]);
  fd += "] /ItalicAngle 0 /Ascent ";
  put_num(fd, u.font->ascender());
  fd += "/Descent ";
  put_num(fd, u.font->descender());
  fd += "/CapHeight ";
  put_num(fd, u.font->cap_height());
  fd += "/StemV 80 ";
  fd += sub.cff ? "/FontFile3 " : "/FontFile2 ";
  syn::ref(fd, file);
  fd += ">>";
  d.obj(desc).body = fd;

  std::string cf = "<</Type /Font /Subtype ";
  cf += sub.cff ? "/CIDFontType0" : "/CIDFontType2";
  cf += " /BaseFont ";
  syn::name(cf, base);
  cf += " /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0>> /FontDescriptor ";
  syn::ref(cf, desc);
  // Subsetting keeps the glyph ids, so a character id in the content stream is directly the glyph
  // id in the file.
  if (!sub.cff) cf += " /CIDToGIDMap /Identity";
  // Widths of the drawn glyphs, consecutive ids sharing one array.
  cf += " /DW 0 /W [";
  size_t count = 0;
  // Glyphs 5, 6, 7 and 12 become two runs, "5 [w5 w6 w7] 12 [w12]". Each run adds two entries to
  // the outer array, its first id and its widths, so count is 4 here.
  for (size_t i = 0; i < glyphs.size();) {
    size_t j = i;
    while (j + 1 < glyphs.size() && glyphs[j + 1] == glyphs[j] + 1) ++j;
    syn::integer(cf, glyphs[i]);
    cf += " [";
    for (size_t k = i; k <= j; ++k) put_num(cf, std::round(u.advance(glyphs[k])));
    cf += "] ";
    count += 2;
    i = j + 1;
  }
  d.max_array = std::max(d.max_array, count);
  cf += "]>>";
  d.obj(cid).body = cf;

  // ToUnicode: every drawn glyph with a text maps to that text.
  std::string cm =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  std::vector<std::pair<uint32_t, std::u16string>> maps;
  for (const auto& [g, text] : u.glyphs) {
    // Glyphs drawn without a text are left out of the map instead of mapping to an empty string.
    if (!text.empty()) maps.emplace_back(g, syn::utf16(text));
  }
  // A bfchar block may hold at most 100 entries, so 250 mappings are written as blocks of 100, 100
  // and 50.
  for (size_t i = 0; i < maps.size(); i += 100) {
    size_t n = std::min<size_t>(100, maps.size() - i);
    cm += std::to_string(n) + " beginbfchar\n";
    for (size_t k = i; k < i + n; ++k) {
      cm += '<' + hex4(maps[k].first) + "> <";
      // One glyph may map to several UTF-16 units, such as the letters of a ligature or a
      // surrogate pair: U+1F600 is written as D83DDE00.
      for (char16_t c : maps[k].second) cm += hex4(c);
      cm += ">\n";
    }
    cm += "endbfchar\n";
  }
  cm += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  Obj& co = d.obj(cmap);
  co.make_stream();
  co.stream->data = std::move(cm);
  co.stream->compress = true;
  co.body = "<<";

  std::string t0 = "<</Type /Font /Subtype /Type0 /BaseFont ";
  syn::name(t0, base);
  t0 += " /Encoding /Identity-H /DescendantFonts [";
  syn::ref(t0, cid);
  t0 += "] /ToUnicode ";
  syn::ref(t0, cmap);
  t0 += ">>";
  d.obj(u.ref).body = t0;
  return std::nullopt;
}

// The colour glyphs of a font as a Type 3 font: each glyph a program that
// sets its own colours (d0), in thousandths of an em, with a ToUnicode map
// so the glyphs copy and search as their text.
void write_color_font(DocState& d, const FontUse& u, const ColorFontUse& c,
                      const std::function<Surface()>& glyph_surface) {
  const Font& font = *u.font;
  std::string procs = "<<", diffs = "[0", widths = "[";
  Resources res;
  // The character code is the position in c.glyphs; locations, strikes and texts run parallel to
  // it. Codes are one byte, and one more is taken by "m" below, so a font can hold at most 255
  // glyphs.
  for (size_t code = 0; code < c.glyphs.size(); ++code) {
    Surface s = glyph_surface();
    s.set_location(c.locations[code]);
    draw_color_glyph(font, c.glyphs[code], c.strikes[code], s);
    auto pc = s.finish_pattern();
    // The glyph programs share one resource dictionary. Merging by name works because DocState
    // gives a resource the same name and number throughout the document.
    for (const auto& [n, r] : pc->resources.fonts) res.fonts[n] = r;
    for (const auto& [n, r] : pc->resources.xobjects) res.xobjects[n] = r;
    for (const auto& [n, r] : pc->resources.ext_gstates) res.ext_gstates[n] = r;
    for (const auto& [n, r] : pc->resources.patterns) res.patterns[n] = r;
    for (const auto& [n, r] : pc->resources.color_spaces) res.color_spaces[n] = r;
    for (const auto& [n, r] : pc->resources.shadings) res.shadings[n] = r;
    float w = font.advance(c.glyphs[code]);
    int proc = d.alloc();
    Obj& po = d.obj(proc);
    po.body = "<<";
    po.make_stream();
    // The width operator d0 has to be the first thing in a glyph program, so it is put ahead of
    // the drawn content.
    po.stream->data = syn::real_str(w) + " 0 d0\n" + pc->content;
    po.stream->compress = d.settings.compress_content_streams;
    std::string gname = "g" + std::to_string(code);
    syn::name(procs, gname);
    procs += ' ';
    syn::ref(procs, proc);
    diffs += ' ';
    syn::name(diffs, gname);
    put_num(widths, w);
  }
  // Poppler sizes the text of a Type 3 font by the width of its glyph
  // named "m", taken as 0.6 em (else by the first glyph's width, taken as
  // half an em, which makes every emoji two lines tall when text is
  // extracted or selected). An unused code named so, 0.6 em wide and empty,
  // gives it the font's true size.
  int m = d.alloc();
  Obj& mo = d.obj(m);
  mo.body = "<<";
  mo.make_stream();
  mo.stream->data = "600 0 0 0 0 0 d1\n";
  procs += "/m ";
  syn::ref(procs, m);
  procs += ">>";
  // For two glyphs the encoding reads "[0 /g0 /g1 /m]": codes count up from 0 and the extra glyph
  // gets code 2. The widths must follow the same order, with 600 last.
  diffs += " /m]";
  widths += "600]";

  std::string cm =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
  std::vector<std::pair<size_t, std::u16string>> maps;
  for (size_t code = 0; code < c.texts.size(); ++code) {
    if (!c.texts[code].empty()) maps.emplace_back(code, syn::utf16(c.texts[code]));
  }
  static const char* hexd = "0123456789ABCDEF";
  for (size_t i = 0; i < maps.size(); i += 100) {
    size_t n = std::min<size_t>(100, maps.size() - i);
    cm += std::to_string(n) + " beginbfchar\n";
    for (size_t k = i; k < i + n; ++k) {
      cm += '<';
      // Two digits per code match the one-byte codespace declared above; write_font() uses four
      // because its codes are two bytes.
      cm += hexd[(maps[k].first >> 4) & 15];
      cm += hexd[maps[k].first & 15];
      cm += "> <";
      for (char16_t ch : maps[k].second) cm += hex4(ch);
      cm += ">\n";
    }
    cm += "endbfchar\n";
  }
  cm += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  int cmap = d.alloc();
  Obj& co = d.obj(cmap);
  co.make_stream();
  co.stream->data = std::move(cm);
  co.stream->compress = true;
  co.body = "<<";

  // The box spans the font's ascender and descender rather than its outline
  // box: viewers take a Type 3 font's line height from it, and colour fonts
  // have a few outsized glyphs that would set every emoji on a line of its
  // own when text is extracted. Glyphs that set their colours (d0) are not
  // clipped to it.
  // Named like the font's embedded subset, so tools list it as one.
  std::string b = "<</Type /Font /Subtype /Type3 /Name ";
  syn::name(b, subset_tag(font.postscript_name(), c.glyphs) + "+" + font.postscript_name());
  b += " /FontBBox [";
  put_num(b, font.bbox()[0]);
  put_num(b, font.descender());
  put_num(b, font.bbox()[2]);
  put_num(b, font.ascender());
  b += "] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs " + procs + " /Encoding <</Type /Encoding /Differences " +
       diffs + ">> /FirstChar 0 /LastChar " + std::to_string(c.glyphs.size()) + " /Widths " + widths + " /Resources ";
  res.write(b);
  b += " /ToUnicode ";
  syn::ref(b, cmap);
  b += ">>";
  d.max_array = std::max(d.max_array, c.glyphs.size());
  d.obj(c.ref).body = std::move(b);
}

std::optional<Err> write_image(DocState& d, ImageUse& u) {
  const Image& img = *u.image;
  // Zero components mean the colour space is unknown; the error carries the location where the
  // image was first drawn.
  if (img.components() == 0) {
    Err e{Err::Kind::Image, std::nullopt, "image has an unknown color space",
          u.first_location, {},           img.hash()};
    return e;
  }
  const Image::Encoded& enc = img.encoded();
  std::string cs;
  // An embedded profile takes precedence over the component count, so a CMYK image with a profile
  // does not set cmyk_used.
  if (img.icc()) {
    int icc = d.alloc();
    Obj& io = d.obj(icc);
    io.make_stream();
    io.stream->data = std::string(img.icc()->view());
    io.stream->compress = true;
    io.body = "<</N " + std::to_string(img.components());
    cs = "[/ICCBased " + std::to_string(icc) + " 0 R]";
  } else if (img.components() == 4) {
    d.cmyk_used = true;
    cs = "/DeviceCMYK";
  } else {
    // One component means gray; what remains here is treated as RGB.
    cs = d.no_device_cs_name(img.components() == 1);
  }
  std::string body = "<</Type /XObject /Subtype /Image /Width " + std::to_string(img.width()) +
                     " /Height " + std::to_string(img.height()) + " /ColorSpace " + cs +
                     " /BitsPerComponent 8";
  if (img.interpolate()) body += " /Interpolate true";
  // The reversed ranges invert each sample of a four-component JPEG: 0 is read as full ink and 255
  // as none.
  if (img.is_jpeg() && img.components() == 4) body += " /Decode [1 0 1 0 1 0 1 0]";
  // Transparency becomes a separate gray image of the same size. A soft mask must be DeviceGray,
  // so the setting that avoids device colour spaces is not consulted for it.
  if (!enc.alpha.empty()) {
    int mask = d.alloc();
    Obj& m = d.obj(mask);
    m.make_stream();
    m.stream->data = enc.alpha;
    // The encoded data is compressed already, so the filter is named directly and compress is not
    // set; otherwise it would be deflated twice.
    m.stream->filter = "/FlateDecode";
    m.body = "<</Type /XObject /Subtype /Image /Width " + std::to_string(img.width()) +
             " /Height " + std::to_string(img.height()) +
             " /ColorSpace /DeviceGray /BitsPerComponent 8";
    if (img.interpolate()) m.body += " /Interpolate true";
    body += " /SMask " + std::to_string(mask) + " 0 R";
  }
  Obj& o = d.obj(u.ref);
  o.make_stream();
  o.stream->data = enc.color;
  o.stream->filter = img.is_jpeg() ? "/DCTDecode" : "/FlateDecode";
  o.body = body;
  return std::nullopt;
}

}  // namespace

Result Document::finish() {
  DocState& d = *state_;
  const Standards& std_ = d.settings.standards;
  // Finishing a page moves its drawing into the record, so a page still open here would have no
  // content to write.
  for (auto& p : d.pages) {
    if (!p.done)
      return fail(Err{Err::Kind::Validation, std::nullopt, "page not finished", {}, {}, {}});
  }

  // Images encode in parallel; each is encoded at most once.
  tbb::parallel_for(size_t(0), d.images.size(), [&](size_t i) { d.images[i].image->encoded(); });
  for (auto& u : d.fonts) {
    if (!u.outlines_drawn) {
      // The number was reserved when the font was first used and needs a body even if no outline
      // glyph was drawn from it.
      d.obj(u.ref).body = "null";
      continue;
    }
    if (auto e = write_font(d, u)) return fail(std::move(*e));
  }
  // Glyph programs draw on surfaces of their own, in glyph space.
  auto glyph_surface = [&d] {
    auto im = std::make_unique<Surface::Impl>();
    // Unlike a page's surface, this one gets no page, no mcids and no flipped matrix.
    im->doc = &d;
    return Surface(std::move(im));
  };
  for (auto& u : d.fonts) {
    for (const auto& c : u.color) write_color_font(d, u, c, glyph_surface);
  }
  // Images come after the colour fonts, so that an image registered by a glyph program is still
  // written.
  for (auto& u : d.images) {
    if (auto e = write_image(d, u)) return fail(std::move(*e));
  }
  if (auto e = write_pdf_pages(d)) return fail(std::move(*e));

  std::vector<ValidationError> problems;
  TagWriteResult tags;
  // The structure tree precedes the pages because write_pages() takes its result.
  if (d.settings.tagged && d.tags) {
    auto r = write_struct_tree(d, *d.tags);
    if (!r.ok()) return fail(std::move(r).error());
    tags = std::move(r).value();
  }
  write_pages(d, tags);
  std::string names = write_names(d);
  int outline = write_outline(d);
  std::string labels = page_labels(d);
  auto [info, xmp] = write_metadata(d);

  std::string cat = "<</Type /Catalog /Pages 2 0 R";
  if (!names.empty()) cat += " /Names " + names;
  // Zero stands for no object, here as well as for xmp and tags.root.
  if (outline) cat += " /Outlines " + std::to_string(outline) + " 0 R";
  if (!labels.empty()) cat += " /PageLabels " + labels;
  if (xmp) cat += " /Metadata " + std::to_string(xmp) + " 0 R";
  if (d.metadata.language) {
    cat += " /Lang ";
    syn::text(cat, *d.metadata.language);
  }
  std::string prefs;
  if (std_.pdf_ua || d.metadata.title) prefs += "/DisplayDocTitle true";
  if (d.metadata.text_direction == TextDirection::RightToLeft) prefs += " /Direction /R2L";
  if (!prefs.empty()) cat += " /ViewerPreferences <<" + prefs + ">>";
  if (d.settings.tagged) {
    cat += " /MarkInfo <</Marked true>>";
    if (tags.root) cat += " /StructTreeRoot " + std::to_string(tags.root) + " 0 R";
  }
  if (std_.pdf_a) {
    // Called for its side effect: it makes sure the sRGB profile stream exists, so that icc_rgb
    // below is a valid number even if no page used that space.
    auto [_, rgb] = d.rgb_space();
    (void)rgb;
    int oi = d.alloc();
    d.obj(oi).body =
        "<</Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) "
        "/Info (sRGB) /DestOutputProfile " +
        std::to_string(d.icc_rgb) + " 0 R>>";
    cat += " /OutputIntents [" + std::to_string(oi) + " 0 R]";
  }
  // Associated files exist only from PDF 2.0 or PDF/A-3 on. The comparison depends on PdfA listing
  // its levels in ascending order.
  if (!d.file_refs.empty() &&
      (std_.version == PdfVersion::Pdf20 || (std_.pdf_a && *std_.pdf_a >= PdfA::A3a))) {
    cat += " /AF [";
    for (int r : d.file_refs) cat += std::to_string(r) + " 0 R ";
    cat += "]";
  }
  cat += ">>";
  d.obj(1).body = cat;

  // The tree is flat: each page is a direct kid, so Count equals the number of pages.
  std::string kids = "<</Type /Pages /Count " + std::to_string(d.pages.size()) + " /Kids [";
  for (const auto& p : d.pages) kids += std::to_string(p.ref) + " 0 R ";
  kids += "]>>";
  d.obj(2).body = kids;

  // Validation runs after the writers above, when facts they record, such as cmyk_used, are
  // settled.
  validate(d, tags, problems);
  if (!problems.empty()) {
    Err e{Err::Kind::Validation, std::nullopt, {}, std::nullopt, std::move(problems), std::nullopt};
    return fail(std::move(e));
  }
  // The limits on number size and array length are tested here only for PDF 1.4 without PDF/A,
  // against maxima gathered during writing.
  if (std_.version == PdfVersion::Pdf14 && !std_.pdf_a) {
    if (d.max_real > 32767) return fail(Err{Err::Kind::TooLargeFloat, {}, {}, {}, {}, {}});
    if (d.max_array > 8191) return fail(Err{Err::Kind::TooLongArray, {}, {}, {}, {}, {}});
  }
  return serialize(d, info);
}

}  // namespace lanyx_pdf_writer
