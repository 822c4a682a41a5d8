// Surfaces: the operators of content streams, with the resources they use.

#include "lanyx_pdf_writer/content.hpp"

#include <cmath>
#include <limits>

#include "state.hpp"
#include "surface_impl.hpp"
#include "syntax.hpp"

namespace lanyx_pdf_writer {

Transform Transform::pre_concat(const Transform& b) const {
  const Transform& a = *this;
  return {a.sx * b.sx + a.kx * b.ky, a.ky * b.sx + a.sy * b.ky,        a.sx * b.kx + a.kx * b.sy,
          a.ky * b.kx + a.sy * b.sy, a.sx * b.tx + a.kx * b.ty + a.tx, a.ky * b.tx + a.sy * b.ty + a.ty};
}

Point Transform::apply(Point p) const { return {sx * p.x + kx * p.y + tx, ky * p.x + sy * p.y + ty}; }

namespace {

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

void widen(Rect& r, Point p, bool& first) {
  if (first) {
    r = {p.x, p.y, p.x, p.y};
    first = false;
    return;
  }
  r.x1 = std::min(r.x1, p.x);
  r.y1 = std::min(r.y1, p.y);
  r.x2 = std::max(r.x2, p.x);
  r.y2 = std::max(r.y2, p.y);
}

std::optional<Rect> bounds_of(const std::vector<PathSegment>& segs) {
  Rect r;
  bool first = true;
  for (const auto& s : segs) {
    int n = s.kind == PathSegment::Cubic ? 3 : (s.kind == PathSegment::Close ? 0 : 1);
    const Point* pts[3] = {&s.p1, &s.p2, &s.p3};
    for (int i = 0; i < n; ++i) {
      if (!finite(*pts[i])) return std::nullopt;
      widen(r, *pts[i], first);
    }
  }
  if (first) return std::nullopt;
  return r;
}

}  // namespace

std::optional<Path> Path::transform(const Transform& t) const {
  Path out;
  out.segments = segments;
  for (auto& s : out.segments) {
    s.p1 = t.apply(s.p1);
    s.p2 = t.apply(s.p2);
    s.p3 = t.apply(s.p3);
  }
  auto b = bounds_of(out.segments);
  if (!b) return std::nullopt;
  out.bounds = *b;
  return out;
}

void PathBuilder::move_to(Point p) {
  // Two moves in a row: only the later point starts a subpath.
  if (last_is_move()) segs_.pop_back();
  segs_.push_back({PathSegment::Move, p, {}, {}});
  start_ = p;
}
void PathBuilder::line_to(Point p) {
  if (last_is_close()) move_to(start_);
  segs_.push_back({PathSegment::Line, p, {}, {}});
}
void PathBuilder::cubic_to(Point c1, Point c2, Point p) {
  if (last_is_close()) move_to(start_);
  segs_.push_back({PathSegment::Cubic, c1, c2, p});
}
void PathBuilder::close() {
  if (!segs_.empty() && !last_is_close()) segs_.push_back({PathSegment::Close, {}, {}, {}});
}
void PathBuilder::push_rect(Rect r) {
  move_to({r.x1, r.y1});
  segs_.push_back({PathSegment::Line, {r.x2, r.y1}, {}, {}});
  segs_.push_back({PathSegment::Line, {r.x2, r.y2}, {}, {}});
  segs_.push_back({PathSegment::Line, {r.x1, r.y2}, {}, {}});
  segs_.push_back({PathSegment::Close, {}, {}, {}});
}
std::optional<Path> PathBuilder::finish() const {
  if (segs_.size() <= 1) return std::nullopt;
  auto b = bounds_of(segs_);
  if (!b) return std::nullopt;
  return Path{segs_, *b};
}

void Resources::write(std::string& o) const {
  o += "<<";
  auto section = [&](const char* key, const std::map<std::string, int>& m) {
    if (m.empty()) return;
    o += key;
    o += " <<";
    for (const auto& [n, r] : m) {
      syn::name(o, n);
      o += ' ';
      syn::ref(o, r);
    }
    o += ">>";
  };
  section("/Font", fonts);
  section("/XObject", xobjects);
  section("/ExtGState", ext_gstates);
  section("/Pattern", patterns);
  section("/ColorSpace", color_spaces);
  section("/Shading", shadings);
  o += ">>";
}

Surface::Surface(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Surface::Surface(Surface&&) noexcept = default;
Surface& Surface::operator=(Surface&&) noexcept = default;
Surface::~Surface() = default;

namespace {

void num(std::string& o, double v) {
  syn::real(o, v);
  o += ' ';
}

void matrix_ops(std::string& o, const Transform& t) {
  num(o, t.sx);
  num(o, t.ky);
  num(o, t.kx);
  num(o, t.sy);
  num(o, t.tx);
  num(o, t.ty);
}

void path_ops(std::string& o, const Path& p) {
  for (const auto& s : p.segments) {
    switch (s.kind) {
      case PathSegment::Move:
        num(o, s.p1.x);
        num(o, s.p1.y);
        o += "m\n";
        break;
      case PathSegment::Line:
        num(o, s.p1.x);
        num(o, s.p1.y);
        o += "l\n";
        break;
      case PathSegment::Cubic:
        num(o, s.p1.x);
        num(o, s.p1.y);
        num(o, s.p2.x);
        num(o, s.p2.y);
        num(o, s.p3.x);
        num(o, s.p3.y);
        o += "c\n";
        break;
      case PathSegment::Close:
        o += "h\n";
        break;
    }
  }
}

}  // namespace

void Surface::Impl::q() {
  out += "q\n";
  ++q_depth;
  doc->max_q_depth = std::max(doc->max_q_depth, q_depth);
}
void Surface::Impl::Q() {
  out += "Q\n";
  --q_depth;
}

void Surface::Impl::note_real(double v) {
  double a = std::fabs(v);
  if (std::isfinite(a) && a > doc->max_real) doc->max_real = a;
}

void Surface::push_transform(const Transform& t) {
  impl_->q();
  matrix_ops(impl_->out, t);
  impl_->out += "cm\n";
  impl_->note_real(t.tx);
  impl_->note_real(t.ty);
  impl_->stack.push_back(impl_->ctm);
  impl_->ctm = impl_->ctm.pre_concat(t);
}

void Surface::push_clip_path(const Path& path, FillRule rule) {
  impl_->q();
  path_ops(impl_->out, path);
  impl_->out += rule == FillRule::EvenOdd ? "W* n\n" : "W n\n";
  impl_->stack.push_back(impl_->ctm);
}

void Surface::push_blend_mode(const std::string& mode) {
  Impl& im = *impl_;
  im.q();
  // Blending is transparency to the standards that forbid it.
  im.doc->transparency.push_back({im.location});
  auto [name, ref] = im.doc->blend_state(mode);
  im.res.ext_gstates[name] = ref;
  syn::name(im.out, name);
  im.out += " gs\n";
  im.stack.push_back(im.ctm);
}

void Surface::pop() {
  if (impl_->stack.empty()) return;
  impl_->Q();
  impl_->ctm = impl_->stack.back();
  impl_->stack.pop_back();
}

void Surface::set_fill(std::optional<Fill> fill) { impl_->fill = std::move(fill); }
void Surface::set_stroke(std::optional<Stroke> stroke) { impl_->stroke = std::move(stroke); }

void Surface::Impl::opacity(float fill_op, float stroke_op) {
  if (fill_op >= 1 && stroke_op >= 1) return;
  doc->transparency.push_back({location});
  auto [name, ref] = doc->ext_gstate(fill_op, stroke_op);
  res.ext_gstates[name] = ref;
  syn::name(out, name);
  out += " gs\n";
}

void Surface::Impl::stroke_params(const Stroke& s) {
  num(out, s.width);
  out += "w ";
  if (s.cap != LineCap::Butt) {
    out += s.cap == LineCap::Round ? "1 J " : "2 J ";
  }
  if (s.join != LineJoin::Miter) {
    out += s.join == LineJoin::Round ? "1 j " : "2 j ";
  }
  if (s.miter_limit != 10) {
    num(out, std::max(1.0f, s.miter_limit));
    out += "M ";
  }
  if (s.dash) {
    out += '[';
    for (float d : s.dash->array) num(out, d);
    out += "] ";
    num(out, s.dash->offset);
    out += "d";
  }
  out += '\n';
}

void Surface::draw_path(const Path& path) {
  Impl& im = *impl_;
  if (!im.fill && !im.stroke) return;
  im.q();
  im.opacity(im.fill ? im.fill->opacity : 1, im.stroke ? im.stroke->opacity : 1);
  Rect area = path.bounds;
  if (im.stroke) {
    float w = im.stroke->width / 2 * std::max(1.0f, im.stroke->miter_limit);
    area = {area.x1 - w, area.y1 - w, area.x2 + w, area.y2 + w};
  }
  if (im.fill) im.paint(im.fill->paint, false, area);
  if (im.stroke) {
    im.paint(im.stroke->paint, true, area);
    im.stroke_params(*im.stroke);
  }
  path_ops(im.out, path);
  bool eo = im.fill && im.fill->rule == FillRule::EvenOdd;
  if (im.fill && im.stroke) {
    im.out += eo ? "B*\n" : "B\n";
  } else if (im.fill) {
    im.out += eo ? "f*\n" : "f\n";
  } else {
    im.out += "S\n";
  }
  im.Q();
}

namespace {

bool is_pua(uint32_t cp) {
  return (cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0xF0000 && cp <= 0xFFFFD) || (cp >= 0x100000 && cp <= 0x10FFFD);
}

// Decodes the code points of a text, for the validation of mappings.
std::vector<std::pair<uint32_t, std::string>> code_points(std::string_view s) {
  std::vector<std::pair<uint32_t, std::string>> out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    if (i + len > s.size()) len = s.size() - i;
    std::u16string u = syn::utf16(s.substr(i, len));
    uint32_t cp = u.empty() ? 0xFFFD : u[0];
    if (u.size() == 2) cp = 0x10000 + ((u[0] - 0xD800u) << 10) + (u[1] - 0xDC00u);
    out.emplace_back(cp, std::string(s.substr(i, len)));
    i += len;
  }
  return out;
}

}  // namespace

std::pair<size_t, uint8_t> FontUse::color_code(DocState& d, uint32_t glyph, float size, uint64_t location) {
  uint32_t strike = font->color_strike(glyph, size);
  auto it = color_codes.find({glyph, strike});
  if (it != color_codes.end()) return it->second;
  // The last code of each Type 3 font is kept for its sizing glyph.
  if (color.empty() || color.back().glyphs.size() == 255) {
    ColorFontUse c;
    c.ref = d.alloc();
    c.name = name + "c" + std::to_string(color.size());
    color.push_back(std::move(c));
  }
  ColorFontUse& c = color.back();
  std::pair<size_t, uint8_t> code{color.size() - 1, static_cast<uint8_t>(c.glyphs.size())};
  c.glyphs.push_back(glyph);
  c.strikes.push_back(strike);
  c.texts.emplace_back();
  c.locations.push_back(location);
  color_codes.emplace(std::pair{glyph, strike}, code);
  return code;
}

namespace {

// The code points of a run's text that cannot be searched or copied: none,
// byte order marks, private use.
void note_bad_codepoints(DocState& d, std::string_view piece, uint64_t location) {
  for (const auto& [cp, str] : code_points(piece)) {
    if (cp == 0 || cp == 0xFEFF || cp == 0xFFFE) {
      d.bad_codepoints.push_back({str, location, false});
    } else if (is_pua(cp)) {
      d.bad_codepoints.push_back({str, location, true});
    }
  }
}

// The glyphs of a run as TJ arrays, from the first text matrix on; an
// offset glyph, and the first glyph after a change of font, get their own
// text matrix. `slot_of(i)` is the font glyph i shows in (-1 the embedded
// font, else a Type 3 font and the glyph's code there), `set_font(slot)`
// writes that font's Tf, `natural(glyph)` is the advance the font gives the
// glyph in thousandths of an em. Returns the length of the longest array.
template <class SlotOf, class SetFont, class Natural>
size_t show_glyphs(std::string& o, Point origin, std::span<const Glyph> glyphs, float size, SlotOf slot_of,
                   SetFont set_font, Natural natural) {
  float pen = origin.x;
  bool open = false;
  size_t in_array = 0, longest = 0;
  bool need_tm = true;
  int current = -2;
  static const char* hexd = "0123456789ABCDEF";
  auto close_array = [&] {
    if (open) {
      o += "] TJ\n";
      open = false;
      longest = std::max(longest, in_array);
      in_array = 0;
    }
  };
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    auto [slot, code] = slot_of(i);
    if (slot != current) {
      close_array();
      set_font(slot);
      current = slot;
      need_tm = true;
    }
    float xo = g.x_offset * size, yo = g.y_offset * size;
    bool offset = xo != 0 || yo != 0;
    if (offset || need_tm) {
      close_array();
      o += "1 0 0 -1 ";
      num(o, pen + xo);
      num(o, origin.y - yo);
      o += "Tm\n";
      need_tm = offset;
    }
    if (!open) {
      o += '[';
      open = true;
    }
    // One append a glyph: this loop writes most of a text page's bytes.
    char hex[6];
    size_t len = 0;
    hex[len++] = '<';
    if (slot < 0) {
      uint32_t id = g.id & 0xFFFF;
      hex[len++] = hexd[(id >> 12) & 15];
      hex[len++] = hexd[(id >> 8) & 15];
      hex[len++] = hexd[(id >> 4) & 15];
      hex[len++] = hexd[id & 15];
    } else {
      hex[len++] = hexd[(code >> 4) & 15];
      hex[len++] = hexd[code & 15];
    }
    hex[len++] = '>';
    o.append(hex, len);
    ++in_array;
    float adv = g.x_advance * size;
    float nat = natural(g.id) / 1000.0f * size;
    if (!offset && size != 0) {
      float adj = (nat - adv) / size * 1000.0f;
      if (std::fabs(adj) > 0.001f) {
        o += ' ';
        syn::real(o, adj);
        o += ' ';
        ++in_array;
      }
    }
    pen += adv;
  }
  close_array();
  return longest;
}

// The area a run covers, for the masks of transparent gradient stops.
Rect run_area(Point origin, float advance, const Font& font, float size) {
  const float* bb = font.bbox();
  return Rect{origin.x + std::min(0.f, advance), origin.y - bb[3] / 1000 * size, origin.x + std::max(0.f, advance),
              origin.y - bb[1] / 1000 * size};
}

}  // namespace

bool GlyphsListed::first(uint32_t glyph, int kind) {
  uint8_t bit = static_cast<uint8_t>(1u << kind);
  // Glyph ids of fonts fit 16 bits; others are kept aside.
  if (glyph > 0xFFFF) {
    for (const auto& e : large_)
      if (e.first == glyph && e.second == kind) return false;
    large_.emplace_back(glyph, kind);
    return true;
  }
  if (glyph >= bits_.size()) bits_.resize(std::max<size_t>(glyph + 1, 2 * bits_.size()), 0);
  if (bits_[glyph] & bit) return false;
  bits_[glyph] |= bit;
  return true;
}

ReadyGlyphs Surface::ready_glyphs(Point origin, std::span<const Glyph> glyphs, const std::shared_ptr<Font>& font,
                                  std::string_view text, float size, GlyphsListed* listed) {
  ReadyGlyphs run;
  if (font && font->has_color_glyphs()) return run;
  run.ready = true;
  if (glyphs.empty() || !font) return run;
  run.font = font;
  run.origin = origin;
  run.size = size;
  // A glyph's first text is the one that counts, and each glyph is listed
  // once.
  GlyphsListed own;
  if (!listed) listed = &own;
  // A cluster's text goes to its first glyph, so copying and searching give
  // the text back once.
  uint32_t prev_start = UINT32_MAX, prev_end = UINT32_MAX;
  for (const Glyph& g : glyphs) {
    bool continuation = g.start == prev_start && g.end == prev_end;
    prev_start = g.start;
    prev_end = g.end;
    std::string_view piece;
    if (g.start < g.end && g.end <= text.size()) piece = text.substr(g.start, g.end - g.start);
    if (g.id == 0 && !piece.empty()) run.notdef.push_back({g.id, piece, g.location});
    if (listed->first(g.id, 1)) run.glyphs.push_back(g.id);
    if (continuation) continue;
    if (piece.empty()) {
      run.unmapped.push_back(g.location);
      continue;
    }
    if (listed->first(g.id, 0)) run.texts.push_back({g.id, piece, g.location});
  }
  for (const Glyph& g : glyphs) run.advance += g.x_advance * size;
  run.max_array = show_glyphs(
      run.ops, origin, glyphs, size, [](size_t) { return std::pair<int, uint8_t>{-1, 0}; }, [](int) {},
      [&](uint32_t glyph) { return font->advance(glyph); });
  return run;
}

void Surface::Impl::open_text(const Rect& area) {
  q();
  opacity(fill ? fill->opacity : 1, stroke ? stroke->opacity : 1);
  if (fill) paint(fill->paint, false, area);
  if (stroke) {
    paint(stroke->paint, true, area);
    stroke_params(*stroke);
  }
  out += "BT\n";
  if (stroke) {
    out += fill ? "2 Tr\n" : "1 Tr\n";
  } else if (!fill) {
    out += "3 Tr\n";
  }
}

void Surface::draw_ready(const ReadyGlyphs& run) {
  Impl& im = *impl_;
  if (!run.font) return;
  const Font& font = *run.font;
  FontUse& use = im.doc->use_font(run.font);
  use.outlines_drawn = true;
  if (use.glyph_state.empty()) use.glyph_state.assign(font.glyph_count(), 0);
  // What `glyphs` already holds of a glyph below the glyph count.
  auto state_of = [&](uint32_t id) -> uint8_t* {
    return id < use.glyph_state.size() ? &use.glyph_state[id] : nullptr;
  };
  for (const auto& n : run.notdef) im.doc->notdef.push_back({std::string(n.text), font.id(), n.location});
  for (uint64_t location : run.unmapped) im.doc->unmapped.push_back({location});
  for (const auto& t : run.texts) {
    uint8_t* state = state_of(t.glyph);
    if (state && *state == 2) continue;
    std::string& known = use.glyphs.try_emplace(t.glyph).first->second;
    if (state) *state = 2;
    if (known.empty()) {
      known = std::string(t.text);
      note_bad_codepoints(*im.doc, t.text, t.location);
    }
  }
  for (uint32_t g : run.glyphs) {
    uint8_t* state = state_of(g);
    if (state && *state != 0) continue;
    use.glyphs.try_emplace(g);
    if (state) *state = 1;
  }

  im.open_text(run_area(run.origin, run.advance, font, run.size));
  std::string& o = im.out;
  im.res.fonts[use.name] = use.ref;
  syn::name(o, use.name);
  o += ' ';
  num(o, run.size);
  o += "Tf\n";
  o += run.ops;
  im.doc->max_array = std::max(im.doc->max_array, run.max_array);
  o += "ET\n";
  im.Q();
}

void Surface::draw_glyphs(Point origin, std::span<const Glyph> glyphs, const std::shared_ptr<Font>& font,
                          std::string_view text, float size) {
  Impl& im = *impl_;
  if (glyphs.empty() || !font) return;
  if (!font->has_color_glyphs()) {
    draw_ready(ready_glyphs(origin, glyphs, font, text, size));
    return;
  }
  FontUse& use = im.doc->use_font(font);

  // Which font each glyph is shown in: -1 for the embedded font, else the
  // Type 3 font of its colour glyph, with the code it has there.
  std::vector<std::pair<int, uint8_t>> slots(glyphs.size(), {-1, 0});
  for (size_t i = 0; i < glyphs.size(); ++i) {
    if (font->is_color_glyph(glyphs[i].id)) {
      auto [k, code] = use.color_code(*im.doc, glyphs[i].id, size, glyphs[i].location);
      slots[i] = {static_cast<int>(k), code};
    }
  }
  for (const auto& [slot, _] : slots) use.outlines_drawn |= slot < 0;
  auto text_of = [&](size_t i) -> std::string* {
    auto [slot, code] = slots[i];
    if (slot < 0) {
      auto [it, _] = use.glyphs.try_emplace(glyphs[i].id);
      return &it->second;
    }
    return &use.color[static_cast<size_t>(slot)].texts[code];
  };
  // The entry of `glyph_state` for an embedded glyph below the glyph count.
  if (use.glyph_state.empty()) use.glyph_state.assign(font->glyph_count(), 0);
  auto state_of = [&](size_t i) -> uint8_t* {
    if (slots[i].first >= 0 || glyphs[i].id >= use.glyph_state.size()) return nullptr;
    return &use.glyph_state[glyphs[i].id];
  };

  float advance = 0;
  for (const Glyph& g : glyphs) advance += g.x_advance * size;
  im.open_text(run_area(origin, advance, *font, size));
  std::string& o = im.out;

  // Record what each glyph stands for: a cluster's text goes to its first
  // glyph, so copying and searching give the text back once.
  uint32_t prev_start = UINT32_MAX, prev_end = UINT32_MAX;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    bool continuation = g.start == prev_start && g.end == prev_end;
    prev_start = g.start;
    prev_end = g.end;
    std::string_view piece;
    if (g.start < g.end && g.end <= text.size()) piece = text.substr(g.start, g.end - g.start);
    if (g.id == 0 && !piece.empty()) {
      im.doc->notdef.push_back({std::string(piece), font->id(), g.location});
    }
    if (continuation) continue;
    if (piece.empty()) {
      im.doc->unmapped.push_back({g.location});
      continue;
    }
    uint8_t* state = state_of(i);
    if (state && *state == 2) continue;
    std::string* known = text_of(i);
    if (state) *state = 2;
    if (known->empty()) {
      *known = std::string(piece);
      note_bad_codepoints(*im.doc, piece, g.location);
    }
  }
  for (size_t i = 0; i < glyphs.size(); ++i) {
    uint8_t* state = state_of(i);
    if (state && *state != 0) continue;
    text_of(i);
    if (state) *state = 1;
  }

  size_t longest = show_glyphs(
      o, origin, glyphs, size, [&](size_t i) { return slots[i]; },
      [&](int slot) {
        const std::string& name = slot < 0 ? use.name : use.color[static_cast<size_t>(slot)].name;
        im.res.fonts[name] = slot < 0 ? use.ref : use.color[static_cast<size_t>(slot)].ref;
        syn::name(o, name);
        o += ' ';
        num(o, size);
        o += "Tf\n";
      },
      [&](uint32_t glyph) { return use.advance(glyph); });
  im.doc->max_array = std::max(im.doc->max_array, longest);
  o += "ET\n";
  im.Q();
}

void Surface::draw_image(const std::shared_ptr<Image>& image, float width, float height) {
  Impl& im = *impl_;
  if (!image) return;
  ImageUse& use = im.doc->use_image(image);
  if (!use.first_location && im.location) use.first_location = im.location;
  im.res.xobjects[use.name] = use.ref;
  if (image->has_alpha()) im.doc->transparency.push_back({im.location});
  if (image->interpolate()) im.doc->interpolated_images.push_back(im.location);
  im.q();
  num(im.out, width);
  im.out += "0 0 ";
  num(im.out, -height);
  im.out += "0 ";
  num(im.out, height);
  im.out += "cm\n";
  syn::name(im.out, use.name);
  im.out += " Do\n";
  im.Q();
}

namespace {

const char* artifact_type(ArtifactType t) {
  switch (t) {
    case ArtifactType::Header:
    case ArtifactType::Footer:
    case ArtifactType::Watermark:
    case ArtifactType::PageNum:
    case ArtifactType::LineNum:
    case ArtifactType::Redaction:
    case ArtifactType::Bates:
    case ArtifactType::Pagination:
      return "Pagination";
    case ArtifactType::Layout:
      return "Layout";
    case ArtifactType::Page:
      return "Page";
    case ArtifactType::Background:
      return "Background";
    case ArtifactType::Other:
      return nullptr;
  }
  return nullptr;
}

const char* artifact_subtype(ArtifactType t) {
  switch (t) {
    case ArtifactType::Header:
      return "Header";
    case ArtifactType::Footer:
      return "Footer";
    case ArtifactType::Watermark:
      return "Watermark";
    case ArtifactType::PageNum:
      return "PageNum";
    case ArtifactType::LineNum:
      return "LineNum";
    case ArtifactType::Redaction:
      return "Redaction";
    case ArtifactType::Bates:
      return "Bates";
    default:
      return nullptr;
  }
}

}  // namespace

std::optional<MarkedId> Surface::start_marked(const ContentTag& tag) {
  Impl& im = *impl_;
  bool tagged = im.doc->settings.tagged;
  if (!tagged) {
    im.marked.push_back(false);
    return std::nullopt;
  }
  im.marked.push_back(true);
  std::string& o = im.out;
  if (const auto* a = std::get_if<ArtifactTag>(&tag)) {
    o += "/Artifact <<";
    if (const char* t = artifact_type(a->type)) {
      o += "/Type ";
      syn::name(o, t);
    }
    if (const char* st = artifact_subtype(a->type)) {
      o += " /Subtype ";
      syn::name(o, st);
      if (a->type == ArtifactType::Header || a->type == ArtifactType::Footer || a->type == ArtifactType::Watermark) {
        im.doc->header_footer_locations.push_back(im.location.value_or(0));
      }
    }
    if (a->bbox) {
      // Boxes are in PDF's y-up page space.
      float h = im.page_height;
      o += " /BBox [0 ";
      num(o, h - a->bbox->second);
      num(o, a->bbox->first);
      syn::real(o, h);
      o += "]";
    }
    o += ">> BDC\n";
    return std::nullopt;
  }
  const auto& s = std::get<SpanTag>(tag);
  o += "/Span <<";
  std::optional<MarkedId> id;
  if (im.page && im.mcids) {
    int mcid = (*im.mcids)++;
    o += "/MCID ";
    syn::integer(o, mcid);
    id = MarkedId{*im.page, mcid};
  }
  if (s.lang) {
    o += " /Lang ";
    syn::text(o, *s.lang);
  }
  if (s.alt) {
    o += " /Alt ";
    syn::text(o, *s.alt);
  }
  o += ">> BDC\n";
  return id;
}

void Surface::end_marked() {
  Impl& im = *impl_;
  if (im.marked.empty()) return;
  bool emitted = im.marked.back();
  im.marked.pop_back();
  if (emitted) im.out += "EMC\n";
}

void Surface::set_location(uint64_t location) { impl_->location = location; }
void Surface::reset_location() { impl_->location.reset(); }

Surface Surface::sub_surface() {
  auto im = std::make_unique<Impl>();
  im->doc = impl_->doc;
  im->page_height = impl_->page_height;
  return Surface(std::move(im));
}

std::shared_ptr<const PatternContent> Surface::finish_pattern() {
  auto pc = std::make_shared<PatternContent>();
  while (!impl_->marked.empty()) end_marked();
  while (!impl_->stack.empty()) pop();
  pc->content = std::move(impl_->out);
  pc->resources = std::move(impl_->res);
  return pc;
}

}  // namespace lanyx_pdf_writer
