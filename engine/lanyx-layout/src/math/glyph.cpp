// Math glyphs: shaping, MATH measurement, planning and stretching.
#include "lanyx_layout/math/glyph.hpp"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "lanyx_layout/math/shaping.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/math.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/font/face.hpp"
#include "lanyx_library/text/font/math.hpp"
#include "lanyx_library/visualize/stroke.hpp"
#include "lanyx_utils/math_class.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_layout::math::fragment::glyph {

namespace tx = lx::text;
using lanyx_syntax::Span;
using lx::foundations::StyleChain;
using lx::layout::Em;
using lx::layout::Ratio;
using lx::layout::Rel;

// The address named in the hints of warnings about fonts.
constexpr std::string_view kIssueTracker = "https://lanyx.dev/issues";

namespace {

// Replaces infinities and NaN by zero, so that broken font values or extreme sizes do not spread
// through later sums.
Abs finite(double raw) { return Abs::of(std::isfinite(raw) ? raw : 0.0); }
Abs scaled(double em, Abs size) { return finite(em * size.get()); }
double em_of(const tx::FontInstance& font, double units) {
  double v = font.to_em(units);
  return std::isfinite(v) ? v : 0.0;
}

// Packs four characters into one number with the first in the highest byte, the form in which
// OpenType feature tags are compared. The array has five elements because of the terminating null.
constexpr uint32_t tag(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}
constexpr uint32_t kFlac = tag("flac"), kSsty = tag("ssty");

// The MATH table of a glyph's font, read on demand.
std::optional<tx::MathTable> table_of(const tx::FontInstance& font) { return tx::MathTable::of(font.font().ttf()); }

// The horizontal advance of a glyph id in em (0 for an id past the font's glyphs).
double h_advance_em(const tx::FontInstance& font, uint16_t id) {
  // The id may come from a font table that names a glyph the font lacks, so it is checked before
  // the lookup.
  if (id >= font.font().ttf().glyph_count()) return 0.0;
  return em_of(font, hb_position_t(hb_font_get_glyph_h_advance(font.shaping_face(), id)));
}

}  // namespace

// Needed after fetching from the cache: spans are not part of the cache keys, so a cached glyph
// has to get the span of its current use.
void GlyphFragment::set_span(Span span) {
  item.glyphs.set_span(span, 0);
}

// Derives size, baseline, italics correction and accent points from the glyph list, with the first
// glyph supplying the font metrics. Run it once per fresh list, because it also adds the italics
// correction to the first advance and a second run would add it again.
void GlyphFragment::update_glyph() {
  tx::GlyphList& glyphs = item.glyphs;
  if (glyphs.empty()) return;
  const tx::FontInstance& font = item.font;
  Abs text_size = item.size();
  uint16_t id = glyphs.id(0);
  auto table = table_of(font);

  double advances = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) advances += glyphs.x_advance(i).get();
  // The width without italics correction, kept because the accent points below are computed from
  // it.
  Abs width_before = scaled(advances, text_size);
  bool extended = table && table->is_extended_shape(id);
  double italics = table ? em_of(font, table->italics_correction(id).value_or(0)) : 0.0;
  // An ordinary glyph is widened by its italics correction; an extended shape keeps its plain
  // advance. decide and stretch take the correction off again under the same condition.
  if (!extended) glyphs.set_x_advance(0, Em::of(glyphs.x_advance(0).get() + italics));
  italics_correction = scaled(italics, text_size);

  double ascent = 0, descent = 0;
  if (auto box = font.glyph_box(id)) {
    ascent = em_of(font, box->y_max);
    // Turned positive below the baseline: a y_min of -200 in a font with 1000 units per em becomes
    // 0.2. A glyph without an outline keeps zero for both.
    descent = -em_of(font, box->y_min);
  }
  std::optional<int16_t> attachment = table ? table->top_accent_attachment(id) : std::nullopt;
  // Without an attachment point in the font, the accent goes to the middle, moved right by half
  // the italics correction. For width 10 and correction 2 the top point is 6 and the bottom one 4.
  Abs top_accent =
      attachment ? scaled(em_of(font, *attachment), text_size) : finite((width_before + italics_correction).get() / 2);

  double after = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) after += glyphs.x_advance(i).get();
  // The baseline is the distance from the top of the box, hence the ascent alone; the height adds
  // the descent.
  baseline = scaled(ascent, text_size);
  size = Size(scaled(after, text_size), finite(scaled(ascent, text_size).get() + scaled(descent, text_size).get()));
  accent_attach = {top_accent, finite((width_before - italics_correction).get() / 2)};
  extended_shape = extended;
}

// ---- Creating the unstretched glyph.

namespace {

// The arguments of one cached call, held as borrowed pointers. Whatever base_impl reads from here
// must also go into hash_into, or two different requests would share one result.
struct BaseCall {
  const StyleChain* styles;
  const std::vector<tx::FeatureRecord>* features;
  std::string_view text;
  uint8_t class_;
  MathSize size;
  template <class H>
  void hash_into(H& h) const {
    lanyx_utils::hash::DynSinkOf<H> dyn(h);
    styles->hash_into(dyn);
    // The count comes first, so that feature lists of different lengths do not run into the fields
    // hashed after them.
    h.write_u64(features->size());
    for (const tx::FeatureRecord& f : *features) {
      h.write_u32(f.tag);
      h.write_u32(f.value);
      h.write_u32(f.start);
      h.write_u32(f.end);
    }
    h.write_str(text);
    h.write_u8(class_);
    h.write_u8(uint8_t(size));
  }
};

// Shapes the text with the styles' font families and wraps the result unstretched. The zeros in
// the fragment are placeholders that update_glyph fills in at the end.
std::optional<GlyphFragment> base_impl(lx::TrackedWorld world, const BaseCall& call) {
  const StyleChain& styles = *call.styles;
  std::vector<tx::FontFamily> families = lx::math::families(styles);
  Abs text_size = tx::resolved_size(styles);
  shaping::ShapingContext ctx{{},
                              {},
                              world,
                              tx::language(styles),
                              *call.features,
                              tx::TextElem::variations_in(styles),
                              text_size,
                              tx::variant(styles),
                              tx::TextElem::fallback_in(styles),
                              std::nullopt};
  shaping::shape_text(ctx, call.text, families);
  // No family supplied a font, or shaping gave no glyphs; this outcome is cached like any other.
  if (!ctx.font || ctx.glyphs.empty()) return std::nullopt;

  std::optional<lx::visualize::FixedStroke> stroke;
  if (auto s = tx::TextElem::stroke_in(styles))
    stroke = lx::visualize::unwrap_or(lx::visualize::resolve(*s, text_size), lx::visualize::FixedStroke{});
  GlyphFragment g{
      std::nullopt,
      modifiers::FrameModifiers::get_in(styles),
      Size(),
      {},
      tx::TextItem{*ctx.font, text_size, tx::TextElem::fill_in(styles), tx::TextElem::lang_in(styles),
                   tx::TextElem::region_in(styles), stroke, lanyx_utils::Str(call.text), tx::GlyphList(ctx.glyphs)},
      Abs::zero(),
      Abs::zero(),
      Abs::zero(),
      false,
      call.size,
      call.class_};
  lx::layout::Length shift = tx::TextElem::baseline_in(styles);
  // An absolute part plus an em part at the resolved size: 1pt + 0.5em at 10pt is 6pt.
  g.shift = finite(shift.abs.get() + shift.em.at(text_size).get());
  g.update_glyph();
  return g;
}

// A function-local static, so the cache is created on first use and shared by all later calls.
lanyx_utils::memo::Cache<std::optional<GlyphFragment>, lx::TrackedWorld, const BaseCall&>& base_cache() {
  static lanyx_utils::memo::Cache<std::optional<GlyphFragment>, lx::TrackedWorld, const BaseCall&> cache(
      "math glyph base");
  return cache;
}

}  // namespace

// The key borrows its parts from the arguments, which live until the call returns. The result
// carries no span of its use, so callers set one.
std::optional<GlyphFragment> base(const lx::TrackedWorld& world, const StyleChain& styles,
                                  const std::vector<tx::FeatureRecord>& features, std::string_view text, uint8_t class_,
                                  MathSize size) {
  BaseCall call{&styles, &features, text, class_, size};
  return base_cache().call(&base_impl, world, call);
}

// ---- Deciding.

namespace {

// Whether the font has a construction for the glyph on an axis.
bool has_construction(const GlyphFragment& g, Axis axis) {
  // Only the first glyph is looked up, since it is the one that stretch replaces.
  auto table = table_of(g.item.font);
  return table && table->construction(g.item.glyphs.front().id, axis == Axis::Y).has_value();
}

Abs extent_along(const GlyphFragment& g, Axis axis) { return axis == Axis::X ? g.size.x : g.size.y; }

}  // namespace

// Works out each axis by itself and then combines the two. It changes nothing and issues no
// warning, which lets its result be cached with the glyph.
StretchPlan decide(const GlyphFragment& g, const StretchRequests& stretch) {
  enum class Outcome { None, Stretch, Missing };
  struct AxisOutcome {
    Outcome outcome = Outcome::None;
    Abs target, short_fall;
  };
  auto outcome_of = [&](Axis axis, const std::optional<StretchInfo>& info) {
    AxisOutcome out;
    if (!info) return out;
    Rel<Abs> r = info->target;
    if (info->origin.is_explicit) {
      // An explicit size is taken as it stands if there is a reference length. Otherwise it is
      // applied on top of the target: 200% + 1pt over 50% + 3pt gives 100% + 7pt.
      if (info->reference_length) {
        r = Rel<Abs>{info->origin.ratio, info->origin.abs};
      } else {
        double r1 = info->origin.ratio.get();
        r = Rel<Abs>{Ratio::of(r1 * info->target.rel.get()),
                     finite(info->origin.abs.get() + r1 * info->target.abs.get())};
      }
    }
    Abs length;
    // What the relative part refers to, in order: the given reference, the font's minimum height
    // for large operators in display size, or the glyph's own extent.
    if (info->reference_length) {
      length = *info->reference_length;
    } else if (axis == Axis::Y && g.class_ == uint8_t(lanyx_utils::math_class::MathClass::Large) &&
               g.math_size == MathSize::Display) {
      length = scaled(g.item.font.math().display_operator_min_height, g.item.size());
    } else {
      length = extent_along(g, axis);
    }
    out.target = finite(r.rel.get() * length.get() + r.abs.get());
    // The amount by which a glyph may miss the target and still be accepted, taken at its own size
    // if one was given and at the glyph's text size otherwise.
    out.short_fall = info->short_fall.at(info->short_fall_size.value_or(g.item.size()));
    // A construction settles the outcome even if the glyph is already long enough. stretch tests
    // the length again and, on the vertical axis, centres the glyph either way.
    if (has_construction(g, axis)) {
      out.outcome = Outcome::Stretch;
      return out;
    }
    Abs current = extent_along(g, axis);
    // The stored width includes the italics correction unless the shape is extended, so it comes
    // off before comparing.
    if (axis == Axis::X && !g.extended_shape) current = current - g.italics_correction;
    if (auto box = g.item.font.glyph_box(g.item.glyphs.front().id)) {
      double units = axis == Axis::X ? double(box->x_max) - box->x_min : double(box->y_max) - box->y_min;
      // The outline can be longer than the advance or box suggests; the larger of the two counts
      // as the current length.
      current = std::max(current, scaled(em_of(g.item.font, units), g.item.size()));
    }
    // Missing means too short with no way to grow. With target 20 and short fall 1, a length of
    // 19.5 needs nothing, while 18 is Missing.
    out.outcome = current < out.target - out.short_fall ? Outcome::Missing : Outcome::None;
    return out;
  };
  AxisOutcome x = outcome_of(Axis::X, stretch.x), y = outcome_of(Axis::Y, stretch.y);
  StretchPlan plan;
  if (x.outcome == Outcome::Stretch && y.outcome == Outcome::Stretch) {
    plan.kind = StretchPlan::Kind::BothAxes;
  } else if (x.outcome == Outcome::Stretch || y.outcome == Outcome::Stretch) {
    const AxisOutcome& o = x.outcome == Outcome::Stretch ? x : y;
    plan = {StretchPlan::Kind::Stretch, x.outcome == Outcome::Stretch ? Axis::X : Axis::Y, o.target, o.short_fall};
  } else if (x.outcome == Outcome::None && y.outcome == Outcome::None) {
    plan.kind = StretchPlan::Kind::Unchanged;
  } else {
    // Reached when neither axis can stretch and at least one is too short; planned_impl takes this
    // as the sign to try other forms.
    plan.kind = StretchPlan::Kind::NotStretchable;
  }
  return plan;
}

// ---- Planning.

namespace {

// A presence byte precedes each optional value, so an absent value and a present one do not feed
// the same bytes.
void hash_stretch(auto& h, const std::optional<StretchInfo>& s) {
  h.write_u8(s ? 1 : 0);
  if (!s) return;
  h.write_u8(s->origin.is_explicit ? 1 : 0);
  s->origin.ratio.hash_into(h);
  s->origin.abs.hash_into(h);
  h.write_u8(s->reference_length ? 1 : 0);
  if (s->reference_length) s->reference_length->hash_into(h);
  h.write_u8(s->short_fall_size ? 1 : 0);
  if (s->short_fall_size) s->short_fall_size->hash_into(h);
  s->target.hash_into(h);
  s->short_fall.hash_into(h);
}

// The key for a planned glyph. The features are left out because planned_impl derives them from
// the styles, which are hashed.
struct PlannedCall {
  const StyleChain* styles;
  std::string_view text;
  uint8_t class_;
  MathSize size;
  const StretchRequests* stretch;
  template <class H>
  void hash_into(H& h) const {
    lanyx_utils::hash::DynSinkOf<H> dyn(h);
    styles->hash_into(dyn);
    h.write_str(text);
    h.write_u8(class_);
    h.write_u8(uint8_t(size));
    hash_stretch(h, stretch->x);
    hash_stretch(h, stretch->y);
  }
};

// Shapes the glyph with the styles' own features and decides. Only if that form cannot stretch far
// enough does it look for a plainer form that can.
std::optional<PlannedGlyph> planned_impl(lx::TrackedWorld world, const PlannedCall& call) {
  std::vector<tx::FeatureRecord> features = tx::features(*call.styles);
  std::optional<GlyphFragment> glyph = base(world, *call.styles, features, call.text, call.class_, call.size);
  if (!glyph) return std::nullopt;
  StretchPlan plan = decide(*glyph, *call.stretch);
  if (plan.kind != StretchPlan::Kind::NotStretchable) return PlannedGlyph{std::move(*glyph), plan};

  // Script-style and flattened forms may lack the constructions the plain
  // form has: try the forms below the incoming one.
  bool flac_in = false;
  uint32_t ssty_in = 0;
  for (const tx::FeatureRecord& f : features) {
    // If a feature is listed more than once, the last record decides.
    if (f.tag == kFlac) flac_in = f.value != 0;
    if (f.tag == kSsty) ssty_in = f.value;
  }
  std::vector<tx::FeatureRecord> rest;
  for (const tx::FeatureRecord& f : features)
    if (f.tag != kFlac && f.tag != kSsty) rest.push_back(f);
  // Goes from the closest form to the plainest, flattened ones first. With flac on and ssty 1 it
  // tries flac with ssty 0, then no flac with ssty 1, then neither.
  for (bool flac : {true, false}) {
    for (uint32_t ssty : {2u, 1u, 0u}) {
      if (flac && !flac_in) continue;
      if (ssty > ssty_in) continue;
      // The incoming combination has already been judged above.
      if (flac == flac_in && ssty == ssty_in) continue;
      std::vector<tx::FeatureRecord> tried = rest;
      // The range from 0 to the maximum applies the feature to the whole text.
      if (flac) tried.push_back({kFlac, 1, 0, UINT32_MAX});
      if (ssty != 0) tried.push_back({kSsty, ssty, 0, UINT32_MAX});
      std::optional<GlyphFragment> other = base(world, *call.styles, tried, call.text, call.class_, call.size);
      if (!other) continue;
      StretchPlan p = decide(*other, *call.stretch);
      if (p.kind != StretchPlan::Kind::NotStretchable) return PlannedGlyph{std::move(*other), p};
    }
  }
  // No other form helps either, so the incoming one is kept together with its NotStretchable plan.
  return PlannedGlyph{std::move(*glyph), plan};
}

lanyx_utils::memo::Cache<std::optional<PlannedGlyph>, lx::TrackedWorld, const PlannedCall&>& planned_cache() {
  static lanyx_utils::memo::Cache<std::optional<PlannedGlyph>, lx::TrackedWorld, const PlannedCall&> cache(
      "math glyph planned");
  return cache;
}

}  // namespace

// Answers from the cache where it can. It takes only the world, not the engine: a warning issued
// inside would be lost on a hit, so warnings are left to make and stretch.
std::optional<PlannedGlyph> planned(const lx::TrackedWorld& world, const StyleChain& styles, std::string_view text,
                                    uint8_t class_, MathSize size, const StretchRequests& stretch) {
  PlannedCall call{&styles, text, class_, size, &stretch};
  return planned_cache().call(&planned_impl, world, call);
}

GlyphCacheStats glyph_cache_stats() {
  return {base_cache().hits(), base_cache().misses(), planned_cache().hits(), planned_cache().misses()};
}

// ---- Stretching.

namespace {

lx::diag::SourceDiagnostic font_bug(Span span, std::string message, std::string first_hint) {
  auto w = lx::diag::SourceDiagnostic::warning(span, std::move(message));
  w.hint(std::move(first_hint));
  w.hint("please file an issue at " + std::string(kIssueTracker));
  return w;
}

// Centres a vertically stretched (or stretchable) glyph on the math axis,
// leaving the drawing where it was inside the box.
void centre_on_axis(GlyphFragment& g) {
  Abs axis = scaled(g.item.font.math().axis_height, g.item.size());
  Abs old_baseline = g.baseline.value_or(g.size.y);
  // Puts the middle of the box one axis height above the baseline: a height of 20 and an axis of
  // 2.5 give a baseline of 12.5.
  Abs new_baseline = finite(g.size.y.get() / 2 + axis.get());
  g.baseline = new_baseline;
  // into_frame draws at baseline plus offset, so the offset takes up the change. If the old
  // baseline was 15, the offset grows by 2.5 and the drawing stays at 15.
  g.offset = g.offset + old_baseline - new_baseline;
}

// Replaces the glyph list by the pieces the font's assembly gives for `target`, then sets the
// metrics itself. update_glyph would not do, as it measures the first glyph only.
void assemble(lx::Engine& engine, GlyphFragment& g, Axis axis, const tx::MathTable& table,
              const tx::MathGlyphAssembly& assembly, Abs target, Span span) {
  const tx::FontInstance& font = g.item.font;
  Abs text_size = g.item.size();
  // Font units to lengths at the text size.
  double scale = em_of(font, 1.0) * text_size.get();
  double min_overlap = double(table.min_connector_overlap()) * scale;
  tx::AssemblyLayout layout = assembly.layout(min_overlap, scale, target.get());
  if (layout.small_overlap)
    engine.warn(font_bug(span, "glyph has assembly parts with overlap less than minConnectorOverlap",
                         "its rendering may appear broken - this is probably a font bug"));
  if (layout.cut)
    engine.warn(font_bug(
        span,
        "glyph assembly is too long: it was cut at " + std::to_string(tx::MathGlyphAssembly::kMaxGlyphs) + " glyphs",
        "this is probably a font bug"));

  // Copied before the list is replaced; all pieces inherit its text range and span, so they map
  // back to the same source text.
  tx::Glyph first = g.item.glyphs.front();
  std::vector<tx::Glyph> glyphs;
  glyphs.reserve(layout.pieces.size());
  double ascent = 0, descent = 0, widest = 0;
  bool any_outline = false;
  for (const tx::AssemblyLayout::Piece& piece : layout.pieces) {
    tx::Glyph out;
    out.id = piece.glyph;
    out.range_start = first.range_start;
    out.range_end = first.range_end;
    out.span = first.span;
    out.span_offset = first.span_offset;
    double advance = std::isfinite(piece.advance / text_size.get()) ? piece.advance / text_size.get() : 0.0;
    auto box = font.glyph_box(piece.glyph);
    if (axis == Axis::X) {
      out.x_advance = Em::of(advance);
    } else {
      out.y_advance = Em::of(advance);
      // Lifts the piece by whatever its outline has below zero, so that its lower edge meets the
      // point where the previous piece ended. A y_min of -0.2 gives an offset of +0.2.
      out.y_offset = Em::of(box ? -em_of(font, box->y_min) : 0.0);
    }
    if (box) {
      double top = em_of(font, box->y_max), bottom = -em_of(font, box->y_min);
      // The first outline sets the values outright. Pieces that lie wholly above the baseline thus
      // give a negative descent: a bar from 0.2 to 0.3 gets the height 0.3 - 0.2 = 0.1.
      ascent = any_outline ? std::max(ascent, top) : top;
      descent = any_outline ? std::max(descent, bottom) : bottom;
      any_outline = true;
    }
    widest = std::max(widest, h_advance_em(font, piece.glyph));
    glyphs.push_back(out);
  }
  g.item.glyphs = tx::GlyphList(glyphs);
  Abs full = finite(layout.full);
  if (axis == Axis::X) {
    g.baseline = scaled(ascent, text_size);
    g.size = Size(full, scaled(ascent + descent, text_size));
    g.accent_attach = {finite(full.get() / 2), finite(full.get() / 2)};
  } else {
    // Leaves the whole box above the baseline for the moment; stretch then calls centre_on_axis,
    // which sets the real one.
    g.baseline.reset();
    g.size = Size(scaled(widest, text_size), full);
  }
  g.italics_correction = scaled(em_of(font, assembly.italics_correction), text_size);
  // Marks the width as free of italics correction, so that later length tests do not subtract it.
  g.extended_shape = true;
}

}  // namespace

// Grows the glyph to at least `target` less `short_fall`: first by a larger variant, then by an
// assembly of pieces. A glyph that is long enough, or that has no construction, keeps its shape.
void stretch(lx::Engine& engine, GlyphFragment& g, Axis axis, Abs target, Abs short_fall, Span span) {
  Abs current = axis == Axis::X ? (g.extended_shape ? g.size.x : g.size.x - g.italics_correction) : g.size.y;
  Abs needed = target - short_fall;
  if (current < needed) {
    auto table = table_of(g.item.font);
    std::optional<tx::MathGlyphConstruction> c =
        table ? table->construction(g.item.glyphs.front().id, axis == Axis::Y) : std::nullopt;
    if (c) {
      const tx::FontInstance& font = g.item.font;
      Abs text_size = g.item.size();
      uint16_t id = g.item.glyphs.front().id;
      Abs chosen_size = current;
      // Takes the first variant that is long enough and otherwise ends on the last one. With
      // variants of 12, 16 and 20, a need of 15 picks 16, while a need of 25 ends on 20 and goes
      // on to the assembly.
      for (const tx::MathGlyphVariant& v : c->variants) {
        id = v.glyph;
        chosen_size = scaled(em_of(font, v.advance), text_size);
        if (chosen_size >= needed) break;
      }
      // Without an assembly the last variant is used even though it is too short.
      if (chosen_size >= needed || !c->assembly) {
        tx::Glyph first = g.item.glyphs.front();
        tx::Glyph out;
        out.id = id;
        // The plain advance from the font: update_glyph adds the italics correction of the new
        // glyph, so it must not be included here.
        out.x_advance = Em::of(h_advance_em(font, id));
        out.y_advance = Em::of(font.y_advance(id).value_or(0.0));
        out.range_start = first.range_start;
        out.range_end = first.range_end;
        out.span = first.span;
        out.span_offset = first.span_offset;
        g.item.glyphs = tx::GlyphList(std::span<const tx::Glyph>(&out, 1));
        g.update_glyph();
      } else {
        assemble(engine, g, axis, *table, *c->assembly, target, span);
      }
    }
  }
  // Also applies to a glyph that did not have to grow, so that all vertically stretchable glyphs
  // sit on the axis alike.
  if (axis == Axis::Y) centre_on_axis(g);
}

// ---- Creating.

std::optional<GlyphFragment> GlyphFragment::make(lx::Engine& engine, std::string_view text,
                                                 const StretchRequests& requests, const StyleChain& styles, Span span,
                                                 MathSize size, uint8_t class_) {
  std::optional<PlannedGlyph> p = planned(engine.world, styles, text, class_, size, requests);
  if (!p) return std::nullopt;
  GlyphFragment g = std::move(p->glyph);
  // Must come before stretching, because the new glyphs copy their span from the first one.
  g.set_span(span);
  switch (p->plan.kind) {
    case StretchPlan::Kind::Unchanged:
    // The glyph is used at its natural size, without a warning even if it is too short.
    case StretchPlan::Kind::NotStretchable:
      break;
    case StretchPlan::Kind::BothAxes:
      // With constructions on both axes there is no single direction to choose, so the glyph stays
      // unstretched and the user is warned.
      engine.warn(
          font_bug(span, "glyph has both vertical and horizontal constructions", "this is probably a font bug"));
      break;
    case StretchPlan::Kind::Stretch:
      stretch(engine, g, p->plan.axis, p->plan.target, p->plan.short_fall, span);
      break;
  }
  return g;
}

// Makes a glyph for a single character with no stretch request, so it goes straight to `base`. The
// class is the character's default, or Normal if it has none.
std::optional<GlyphFragment> GlyphFragment::synthetic(lx::Engine& engine, const StyleChain& styles, char32_t c,
                                                      Span span) {
  auto cls = lanyx_utils::math_class::default_math_class(c);
  uint8_t class_ = uint8_t(cls.value_or(lanyx_utils::math_class::MathClass::Normal));
  MathSize size = lx::math::EquationElem::size_in(styles);
  std::string text = lx::foundations::str::encode(c);
  std::optional<GlyphFragment> g = base(engine.world, styles, tx::features(styles), text, class_, size);
  if (g) g->set_span(span);
  return g;
}

}  // namespace lanyx_layout::math::fragment::glyph
