// Font instances: coordinates from variants and settings, the shaping face,
// metrics with metric variations, edges, vertical advances and glyph boxes.
#include "lanyx_library/text/font/instance.hpp"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/text/font/math.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_library::text {

using layout::Abs;

namespace {

double nan_to_zero(double v) { return std::isnan(v) ? 0.0 : v; }

// em × size, with a product that is not finite counting as 0.
Abs at_size(double em, Abs size) { return layout::Em::of(em).at(size); }

// FontInfo::from_ttf keeps min <= max, as std::clamp requires. A weight of 950 on an axis from 100
// to 900 gives 900.
float clamp_axis(float v, const AxisInfo& a) { return std::clamp(v, a.min, a.max); }

// An OS/2, post or hhea value adjusted by the face's metric variations,
// truncated back to 16 bits (unadjusted when the result does not fit).
int16_t varied(hb_font_t* font, int16_t raw, hb_ot_metrics_tag_t tag) {
  if (!font) return raw;
  float v = float(raw) + hb_ot_metrics_get_variation(font, tag);
  // Written as a negated range test so that NaN, which fails both comparisons, also falls back to
  // raw. The test must come before the cast, which is undefined out of range.
  if (!(v >= -32768.0f && v < 32768.0f)) return raw;
  return int16_t(std::trunc(v));
}

// The blob borrows the font's bytes without copying, so the font must outlive the returned
// hb_font_t. The caller receives one reference to it.
hb_font_t* make_shaping_face(const Font& font, const FontVariations& variations) {
  std::span<const uint8_t> data = font.data().view();
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.data()), unsigned(data.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, font.index());
  hb_blob_destroy(blob);
  hb_font_t* hb = hb_font_create(face);
  hb_face_destroy(face);
  int upem = font.ttf().units_per_em();
  // A scale equal to the units per em makes HarfBuzz answer in font units, which varied adds to
  // raw table values and to_em divides.
  hb_font_set_scale(hb, upem, upem);
  std::vector<hb_variation_t> coords;
  for (const auto& [tag, value] : variations.pairs) coords.push_back({tag.number(), value});
  if (!coords.empty()) hb_font_set_variations(hb, coords.data(), unsigned(coords.size()));
  hb_font_make_immutable(hb);
  return hb;
}

// The bounds start inverted so that the first point sets all four. The any flag tells a glyph with
// no outline from one whose box is real.
struct BoxSink {
  float x_min = INFINITY, y_min = INFINITY, x_max = -INFINITY, y_max = -INFINITY;
  bool any = false;
  void add(float x, float y) {
    any = true;
    x_min = std::min(x_min, x);
    y_min = std::min(y_min, y);
    x_max = std::max(x_max, x);
    y_max = std::max(y_max, y);
  }
};

// Control points count like end points, so the box encloses each curve but can be larger: a
// quadratic from (0,0) over (50,100) to (100,0) peaks at 50 yet gives y_max 100. The table is
// built once, on first use, and shared by later calls.
hb_draw_funcs_t* box_funcs() {
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(
        f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) { static_cast<BoxSink*>(d)->add(x, y); },
        nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(
        f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) { static_cast<BoxSink*>(d)->add(x, y); },
        nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(
        f,
        [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
          static_cast<BoxSink*>(d)->add(cx, cy);
          static_cast<BoxSink*>(d)->add(x, y);
        },
        nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(
        f,
        [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x, float y,
           void*) {
          auto* s = static_cast<BoxSink*>(d);
          s->add(c1x, c1y);
          s->add(c2x, c2y);
          s->add(x, y);
        },
        nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

int16_t to_i16(float v) {
  return int16_t(std::clamp(std::round(v), -32768.0f, 32767.0f));
}

}  // namespace

// The result points into axes, so the vector must outlive it unchanged. If a tag occurs twice, the
// last entry wins.
StandardAxes StandardAxes::parse(const std::vector<AxisInfo>& axes) {
  StandardAxes s;
  for (const AxisInfo& a : axes) {
    if (a.tag == Tag::of("ital")) s.ital = &a;
    else if (a.tag == Tag::of("slnt")) s.slnt = &a;
    else if (a.tag == Tag::of("wght")) s.wght = &a;
    else if (a.tag == Tag::of("wdth")) s.wdth = &a;
    else if (a.tag == Tag::of("opsz")) s.opsz = &a;
  }
  return s;
}

FontVariations FontVariations::resolve(const std::vector<AxisInfo>& axes, FontVariant variant, Abs size) {
  StandardAxes std_axes = StandardAxes::parse(axes);
  FontVariations out;
  if (variant.style != FontStyle::Normal) {
    // Italic prefers ital and oblique prefers slnt; each takes the other axis when its own is
    // absent.
    if (std_axes.ital && (variant.style == FontStyle::Italic || !std_axes.slnt)) {
      out.pairs.push_back({Tag::of("ital"), clamp_axis(1.0f, *std_axes.ital)});
    } else if (std_axes.slnt) {
      // Negative slnt leans to the right, so the minimum is tried first: -10 to 0 gives -10. An
      // axis with no room on either side adds nothing.
      if (std_axes.slnt->min < 0) out.pairs.push_back({Tag::of("slnt"), std_axes.slnt->min});
      else if (std_axes.slnt->max > 0) out.pairs.push_back({Tag::of("slnt"), std_axes.slnt->max});
    }
  }
  // wdth is a percentage while stretch is in thousandths: 875 becomes 87.5, then is clamped to the
  // axis.
  if (std_axes.wdth)
    out.pairs.push_back({Tag::of("wdth"), clamp_axis(float(variant.stretch.value / 1000.0) * 100.0f, *std_axes.wdth)});
  if (std_axes.wght) out.pairs.push_back({Tag::of("wght"), clamp_axis(float(variant.weight.value), *std_axes.wght)});
  if (std_axes.opsz)
    out.pairs.push_back({Tag::of("opsz"), clamp_axis(float(size.get() / Abs::kPt), *std_axes.opsz)});
  return out;
}

// Later pairs win once normalized keeps the last of each tag, so the values of other override
// these.
FontVariations FontVariations::chain(const FontVariations& other) const {
  FontVariations out = *this;
  out.pairs.insert(out.pairs.end(), other.pairs.begin(), other.pairs.end());
  return out;
}

FontVariations FontVariations::normalized() const {
  FontVariations out = *this;
  // The sort must be stable: for wght 400, wdth 90, wght 700 it keeps the two weights in order,
  // and the loop below lets 700 replace 400. Lists that differ only in how their distinct tags are
  // ordered then compare and hash alike.
  std::stable_sort(out.pairs.begin(), out.pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<Tag, AxisValue>> kept;
  for (const auto& p : out.pairs) {
    if (!kept.empty() && kept.back().first == p.first) kept.back() = p;
    else kept.push_back(p);
  }
  out.pairs = std::move(kept);
  return out;
}

void FontVariations::hash_into(lanyx_utils::hash::DynSink& h) const {
  h.write_usize(pairs.size());
  for (const auto& [tag, value] : pairs) {
    h.write_u32(tag.number());
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    h.write_u32(bits);
  }
}

// 250 units at 1000 per em give 0.25; 0 / 0 gives 0 instead of NaN.
double FontMetrics::to_em(double units) const { return nan_to_zero(units / units_per_em); }

FontMetrics FontMetrics::from_ttf(const Face& face, hb_font_t* font) {
  FontMetrics m;
  m.units_per_em = face.units_per_em();
  auto os2 = face.os2();
  auto post = face.post();
  auto em = [&](double units) { return m.to_em(units); };
  if (os2) {
    m.ascender = em(varied(font, os2->typo_ascender, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER));
    m.descender = em(varied(font, os2->typo_descender, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER));
  } else {
    m.ascender = em(varied(font, face.hhea_ascender(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER));
    m.descender = em(varied(font, face.hhea_descender(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER));
  }
  // Both start at the ascender and are replaced just when OS/2 is version 2 or later, where these
  // fields exist, and the value is above 0.
  m.cap_height = m.ascender;
  m.x_height = m.ascender;
  if (os2 && os2->version >= 2) {
    int16_t cap = varied(font, os2->cap_height, HB_OT_METRICS_TAG_CAP_HEIGHT);
    int16_t x = varied(font, os2->x_height, HB_OT_METRICS_TAG_X_HEIGHT);
    if (cap > 0) m.cap_height = em(cap);
    if (x > 0) m.x_height = em(x);
  }
  std::optional<LineMetrics> strike, under;
  if (os2)
    strike = LineMetrics{em(varied(font, os2->strikeout_position, HB_OT_METRICS_TAG_STRIKEOUT_OFFSET)),
                         em(varied(font, os2->strikeout_size, HB_OT_METRICS_TAG_STRIKEOUT_SIZE))};
  if (post)
    under = LineMetrics{em(varied(font, post->underline_position, HB_OT_METRICS_TAG_UNDERLINE_OFFSET)),
                        em(varied(font, post->underline_thickness, HB_OT_METRICS_TAG_UNDERLINE_SIZE))};
  // A missing line takes its thickness from the other one and a fixed position; with neither table
  // both are fixed.
  if (strike && under) {
    m.strikethrough = *strike;
    m.underline = *under;
  } else if (strike) {
    m.strikethrough = *strike;
    m.underline = {-0.2, strike->thickness};
  } else if (under) {
    m.strikethrough = {0.25, under->thickness};
    m.underline = *under;
  } else {
    m.strikethrough = {0.25, 0.06};
    m.underline = {-0.2, 0.06};
  }
  // Needs both the final cap height and the underline: a cap height of 0.7 puts the overline at
  // 0.8.
  m.overline = {m.cap_height + 0.1, m.underline.thickness};
  if (os2) {
    // OS/2 gives the subscript offset as a distance below the baseline, so it is negated to count
    // upward like the superscript's.
    m.subscript = ScriptMetrics{em(varied(font, os2->sub_x_size, HB_OT_METRICS_TAG_SUBSCRIPT_EM_X_SIZE)),
                                em(varied(font, os2->sub_y_size, HB_OT_METRICS_TAG_SUBSCRIPT_EM_Y_SIZE)),
                                em(varied(font, os2->sub_x_offset, HB_OT_METRICS_TAG_SUBSCRIPT_EM_X_OFFSET)),
                                -em(varied(font, os2->sub_y_offset, HB_OT_METRICS_TAG_SUBSCRIPT_EM_Y_OFFSET))};
    m.superscript = ScriptMetrics{em(varied(font, os2->sup_x_size, HB_OT_METRICS_TAG_SUPERSCRIPT_EM_X_SIZE)),
                                  em(varied(font, os2->sup_y_size, HB_OT_METRICS_TAG_SUPERSCRIPT_EM_Y_SIZE)),
                                  em(varied(font, os2->sup_x_offset, HB_OT_METRICS_TAG_SUPERSCRIPT_EM_X_OFFSET)),
                                  em(varied(font, os2->sup_y_offset, HB_OT_METRICS_TAG_SUPERSCRIPT_EM_Y_OFFSET))};
  }
  return m;
}

FontInstanceInner::FontInstanceInner(Font font, FontVariations variations, hb_font_t* face, FontMetrics metrics,
                                     bool vertical)
    : font(std::move(font)), variations(std::move(variations)), face(face), metrics(metrics), has_vmtx(vertical) {}

// Runs before the members are destroyed, so the font's bytes still exist while HarfBuzz releases
// what reads them.
FontInstanceInner::~FontInstanceInner() { hb_font_destroy(face); }

// Cached by font and coordinates. The variations must be normalized first, or the same settings in
// another order would build a second instance.
FontInstance FontInstance::make(const Font& font, const FontVariations& normalized) {
  static lanyx_utils::memo::Cache<FontInstance, Font, FontVariations> cache("font instance");
  return cache.call(
      [](Font f, FontVariations v) {
        hb_font_t* hb = make_shaping_face(f, v);
        FontMetrics metrics = FontMetrics::from_ttf(f.ttf(), hb);
        bool vertical = f.ttf().has_table(Tag::of("vmtx")) && f.ttf().has_table(Tag::of("vhea"));
        return FontInstance(
            foundations::Arc<FontInstanceInner>::make(std::move(f), std::move(v), hb, metrics, vertical));
      },
      font, normalized);
}

// Caches by request, on top of make's cache by coordinates: size affects opsz alone, so for a font
// without that axis two sizes reach the same instance.
FontInstance FontInstance::instantiate(const Font& font, FontVariant variant, const FontVariations& variations,
                                       Abs size) {
  static lanyx_utils::memo::Cache<FontInstance, Font, FontVariant, Abs, FontVariations> cache("font instantiate");
  return cache.call(
      [](Font f, FontVariant var, Abs sz, FontVariations text) {
        // The explicit settings are chained last, so they override the values derived from variant
        // and size.
        FontVariations v = FontVariations::resolve(f.info().axes, var, sz).chain(text).normalized();
        return make(f, v);
      },
      font, variant, size, variations);
}

const Font& FontInstance::font() const { return inner_->font; }
const FontMetrics& FontInstance::metrics() const { return inner_->metrics; }
const FontVariations& FontInstance::variations() const { return inner_->variations; }
hb_font_t* FontInstance::shaping_face() const { return inner_->face; }

std::optional<GlyphBox> FontInstance::glyph_box(uint16_t glyph) const {
  BoxSink sink;
  hb_font_get_glyph_shape(inner_->face, glyph, box_funcs(), &sink);
  // A glyph that draws nothing, such as a space, has no box, as opposed to a box of size zero.
  if (!sink.any) return std::nullopt;
  return GlyphBox{to_i16(sink.x_min), to_i16(sink.y_min), to_i16(sink.x_max), to_i16(sink.y_max)};
}

// Both results are distances from the baseline, the top counted upward and the bottom downward,
// hence the negations: a descender of -0.2 em at 10 pt gives 2 pt.
std::pair<Abs, Abs> FontInstance::edges(const TopEdge& top, const BottomEdge& bottom, Abs size,
                                        TextEdgeBounds bounds) const {
  const FontMetrics& m = metrics();
  // The outer optional says whether the glyph was measured, the inner whether it has an outline. A
  // blank glyph is thus drawn once even if both edges ask for bounds.
  std::optional<std::optional<GlyphBox>> box;
  auto glyph_box_once = [&]() -> const std::optional<GlyphBox>& {
    if (!box) box = glyph_box(bounds.glyph);
    return *box;
  };
  Abs t = Abs::zero(), b = Abs::zero();
  if (auto* len = std::get_if<layout::Length>(&top.v)) {
    t = len->abs + at_size(len->em.get(), size);
  } else {
    switch (std::get<TopEdgeMetric>(top.v)) {
      case TopEdgeMetric::Ascender: t = at_size(m.ascender, size); break;
      case TopEdgeMetric::CapHeight: t = at_size(m.cap_height, size); break;
      case TopEdgeMetric::XHeight: t = at_size(m.x_height, size); break;
      case TopEdgeMetric::Baseline: break;
      case TopEdgeMetric::Bounds:
        if (bounds.kind == TextEdgeBounds::Kind::Frame && bounds.frame) t = bounds.frame->ascent();
        else if (bounds.kind == TextEdgeBounds::Kind::Glyph && glyph_box_once())
          t = at_size(m.to_em(glyph_box_once()->y_max), size);
        break;
    }
  }
  if (auto* len = std::get_if<layout::Length>(&bottom.v)) {
    b = Abs::of(-(len->abs + at_size(len->em.get(), size)).get());
  } else {
    switch (std::get<BottomEdgeMetric>(bottom.v)) {
      case BottomEdgeMetric::Baseline: break;
      case BottomEdgeMetric::Descender: b = Abs::of(-at_size(m.descender, size).get()); break;
      case BottomEdgeMetric::Bounds:
        if (bounds.kind == TextEdgeBounds::Kind::Frame && bounds.frame) b = bounds.frame->descent();
        else if (bounds.kind == TextEdgeBounds::Kind::Glyph && glyph_box_once())
          b = Abs::of(-at_size(m.to_em(glyph_box_once()->y_min), size).get());
        break;
    }
  }
  return {t, b};
}

std::optional<double> FontInstance::y_advance(uint16_t glyph) const {
  // HarfBuzz makes up an advance for a font with no vertical metrics, so has_vmtx is tested first.
  if (!inner_->has_vmtx || glyph >= font().ttf().glyph_count()) return std::nullopt;
  hb_position_t adv = hb_font_get_glyph_v_advance(inner_->face, glyph);
  // Vertical advances run downward and are negative: -1000 at 1000 units per em gives 1.
  return to_em(-double(adv));
}

const MathConstants& FontInstance::math() const {
  // Built on first request; call_once makes concurrent callers wait until it is there. Handles
  // that share inner_ share the result.
  std::call_once(inner_->math_once, [&] { inner_->math = MathConstants::make(*this); });
  return *inner_->math;
}

bool operator==(const FontInstance& a, const FontInstance& b) {
  if (ptr_eq(a.inner_, b.inner_)) return true;
  if (!(a.font() == b.font())) return false;
  const auto &x = a.variations().pairs, &y = b.variations().pairs;
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i].first != y[i].first || x[i].second != y[i].second) return false;
  return true;
}

void FontInstance::hash_into(lanyx_utils::hash::DynSink& h) const {
  font().hash_into(h);
  variations().hash_into(h);
}

}  // namespace lanyx_library::text
