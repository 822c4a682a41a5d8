// Surfaces: the operators of content streams, with the resources they use.

#include "lanyx_pdf_writer/content.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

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
// offset glyph, a glyph off the run's baseline (after vertical advances, as
// in a stacked delimiter) and the first glyph after a change of font get
// their own text matrix. The clusters marked `actual` are each a marked span with
// their text. `slot_of(i)` is the font glyph i shows in (-1 the embedded
// font, else a Type 3 font and the glyph's code there), `set_font(slot)`
// writes that font's Tf, `natural(glyph)` is the advance the font gives the
// glyph in thousandths of an em. Returns the length of the longest array.
template <class SlotOf, class SetFont, class Natural>
size_t show_glyphs(std::string& o, Point origin, std::span<const Glyph> glyphs, std::span<const GlyphCluster> clusters,
                   float size, SlotOf slot_of, SetFont set_font, Natural natural) {
  float pen = origin.x, rise = 0;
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
  size_t next = 0;
  uint32_t span_end = 0;
  bool in_span = false;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    auto [slot, code] = slot_of(i);
    if (in_span && i == span_end) {
      close_array();
      o += "EMC\n";
      in_span = false;
    }
    while (next < clusters.size() && clusters[next].first < i) ++next;
    if (next < clusters.size() && clusters[next].first == i && clusters[next].actual) {
      close_array();
      o += "/Span <</ActualText ";
      syn::text(o, clusters[next].text);
      o += ">> BDC\n";
      in_span = true;
      span_end = clusters[next].end;
    }
    if (slot != current) {
      close_array();
      set_font(slot);
      current = slot;
      need_tm = true;
    }
    float xo = g.x_offset * size, yo = g.y_offset * size;
    // A TJ array only moves along the baseline.
    bool offset = xo != 0 || yo != 0 || rise != 0;
    if (offset || need_tm) {
      close_array();
      o += "1 0 0 -1 ";
      num(o, pen + xo);
      num(o, origin.y - rise - yo);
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
    rise += g.y_advance * size;
  }
  close_array();
  if (in_span) o += "EMC\n";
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

namespace {

// Whether a text fits one entry of a font's ToUnicode map: 512 bytes of
// UTF-16.
bool fits_mapping(std::string_view s) {
  if (s.size() <= 256) return true;
  // No UTF-16 unit takes more than three bytes of UTF-8.
  if (s.size() > 3 * 256) return false;
  size_t units = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units <= 256;
}

// The code points of a text with their byte offsets.
struct CodePoint {
  uint32_t at, len;
  char32_t cp;
};
std::vector<CodePoint> decode(std::string_view s) {
  std::vector<CodePoint> out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
    n = std::min(n, s.size() - i);
    char32_t cp = n == 1 ? b : b & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(n), cp});
    i += n;
  }
  return out;
}

// Format characters nothing is drawn for, whose copies are no loss when
// left out: joiners, the soft hyphen, the byte order mark.
bool ignorable(char32_t c) {
  return c == 0xAD || c == 0x34F || (c >= 0x200B && c <= 0x200D) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

// The one character of a text drawn as one glyph, without the format
// characters around it (layout joins a page number to its leader with a
// word joiner), else the whole text.
std::string_view visible(std::string_view text) {
  bool maybe = false;
  for (unsigned char b : text) maybe |= b == 0xC2 || b == 0xCD || b == 0xE2 || b == 0xEF;
  if (!maybe) return text;
  std::vector<CodePoint> cps = decode(text);
  const CodePoint* only = nullptr;
  for (const CodePoint& cp : cps) {
    if (ignorable(cp.cp)) continue;
    if (only) return text;
    only = &cp;
  }
  return only ? text.substr(only->at, only->len) : text;
}

size_t code_point_count(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// A cluster of several glyphs and characters given out glyph by glyph:
// each glyph that the font's character map gives one of the characters
// stands for that character, the one glyph left for the characters left
// (a contextual form, a precomposed letter), and any other glyph for
// nothing. Copying a letter with its marks then gives each mark where it
// is drawn, in either direction, and every glyph keeps the text it has
// anywhere. Empty when the cluster does not divide so.
std::vector<GlyphCluster> divide(const GlyphCluster& c, std::span<const Glyph> glyphs, const Font& font) {
  using Kind = GlyphCluster::Kind;
  std::vector<CodePoint> cps = decode(c.text);
  size_t n = c.end - c.first;
  std::vector<int> char_of(n, -1);
  std::vector<bool> taken(cps.size(), false);
  for (size_t i = 0; i < cps.size(); ++i) taken[i] = ignorable(cps[i].cp);
  // The characters by the glyph the character map gives them, in order.
  std::vector<std::pair<uint32_t, size_t>> by_glyph;
  by_glyph.reserve(cps.size());
  for (size_t i = 0; i < cps.size(); ++i) by_glyph.emplace_back(font.nominal_glyph(cps[i].cp), i);
  std::sort(by_glyph.begin(), by_glyph.end());
  std::vector<size_t> next(by_glyph.size(), 0);
  for (size_t k = 0; k < n; ++k) {
    uint32_t id = glyphs[c.first + k].id;
    if (id == 0) continue;
    auto it = std::lower_bound(by_glyph.begin(), by_glyph.end(), std::pair<uint32_t, size_t>{id, 0});
    if (it == by_glyph.end() || it->first != id) continue;
    // The first character of that glyph not taken yet.
    size_t head = static_cast<size_t>(it - by_glyph.begin());
    size_t at = head + next[head];
    if (at >= by_glyph.size() || by_glyph[at].first != id) continue;
    ++next[head];
    taken[by_glyph[at].second] = true;
    char_of[k] = static_cast<int>(by_glyph[at].second);
  }
  // The characters left must follow one another, for the one glyph left.
  size_t left_from = cps.size(), left_to = 0;
  for (size_t i = 0; i < cps.size(); ++i) {
    if (taken[i]) continue;
    left_from = std::min(left_from, i);
    left_to = i + 1;
  }
  std::optional<size_t> rest;
  if (left_from < left_to) {
    for (size_t i = left_from; i < left_to; ++i)
      if (taken[i]) return {};
    for (size_t k = 0; k < n && !rest; ++k)
      if (char_of[k] < 0 && glyphs[c.first + k].id != 0) rest = k;
    if (!rest) return {};
  }
  // The characters must come in the glyphs' order, forwards or backwards
  // (marks the shaper put in another order copy as the whole cluster).
  int last = -1, dir = 0;
  for (size_t k = 0; k < n; ++k) {
    int i = char_of[k] >= 0 ? char_of[k] : (rest && *rest == k ? static_cast<int>(left_from) : -1);
    if (i < 0) continue;
    if (last >= 0) {
      int d = i > last ? 1 : -1;
      if (dir != 0 && d != dir) return {};
      dir = d;
    }
    last = i;
  }
  std::vector<GlyphCluster> out;
  for (size_t k = 0; k < n; ++k) {
    GlyphCluster part;
    part.first = c.first + static_cast<uint32_t>(k);
    part.end = part.first + 1;
    part.location = glyphs[part.first].location;
    if (char_of[k] >= 0) {
      const CodePoint& cp = cps[static_cast<size_t>(char_of[k])];
      part.text = c.text.substr(cp.at, cp.len);
    } else if (rest && *rest == k) {
      uint32_t from = cps[left_from].at,
               to = left_to < cps.size() ? cps[left_to].at : static_cast<uint32_t>(c.text.size());
      part.text = c.text.substr(from, to - from);
    } else {
      part.kind = Kind::Continued;
    }
    out.push_back(part);
  }
  return out;
}

// The clusters of a run, with actual texts where the run alone calls for
// them: for the font's missing glyph, which stands for a different text
// wherever it is drawn, and for texts too long for the font's mapping.
std::vector<GlyphCluster> clusters_of(std::span<const Glyph> glyphs, std::string_view text, const Font& font) {
  using Kind = GlyphCluster::Kind;
  std::vector<GlyphCluster> out;
  out.reserve(glyphs.size());
  uint32_t prev_start = UINT32_MAX, prev_end = UINT32_MAX;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    bool same = g.start == prev_start && g.end == prev_end;
    prev_start = g.start;
    prev_end = g.end;
    auto at = static_cast<uint32_t>(i);
    if (same && !out.empty()) {
      out.back().end = at + 1;
      out.back().notdef |= g.id == 0 && out.back().kind == Kind::Text;
      continue;
    }
    GlyphCluster c;
    c.first = at;
    c.end = at + 1;
    c.location = g.location;
    if (g.start < g.end && g.end <= text.size()) {
      c.text = text.substr(g.start, g.end - g.start);
      c.notdef = g.id == 0;
    } else {
      c.kind = g.start == g.end && !text.empty() ? Kind::Continued : Kind::Unmapped;
    }
    out.push_back(c);
  }
  // Most runs divide no cluster and keep `out` as it is.
  std::vector<GlyphCluster> all;
  bool divided = false;
  for (size_t k = 0; k < out.size(); ++k) {
    const GlyphCluster& c = out[k];
    // One glyph would take all the characters anyway.
    std::vector<GlyphCluster> parts;
    if (c.kind == Kind::Text && !c.notdef && c.end - c.first > 1) parts = divide(c, glyphs, font);
    if (!parts.empty() && !divided) {
      divided = true;
      all.reserve(out.size() + parts.size());
      all.assign(out.begin(), out.begin() + static_cast<ptrdiff_t>(k));
    }
    if (!divided) continue;
    if (parts.empty()) {
      all.push_back(c);
    } else {
      all.insert(all.end(), parts.begin(), parts.end());
    }
  }
  std::vector<GlyphCluster>& result = divided ? all : out;
  for (GlyphCluster& c : result) {
    if (c.kind == Kind::Text) c.actual = glyphs[c.first].id == 0 || !fits_mapping(c.text);
  }
  return std::move(result);
}

void ensure_states(FontUse& use) {
  if (!use.glyph_state.empty()) return;
  use.glyph_state.assign(use.font->glyph_count(), 0);
  use.mapped.assign(use.font->glyph_count(), nullptr);
}

const std::string& mapped_text(FontUse& use, uint32_t id) {
  if (id < use.mapped.size() && use.mapped[id]) return *use.mapped[id];
  return use.glyphs[id];
}

uint8_t& mapping_state(FontUse& use, uint32_t id) {
  if (id < use.glyph_state.size()) return use.glyph_state[id];
  return use.large_state[id];
}

// Settles how a cluster's text is written in an embedded font: through the
// font's mapping of its first glyph when that mapping is, or can become,
// exactly the text and no other glyph of the cluster maps to any text;
// else as the actual text of a span around its glyphs. A font maps each
// glyph to one text for the whole document, so a glyph drawn for another
// text than its first (a precomposed letter after the same letter with
// extra marks), or a mark that continued a cluster once and stands alone
// later, needs the span. `colour(i)`, for a glyph shown by a Type 3 font,
// is its mapping there, else null.
template <class Colour>
void settle(FontUse& use, DocState& d, std::span<const Glyph> glyphs, GlyphCluster& c, Colour colour) {
  using Kind = GlyphCluster::Kind;
  if (c.kind == Kind::Unmapped) {
    d.unmapped.push_back({c.location});
    return;
  }
  if (c.notdef) d.notdef.push_back({std::string(c.text), use.font->id(), c.location});
  if (c.kind == Kind::Text && c.actual) {
    note_bad_codepoints(d, c.text, c.location);
    return;
  }
  // A glyph of the cluster after its first must map to nothing, now and
  // later.
  bool ok = true;
  uint32_t carrier = glyphs[c.first].id;
  uint8_t carrier_state = 0;
  std::string* carrier_colour = nullptr;
  std::string_view text = c.kind == Kind::Text ? visible(c.text) : std::string_view();
  if (c.kind == Kind::Text) {
    if ((carrier_colour = colour(c.first))) {
      ok = carrier_colour->empty() || *carrier_colour == c.text;
    } else {
      carrier_state = mapping_state(use, carrier);
      if (carrier_state < 2) {
        // A glyph of the character map keeps its own character as its
        // mapping; another text it shows is actual text.
        bool own =
            text.size() <= 4 && code_point_count(text) == 1 && use.font->nominal_glyph(decode(text)[0].cp) == carrier;
        ok = own || !use.font->is_nominal(carrier);
      } else {
        ok = carrier_state == 2 && mapped_text(use, carrier) == text;
      }
    }
  }
  for (uint32_t k = c.kind == Kind::Text ? c.first + 1 : c.first; ok && k < c.end; ++k) {
    if (std::string* t = colour(k)) {
      ok = t->empty();
    } else {
      uint32_t id = glyphs[k].id;
      ok = mapping_state(use, id) != 2 && !(c.kind == Kind::Text && !carrier_colour && id == carrier);
    }
  }
  if (!ok) {
    c.actual = true;
    if (c.kind == Kind::Text) note_bad_codepoints(d, c.text, c.location);
    return;
  }
  if (c.kind == Kind::Text) {
    if (carrier_colour) {
      if (carrier_colour->empty()) {
        *carrier_colour = std::string(c.text);
        note_bad_codepoints(d, c.text, c.location);
      }
    } else if (carrier_state < 2) {
      std::string& known = use.glyphs[carrier];
      known = std::string(text);
      mapping_state(use, carrier) = 2;
      if (carrier < use.mapped.size()) use.mapped[carrier] = &known;
      note_bad_codepoints(d, text, c.location);
    }
  }
  for (uint32_t k = c.kind == Kind::Text ? c.first + 1 : c.first; k < c.end; ++k) {
    if (colour(k)) continue;
    uint8_t& state = mapping_state(use, glyphs[k].id);
    if (state < 2) {
      use.glyphs.try_emplace(glyphs[k].id);
      state = 3;
    }
  }
}

}  // namespace

ReadyGlyphs Surface::ready_glyphs(Point origin, std::span<const Glyph> glyphs, const std::shared_ptr<Font>& font,
                                  std::string_view text, float size, GlyphsListed* listed) {
  ReadyGlyphs run;
  if (font && font->has_color_glyphs()) return run;
  run.ready = true;
  if (glyphs.empty() || !font) return run;
  run.font = font;
  run.origin = origin;
  run.size = size;
  // Each glyph is listed once.
  GlyphsListed own;
  if (!listed) listed = &own;
  for (const Glyph& g : glyphs) {
    if (listed->first(g.id, 1)) run.glyphs.push_back(g.id);
  }
  run.clusters = clusters_of(glyphs, text, *font);
  run.drawn.assign(glyphs.begin(), glyphs.end());
  for (const Glyph& g : glyphs) run.advance += g.x_advance * size;
  run.max_array = show_glyphs(
      run.ops, origin, glyphs, run.clusters, size,
      [](size_t) {
        return std::pair<int, uint8_t>{-1, 0};
      },
      [](int) {}, [&](uint32_t glyph) { return font->advance(glyph); });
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
  ensure_states(use);
  auto no_colour = [](size_t) -> std::string* { return nullptr; };
  // The operators were written with the actual texts the run alone asks
  // for; the font's mapping may ask for more.
  std::vector<GlyphCluster> settled;
  for (size_t i = 0; i < run.clusters.size(); ++i) {
    GlyphCluster c = run.clusters[i];
    settle(use, *im.doc, run.drawn, c, no_colour);
    if (c.actual == run.clusters[i].actual) continue;
    if (settled.empty()) settled = run.clusters;
    settled[i].actual = c.actual;
  }
  for (uint32_t g : run.glyphs) {
    uint8_t& state = mapping_state(use, g);
    if (state != 0) continue;
    use.glyphs.try_emplace(g);
    state = 1;
  }

  im.open_text(run_area(run.origin, run.advance, font, run.size));
  std::string& o = im.out;
  im.res.fonts[use.name] = use.ref;
  syn::name(o, use.name);
  o += ' ';
  num(o, run.size);
  o += "Tf\n";
  if (settled.empty()) {
    o += run.ops;
    im.doc->max_array = std::max(im.doc->max_array, run.max_array);
  } else {
    size_t longest = show_glyphs(
        o, run.origin, run.drawn, settled, run.size,
        [](size_t) {
          return std::pair<int, uint8_t>{-1, 0};
        },
        [](int) {}, [&](uint32_t glyph) { return use.advance(glyph); });
    im.doc->max_array = std::max(im.doc->max_array, longest);
  }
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
  ensure_states(use);
  // The mapping of a glyph shown by a Type 3 font, or null.
  auto colour = [&](size_t i) -> std::string* {
    auto [slot, code] = slots[i];
    if (slot < 0) return nullptr;
    return &use.color[static_cast<size_t>(slot)].texts[code];
  };

  float advance = 0;
  for (const Glyph& g : glyphs) advance += g.x_advance * size;
  im.open_text(run_area(origin, advance, *font, size));
  std::string& o = im.out;

  std::vector<GlyphCluster> clusters = clusters_of(glyphs, text, *font);
  for (GlyphCluster& c : clusters) settle(use, *im.doc, glyphs, c, colour);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    if (slots[i].first >= 0) continue;
    uint8_t& state = mapping_state(use, glyphs[i].id);
    if (state != 0) continue;
    use.glyphs.try_emplace(glyphs[i].id);
    state = 1;
  }

  size_t longest = show_glyphs(
      o, origin, glyphs, clusters, size, [&](size_t i) { return slots[i]; },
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
