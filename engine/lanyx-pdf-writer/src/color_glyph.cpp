// Colour glyphs drawn from the COLR paint graph with CPAL colours.
//
// The tables are read by a small bounds-checked reader of our own: the
// FreeType of Debian 12 (2.12.1) gives no paint for any glyph of a COLR
// version 1 table, and HarfBuzz 6 has no paint interface. Every read checks
// its bounds, so a damaged table draws less, never past its bytes. Variable
// paints are drawn at their default values. Glyph outlines come from
// HarfBuzz, so they follow the instance of a variable font. Hostile fonts
// are bounded by a nesting depth and a count of paint operations per glyph.

#include "color_glyph.hpp"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string_view>
#include <vector>

#include "bitmap_glyph.hpp"
#include "lanyx_pdf_writer/font.hpp"

namespace lanyx_pdf_writer {

namespace {

// Big-endian reads that fail (nothing) past the end of the bytes.
struct Reader {
  std::string_view d;
  std::optional<uint32_t> u(size_t at, int bytes) const {
    if (at > d.size() || d.size() - at < static_cast<size_t>(bytes)) return std::nullopt;
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(d[at + static_cast<size_t>(i)]);
    return v;
  }
  uint32_t u8(size_t at, bool& ok) const { return get(at, 1, ok); }
  uint32_t u16(size_t at, bool& ok) const { return get(at, 2, ok); }
  uint32_t u24(size_t at, bool& ok) const { return get(at, 3, ok); }
  uint32_t u32(size_t at, bool& ok) const { return get(at, 4, ok); }
  float s16(size_t at, bool& ok) const { return static_cast<float>(static_cast<int16_t>(get(at, 2, ok))); }
  float f2dot14(size_t at, bool& ok) const { return s16(at, ok) / 16384.f; }
  float fixed(size_t at, bool& ok) const { return static_cast<float>(static_cast<int32_t>(get(at, 4, ok))) / 65536.f; }
  uint32_t get(size_t at, int bytes, bool& ok) const {
    auto v = u(at, bytes);
    if (!v) ok = false;
    return v.value_or(0);
  }
};

std::string_view table(hb_face_t* face, hb_tag_t tag, hb_blob_t*& blob) {
  blob = hb_face_reference_table(face, tag);
  unsigned len = 0;
  const char* data = hb_blob_get_data(blob, &len);
  return {data ? data : "", data ? len : 0};
}

}  // namespace

struct ColorFace {
  hb_blob_t* colr_blob = nullptr;
  hb_blob_t* cpal_blob = nullptr;
  Reader colr;
  uint32_t version = 0;
  // Version 0: base glyph and layer records.
  uint32_t base_records = 0, base_count = 0, layer_records = 0, layer_count = 0;
  // Version 1: the base glyph list and layer list, absolute offsets.
  uint32_t base_list = 0, layer_list = 0;
  std::vector<std::array<uint8_t, 4>> palette;  // r, g, b, a

  ~ColorFace() {
    hb_blob_destroy(colr_blob);
    hb_blob_destroy(cpal_blob);
  }

  // The paint of a version 1 base glyph, as an absolute offset.
  std::optional<uint32_t> base_paint(uint32_t glyph) const {
    if (!base_list) return std::nullopt;
    bool ok = true;
    uint32_t n = colr.u32(base_list, ok);
    if (!ok) return std::nullopt;
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
      uint32_t mid = lo + (hi - lo) / 2;
      size_t rec = base_list + 4 + static_cast<size_t>(mid) * 6;
      uint32_t g = colr.u16(rec, ok);
      if (!ok) return std::nullopt;
      if (g == glyph) {
        uint32_t off = colr.u32(rec + 2, ok);
        if (!ok || !off) return std::nullopt;
        return base_list + off;
      }
      if (g < glyph)
        lo = mid + 1;
      else
        hi = mid;
    }
    return std::nullopt;
  }

  // The layers of a version 0 base glyph: (first layer, count).
  std::optional<std::pair<uint32_t, uint32_t>> base_layers(uint32_t glyph) const {
    bool ok = true;
    uint32_t lo = 0, hi = base_count;
    while (lo < hi) {
      uint32_t mid = lo + (hi - lo) / 2;
      size_t rec = base_records + static_cast<size_t>(mid) * 6;
      uint32_t g = colr.u16(rec, ok);
      if (!ok) return std::nullopt;
      if (g == glyph) {
        uint32_t first = colr.u16(rec + 2, ok), count = colr.u16(rec + 4, ok);
        if (!ok || !count) return std::nullopt;
        return std::pair{first, count};
      }
      if (g < glyph)
        lo = mid + 1;
      else
        hi = mid;
    }
    return std::nullopt;
  }
};

void ColorFaceDeleter::operator()(ColorFace* f) const { delete f; }

ColorFacePtr open_color_face(const SharedBytes&, uint32_t, hb_face_t* hb) {
  ColorFacePtr cf(new ColorFace());
  cf->colr.d = table(hb, HB_TAG('C', 'O', 'L', 'R'), cf->colr_blob);
  Reader cpal{table(hb, HB_TAG('C', 'P', 'A', 'L'), cf->cpal_blob)};
  bool ok = true;
  const Reader& c = cf->colr;
  cf->version = c.u16(0, ok);
  cf->base_count = c.u16(2, ok);
  cf->base_records = c.u32(4, ok);
  cf->layer_records = c.u32(8, ok);
  cf->layer_count = c.u16(12, ok);
  if (!ok || cf->version > 1) return nullptr;
  if (cf->version == 1) {
    cf->base_list = c.u32(14, ok);
    cf->layer_list = c.u32(18, ok);
    if (!ok) return nullptr;
  }
  uint32_t entries = cpal.u16(2, ok), palettes = cpal.u16(4, ok), records = cpal.u16(6, ok);
  uint32_t array = cpal.u32(8, ok), first = cpal.u16(12, ok);
  if (!ok || palettes == 0 || entries == 0) return nullptr;
  for (uint32_t i = 0; i < entries; ++i) {
    if (first + i >= records) break;
    size_t at = array + static_cast<size_t>(first + i) * 4;
    uint32_t b = cpal.u8(at, ok), g = cpal.u8(at + 1, ok), r = cpal.u8(at + 2, ok), a = cpal.u8(at + 3, ok);
    if (!ok) break;
    cf->palette.push_back(
        {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)});
  }
  if (cf->palette.empty() || (cf->base_count == 0 && cf->base_list == 0)) return nullptr;
  return cf;
}

bool is_color_glyph(const ColorFace& cf, uint32_t glyph) {
  return cf.base_paint(glyph).has_value() || cf.base_layers(glyph).has_value();
}

namespace {

struct DrawData {
  PathBuilder* b;
  bool open = false;
  Point last;
};

void move_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
  auto* dd = static_cast<DrawData*>(d);
  dd->b->move_to({x, y});
  dd->last = {x, y};
}
void line_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
  auto* dd = static_cast<DrawData*>(d);
  dd->b->line_to({x, y});
  dd->last = {x, y};
}
void quad_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
  auto* dd = static_cast<DrawData*>(d);
  Point p0 = dd->last;
  // The cubic with the same curve as the quadratic.
  Point c1{p0.x + 2.f / 3.f * (cx - p0.x), p0.y + 2.f / 3.f * (cy - p0.y)};
  Point c2{x + 2.f / 3.f * (cx - x), y + 2.f / 3.f * (cy - y)};
  dd->b->cubic_to(c1, c2, {x, y});
  dd->last = {x, y};
}
void cubic_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x, float y,
              void*) {
  auto* dd = static_cast<DrawData*>(d);
  dd->b->cubic_to({c1x, c1y}, {c2x, c2y}, {x, y});
  dd->last = {x, y};
}
void close_path(hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) { static_cast<DrawData*>(d)->b->close(); }

hb_draw_funcs_t* draw_funcs() {
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, move_to, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(f, line_to, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(f, quad_to, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(f, cubic_to, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(f, close_path, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

}  // namespace

void glyph_outline(const Font& font, uint32_t glyph, PathBuilder& builder) {
  DrawData d{&builder, false, {}};
  hb_font_get_glyph_shape(font.hb_font(), glyph, draw_funcs(), &d);
}

namespace {

// Bounds on what one glyph may ask for.
constexpr int kMaxDepth = 64;
constexpr int kMaxOperations = 10000;
constexpr uint32_t kMaxStops = 1024;

Rect bounds_of(const Transform& t, const Rect& r) {
  Point ps[4] = {t.apply({r.x1, r.y1}), t.apply({r.x2, r.y1}), t.apply({r.x1, r.y2}), t.apply({r.x2, r.y2})};
  Rect o{ps[0].x, ps[0].y, ps[0].x, ps[0].y};
  for (const Point& p : ps) {
    o.x1 = std::min(o.x1, p.x);
    o.y1 = std::min(o.y1, p.y);
    o.x2 = std::max(o.x2, p.x);
    o.y2 = std::max(o.y2, p.y);
  }
  return o;
}

std::optional<Transform> invert(const Transform& t) {
  float det = t.sx * t.sy - t.kx * t.ky;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12f) return std::nullopt;
  Transform i{t.sy / det, -t.ky / det, -t.kx / det, t.sx / det, 0, 0};
  i.tx = -(i.sx * t.tx + i.kx * t.ty);
  i.ty = -(i.ky * t.tx + i.sy * t.ty);
  return i;
}

Transform about(const Transform& t, float cx, float cy) {
  return Transform::translate(cx, cy).pre_concat(t).pre_concat(Transform::translate(-cx, -cy));
}

enum class Extend : uint8_t { Pad, Repeat, Reflect };

// Composite modes of the table, by number.
enum Composite : uint32_t {
  kClear = 0,
  kSrc = 1,
  kDest = 2,
  kSrcOver = 3,
  kDestOver = 4,
  kSrcIn = 5,
  kDestIn = 6,
  kSrcOut = 7,
  kDestOut = 8,
  kSrcAtop = 9,
  kDestAtop = 10,
  kXor = 11,
  kPlus = 12,
};

// The PDF blend mode of a composite mode from Screen (13) on, or none for
// the Porter-Duff modes.
const char* blend_mode(uint32_t mode) {
  static const char* names[] = {"Screen",    "Overlay",   "Darken",     "Lighten",    "ColorDodge",
                                "ColorBurn", "HardLight", "SoftLight",  "Difference", "Exclusion",
                                "Multiply",  "Hue",       "Saturation", "Color",      "Luminosity"};
  if (mode < 13 || mode >= 13 + std::size(names)) return nullptr;
  return names[mode - 13];
}

struct Painter {
  const Font& font;
  const ColorFace& cf;
  Surface* surface;
  // The current paint space mapped to font units, and the area still
  // visible through the clips, in font units.
  Transform m;
  Rect clip;
  int operations = 0;

  const Reader& r() const { return cf.colr; }

  static constexpr uint32_t kForeground = 0xFFFF;

  // A palette colour. The text's own colour (the foreground index) has no
  // value inside a gradient, whose stops are fixed in the glyph program; it
  // is taken as black there, and solid paints use it as it is (see paint).
  std::pair<Rgb, float> color(uint32_t index, float alpha) const {
    alpha = std::clamp(alpha, 0.f, 1.f);
    if (index == kForeground || index >= cf.palette.size()) return {Rgb{0, 0, 0}, alpha};
    const auto& p = cf.palette[index];
    return {Rgb{p[0], p[1], p[2]}, alpha * static_cast<float>(p[3]) / 255.f};
  }

  Rect area() const {
    auto inv = invert(m);
    return inv ? bounds_of(*inv, clip) : clip;
  }

  // The stops of a colour line (variable lines have wider records), with
  // the offsets they span, and the line's extend mode.
  std::vector<Stop> stops(size_t at, bool var, float& lo, float& hi, Extend& extend) const {
    bool ok = true;
    uint32_t e = r().u8(at, ok);
    extend = e == 1 ? Extend::Repeat : e == 2 ? Extend::Reflect : Extend::Pad;
    uint32_t n = std::min(r().u16(at + 1, ok), kMaxStops);
    size_t size = var ? 10 : 6;
    struct Raw {
      float offset;
      uint32_t index;
      float alpha;
    };
    std::vector<Raw> raw;
    for (uint32_t i = 0; ok && i < n; ++i) {
      size_t s = at + 3 + i * size;
      Raw x{r().f2dot14(s, ok), r().u16(s + 2, ok), r().f2dot14(s + 4, ok)};
      if (ok) raw.push_back(x);
    }
    std::stable_sort(raw.begin(), raw.end(), [](const Raw& a, const Raw& b) { return a.offset < b.offset; });
    lo = raw.empty() ? 0 : raw.front().offset;
    hi = raw.empty() ? 1 : raw.back().offset;
    if (hi - lo < 1e-6f) hi = lo + 1e-6f;
    std::vector<Stop> out(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      auto [c, a] = color(raw[i].index, raw[i].alpha);
      out[i].color.emplace<Rgb>(c);
      out[i].offset = (raw[i].offset - lo) / (hi - lo);
      out[i].opacity = a;
    }
    return out;
  }

  // Stops repeated or reflected over the offsets [k0, k1) of the axis, for
  // the colour lines that do not pad.
  static std::vector<Stop> repeat(const std::vector<Stop>& base, int k0, int k1, bool reflect) {
    std::vector<Stop> out;
    float n = static_cast<float>(k1 - k0);
    for (int k = k0; k < k1; ++k) {
      bool flip = reflect && (k % 2 != 0);
      for (size_t i = 0; i < base.size(); ++i) {
        const Stop& s = flip ? base[base.size() - 1 - i] : base[i];
        float t = flip ? 1 - s.offset : s.offset;
        Stop c;
        c.color = s.color;
        c.offset = (static_cast<float>(k - k0) + t) / n;
        c.opacity = s.opacity;
        out.push_back(std::move(c));
      }
    }
    return out;
  }

  void linear(size_t at, bool var) {
    bool ok = true;
    size_t line = at + r().u24(at + 1, ok);
    Point p0{r().s16(at + 4, ok), r().s16(at + 6, ok)}, p1{r().s16(at + 8, ok), r().s16(at + 10, ok)},
        p2{r().s16(at + 12, ok), r().s16(at + 14, ok)};
    if (!ok) return;
    float lo, hi;
    Extend extend;
    std::vector<Stop> st = stops(line, var, lo, hi, extend);
    // The gradient runs from p0 along p0→p1, its lines of equal colour
    // parallel to p0→p2: the axis is p1 projected onto the normal of p0→p2.
    float nx = -(p2.y - p0.y), ny = p2.x - p0.x;
    float nn = nx * nx + ny * ny;
    Point p3 = p1;
    if (nn > 0) {
      float k = ((p1.x - p0.x) * nx + (p1.y - p0.y) * ny) / nn;
      p3 = {p0.x + k * nx, p0.y + k * ny};
    }
    Point a{p0.x + lo * (p3.x - p0.x), p0.y + lo * (p3.y - p0.y)};
    Point b{p0.x + hi * (p3.x - p0.x), p0.y + hi * (p3.y - p0.y)};
    if (extend != Extend::Pad) {
      float dx = b.x - a.x, dy = b.y - a.y, dd = dx * dx + dy * dy;
      Rect ar = area();
      float tmin = 0, tmax = 1;
      if (dd > 0) {
        tmin = tmax = ((ar.x1 - a.x) * dx + (ar.y1 - a.y) * dy) / dd;
        for (Point c : {Point{ar.x2, ar.y1}, Point{ar.x1, ar.y2}, Point{ar.x2, ar.y2}}) {
          float t = ((c.x - a.x) * dx + (c.y - a.y) * dy) / dd;
          tmin = std::min(tmin, t);
          tmax = std::max(tmax, t);
        }
      }
      if (std::isfinite(tmin) && std::isfinite(tmax) && tmax - tmin <= 256) {
        int k0 = static_cast<int>(std::floor(tmin)), k1 = static_cast<int>(std::ceil(tmax));
        if (k1 <= k0) k1 = k0 + 1;
        st = repeat(st, k0, k1, extend == Extend::Reflect);
        Point na{a.x + static_cast<float>(k0) * dx, a.y + static_cast<float>(k0) * dy};
        Point nb{a.x + static_cast<float>(k1) * dx, a.y + static_cast<float>(k1) * dy};
        a = na;
        b = nb;
      }
    }
    LinearShading s;
    s.x1 = a.x;
    s.y1 = a.y;
    s.x2 = b.x;
    s.y2 = b.y;
    s.stops = std::move(st);
    surface->paint_clip(s, 1, area());
  }

  void radial(size_t at, bool var) {
    bool ok = true;
    size_t line = at + r().u24(at + 1, ok);
    Point c0{r().s16(at + 4, ok), r().s16(at + 6, ok)};
    float r0 = static_cast<float>(r().u16(at + 8, ok));
    Point c1{r().s16(at + 10, ok), r().s16(at + 12, ok)};
    float r1 = static_cast<float>(r().u16(at + 14, ok));
    if (!ok) return;
    float lo, hi;
    Extend extend;
    std::vector<Stop> st = stops(line, var, lo, hi, extend);
    // Circles by the offset u of the normalised stops: u = 0 at the first
    // stop, 1 at the last.
    auto circle = [&](float u) {
      float t = lo + u * (hi - lo);
      return std::tuple{c0.x + t * (c1.x - c0.x), c0.y + t * (c1.y - c0.y), r0 + t * (r1 - r0)};
    };
    float u0 = 0, u1 = 1;
    if (extend != Extend::Pad) {
      // The stops repeat outwards, circle after circle, until a circle
      // holds the whole area; inwards, until the radius reaches 0.
      float ar = std::get<2>(circle(0)), dr = std::get<2>(circle(1)) - ar;
      if (std::fabs(dr) > 1e-6f) {
        Rect box = area();
        auto holds = [&](float u) {
          auto [x, y, rad] = circle(u);
          for (Point c : {Point{box.x1, box.y1}, Point{box.x2, box.y1}, Point{box.x1, box.y2}, Point{box.x2, box.y2}}) {
            if (std::hypot(c.x - x, c.y - y) > rad) return false;
          }
          return true;
        };
        std::optional<float> outer;
        for (int k = 1; k <= 256; ++k) {
          float u = dr > 0 ? static_cast<float>(k) : static_cast<float>(1 - k);
          if (holds(u)) {
            outer = u;
            break;
          }
        }
        // Where the radius is 0, rounded to the period towards the stops.
        float zero = -ar / dr;
        float inner = dr > 0 ? std::ceil(zero) : std::floor(zero);
        if (outer && std::isfinite(inner) && std::fabs(inner) <= 256) {
          u0 = dr > 0 ? std::min(inner, 0.f) : std::min(*outer, 0.f);
          u1 = dr > 0 ? std::max(*outer, 1.f) : std::max(inner, 1.f);
          st = repeat(st, static_cast<int>(u0), static_cast<int>(u1), extend == Extend::Reflect);
        }
      }
    }
    auto [fx, fy, fr] = circle(u0);
    auto [cx, cy, cr] = circle(u1);
    fr = std::max(0.f, fr);
    cr = std::max(0.f, cr);
    RadialShading s;
    s.fx = fx;
    s.fy = fy;
    s.fr = fr;
    s.cx = cx;
    s.cy = cy;
    s.cr = cr;
    s.stops = std::move(st);
    surface->paint_clip(s, 1, area());
  }

  void sweep(size_t at, bool var) {
    bool ok = true;
    size_t line = at + r().u24(at + 1, ok);
    float cx = r().s16(at + 4, ok), cy = r().s16(at + 6, ok);
    // Angles are stored biased by one half turn, so a full turn fits.
    float a0 = (r().f2dot14(at + 8, ok) + 1) * 180.f, a1 = (r().f2dot14(at + 10, ok) + 1) * 180.f;
    if (!ok) return;
    float lo, hi;
    Extend extend;
    std::vector<Stop> st = stops(line, var, lo, hi, extend);
    float start = a0 + lo * (a1 - a0), end = a0 + hi * (a1 - a0), span = end - start;
    if (extend != Extend::Pad && std::fabs(span) > 1e-3f) {
      // The stops repeat around the whole turn, before the start and past
      // the end.
      float t0 = (0 - start) / span, t1 = (360 - start) / span;
      int k0 = static_cast<int>(std::floor(std::min(t0, t1))), k1 = static_cast<int>(std::ceil(std::max(t0, t1)));
      if (k1 <= k0) k1 = k0 + 1;
      if (k1 - k0 <= 256) {
        st = repeat(st, k0, k1, extend == Extend::Reflect);
        end = start + static_cast<float>(k1) * span;
        start = start + static_cast<float>(k0) * span;
      }
    }
    SweepShading s;
    s.cx = cx;
    s.cy = cy;
    s.start_angle = start;
    s.end_angle = end;
    s.stops = std::move(st);
    surface->paint_clip(s, 1, area());
  }

  void transformed(const Transform& t, size_t child, int depth) {
    Transform saved = m;
    surface->push_transform(t);
    m = m.pre_concat(t);
    paint(child, depth + 1);
    surface->pop();
    m = saved;
  }

  void glyph(size_t child, uint32_t gid, int depth) {
    PathBuilder b;
    glyph_outline(font, gid, b);
    auto path = b.finish();
    if (!path) return;
    // A glyph filled with one colour needs no clip.
    bool ok = true;
    uint32_t format = r().u8(child, ok);
    if (ok && (format == 2 || format == 3) && r().u16(child + 1, ok) != kForeground) {
      auto [c, a] = color(r().u16(child + 1, ok), r().f2dot14(child + 3, ok));
      if (!ok) return;
      surface->set_fill(Fill{Color{c}, a, FillRule::NonZero});
      surface->set_stroke(std::nullopt);
      surface->draw_path(*path);
      return;
    }
    Rect saved = clip;
    Rect g = bounds_of(m, path->bounds);
    clip = {std::max(clip.x1, g.x1), std::max(clip.y1, g.y1), std::min(clip.x2, g.x2), std::min(clip.y2, g.y2)};
    if (clip.x1 < clip.x2 && clip.y1 < clip.y2) {
      surface->push_clip_path(*path, FillRule::NonZero);
      paint(child, depth + 1);
      surface->pop();
    }
    clip = saved;
  }

  // A paint drawn on a surface of its own, begun in the current space.
  std::shared_ptr<const PatternContent> record(size_t p, int depth) {
    Surface sub = surface->group_surface();
    Surface* saved = surface;
    surface = &sub;
    if (p) paint(p, depth + 1);
    surface = saved;
    return sub.finish_pattern();
  }

  // The source and the destination are composed on their own, and the
  // result drawn over what lies beneath. The Porter-Duff modes draw each
  // operand as a group through an alpha mask of the other (or of its
  // complement); where a mode sums two such terms (atop, xor) the second
  // is drawn over the first, which is their sum wherever opacities are
  // whole, as at all but the edges of shapes. Blend modes, and plus (as
  // screen, the nearest PDF has), blend the source with the destination
  // inside an isolated group, never with the page beneath.
  void composite(size_t src, uint32_t mode, size_t dst, int depth) {
    auto draw = [&](size_t p) {
      if (p) paint(p, depth + 1);
    };
    Rect box = area();
    auto masked = [&](const std::shared_ptr<const PatternContent>& what,
                      const std::shared_ptr<const PatternContent>& by,
                      bool invert) { surface->draw_group(what, box, by, invert); };
    switch (mode) {
      case kClear:
        return;
      case kSrc:
        draw(src);
        return;
      case kDest:
        draw(dst);
        return;
      case kSrcOver:
        draw(dst);
        draw(src);
        return;
      case kDestOver:
        draw(src);
        draw(dst);
        return;
      case kSrcIn:
      case kDestIn:
      case kSrcOut:
      case kDestOut:
      case kSrcAtop:
      case kDestAtop:
      case kXor: {
        auto s = record(src, depth), d = record(dst, depth);
        switch (mode) {
          case kSrcIn:
            masked(s, d, false);
            return;
          case kDestIn:
            masked(d, s, false);
            return;
          case kSrcOut:
            masked(s, d, true);
            return;
          case kDestOut:
            masked(d, s, true);
            return;
          case kSrcAtop:
            masked(d, s, true);
            masked(s, d, false);
            return;
          case kDestAtop:
            masked(s, d, true);
            masked(d, s, false);
            return;
          default:
            masked(s, d, true);
            masked(d, s, true);
            return;
        }
      }
      default: {
        const char* blend = mode == kPlus ? "Screen" : blend_mode(mode);
        if (!blend) {
          draw(dst);
          draw(src);
          return;
        }
        Surface sub = surface->group_surface();
        Surface* saved = surface;
        surface = &sub;
        draw(dst);
        surface->push_blend_mode(blend);
        draw(src);
        surface->pop();
        surface = saved;
        surface->draw_group(sub.finish_pattern(), box);
        return;
      }
    }
  }

  void paint(size_t at, int depth) {
    if (depth > kMaxDepth || ++operations > kMaxOperations) return;
    bool ok = true;
    uint32_t format = r().u8(at, ok);
    if (!ok) return;
    auto child = [&](size_t field) -> size_t {
      uint32_t off = r().u24(at + field, ok);
      return off ? at + off : 0;
    };
    switch (format) {
      case 1: {  // layers
        uint32_t n = r().u8(at + 1, ok), first = r().u32(at + 2, ok);
        uint32_t total = r().u32(cf.layer_list, ok);
        for (uint32_t i = 0; ok && i < n && first + i < total; ++i) {
          uint32_t off = r().u32(cf.layer_list + 4 + static_cast<size_t>(first + i) * 4, ok);
          if (ok && off) paint(cf.layer_list + off, depth + 1);
          if (operations > kMaxOperations) return;
        }
        return;
      }
      case 2:
      case 3: {  // solid
        uint32_t index = r().u16(at + 1, ok);
        auto [c, a] = color(index, r().f2dot14(at + 3, ok));
        if (!ok) return;
        if (index == kForeground)
          surface->paint_clip_in_current_color(a, area());
        else
          surface->paint_clip(Color{c}, a, area());
        return;
      }
      case 4:
      case 5:
        linear(at, format == 5);
        return;
      case 6:
      case 7:
        radial(at, format == 7);
        return;
      case 8:
      case 9:
        sweep(at, format == 9);
        return;
      case 10: {
        size_t c = child(1);
        uint32_t gid = r().u16(at + 4, ok);
        if (ok && c) glyph(c, gid, depth);
        return;
      }
      case 11: {  // another colour glyph
        uint32_t gid = r().u16(at + 1, ok);
        if (auto p = ok ? cf.base_paint(gid) : std::nullopt) paint(*p, depth + 1);
        return;
      }
      case 12:
      case 13: {  // affine transform
        size_t c = child(1), t = child(4);
        Transform a{r().fixed(t, ok),      r().fixed(t + 4, ok),  r().fixed(t + 8, ok),
                    r().fixed(t + 12, ok), r().fixed(t + 16, ok), r().fixed(t + 20, ok)};
        if (ok && c && t) transformed(a, c, depth);
        return;
      }
      case 14:
      case 15: {
        size_t c = child(1);
        Transform t = Transform::translate(r().s16(at + 4, ok), r().s16(at + 6, ok));
        if (ok && c) transformed(t, c, depth);
        return;
      }
      case 16:
      case 17:
      case 18:
      case 19:
      case 20:
      case 21:
      case 22:
      case 23: {  // scale: per axis or uniform, about the origin or a centre
        size_t c = child(1);
        bool uniform = format >= 20, centred = format == 18 || format == 19 || format >= 22;
        float sx = r().f2dot14(at + 4, ok), sy = uniform ? sx : r().f2dot14(at + 6, ok);
        size_t ctr = at + (uniform ? 6 : 8);
        float cx = centred ? r().s16(ctr, ok) : 0, cy = centred ? r().s16(ctr + 2, ok) : 0;
        if (ok && c) transformed(about(Transform::scale(sx, sy), cx, cy), c, depth);
        return;
      }
      case 24:
      case 25:
      case 26:
      case 27: {  // rotation, in half turns
        size_t c = child(1);
        float a = r().f2dot14(at + 4, ok) * std::numbers::pi_v<float>;
        bool centred = format >= 26;
        float cx = centred ? r().s16(at + 6, ok) : 0, cy = centred ? r().s16(at + 8, ok) : 0;
        Transform t{std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0};
        if (ok && c) transformed(about(t, cx, cy), c, depth);
        return;
      }
      case 28:
      case 29:
      case 30:
      case 31: {  // skew, in half turns
        size_t c = child(1);
        float ax = r().f2dot14(at + 4, ok) * std::numbers::pi_v<float>;
        float ay = r().f2dot14(at + 6, ok) * std::numbers::pi_v<float>;
        bool centred = format >= 30;
        float cx = centred ? r().s16(at + 8, ok) : 0, cy = centred ? r().s16(at + 10, ok) : 0;
        Transform t{1, std::tan(ay), std::tan(-ax), 1, 0, 0};
        if (ok && c) transformed(about(t, cx, cy), c, depth);
        return;
      }
      case 32: {  // composite
        size_t src = child(1);
        uint32_t mode = r().u8(at + 4, ok);
        size_t dst = child(5);
        if (!ok) return;
        composite(src, mode, dst, depth);
        return;
      }
      default:
        return;
    }
  }
};

}  // namespace

namespace {

// The missing glyph of a font without outlines: the outline of a box half
// an em wide and as tall as a capital, as fonts draw theirs.
void draw_missing_box(const Font& font, Surface& surface) {
  float w = std::max(font.advance(0), 100.f);
  float h = std::max(font.cap_height(), 100.f);
  float t = 50;
  float x0 = w * 0.1f, x1 = w * 0.9f;
  PathBuilder b;
  b.push_rect({x0, 0, x1, h});
  b.push_rect({x0 + t, t, x1 - t, h - t});
  auto path = b.finish();
  if (!path || x1 - x0 <= 2 * t) return;
  surface.push_clip_path(*path, FillRule::EvenOdd);
  surface.paint_clip_in_current_color(1, path->bounds);
  surface.pop();
}

}  // namespace

void draw_color_glyph(const Font& font, uint32_t glyph, uint32_t strike, Surface& surface) {
  const ColorFace* cf = font.color_face();
  if (!cf || !is_color_glyph(*cf, glyph)) {
    if (font.bitmap_face() && has_bitmap(*font.bitmap_face(), glyph))
      draw_bitmap_glyph(font, glyph, strike, surface);
    else if (glyph == 0 && !font.has_outlines())
      draw_missing_box(font, surface);
    return;
  }
  float upem = static_cast<float>(font.units_per_em());
  float scale = 1000.f / upem;
  const float* bb = font.bbox();
  Painter painter{font, *cf, &surface, Transform::identity(),
                  Rect{bb[0] / scale, bb[1] / scale, bb[2] / scale, bb[3] / scale}};
  surface.push_transform(Transform::scale(scale, scale));
  if (auto root = cf->base_paint(glyph)) {
    painter.paint(*root, 0);
  } else if (auto layers = cf->base_layers(glyph)) {
    // Layers of the first table version: outlines filled one colour each.
    bool ok = true;
    for (uint32_t i = 0; ok && i < layers->second && i < static_cast<uint32_t>(kMaxOperations); ++i) {
      uint32_t index = layers->first + i;
      if (index >= cf->layer_count) break;
      size_t rec = cf->layer_records + static_cast<size_t>(index) * 4;
      uint32_t gid = cf->colr.u16(rec, ok), pal = cf->colr.u16(rec + 2, ok);
      if (!ok) break;
      PathBuilder b;
      glyph_outline(font, gid, b);
      auto path = b.finish();
      if (!path) continue;
      if (pal == Painter::kForeground) {
        surface.push_clip_path(*path, FillRule::NonZero);
        surface.paint_clip_in_current_color(1, path->bounds);
        surface.pop();
        continue;
      }
      auto [c, a] = painter.color(pal, 1);
      surface.set_fill(Fill{Color{c}, a, FillRule::NonZero});
      surface.set_stroke(std::nullopt);
      surface.draw_path(*path);
    }
  }
  surface.pop();
}

}  // namespace lanyx_pdf_writer
