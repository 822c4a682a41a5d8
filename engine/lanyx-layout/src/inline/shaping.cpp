// Shaped text: shaping runs with font fallback through HarfBuzz, the
// justification room of glyphs, measuring, slicing and the hyphen glyph.
#include <hb-ot.h>
#include <hb.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "inline_impl.hpp"
#include "shape_plan.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_library/world.hpp"

namespace lanyx_layout::inline_ {

namespace tx = lx::text;

namespace {

// Divisions by a size of zero give infinity or NaN in the em conversions below. Turning them into
// 0 here keeps one bad value from spreading into the summed widths and the comparisons built on
// them.
double finite_or_zero_shaping(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

// ---- Unicode helpers.

std::pair<char32_t, size_t> decode_at(std::string_view s, size_t i) {
  // The cast to uint8_t matters where char is signed: a lead byte would otherwise be negative and
  // pass the ASCII test.
  auto b = [&](size_t k) { return uint8_t(s[k]); };
  uint8_t c = b(i);
  if (c < 0x80) return {c, 1};
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (n == 1 || i + n > s.size()) return {0xFFFD, 1};
  // The shift leaves just the payload bits of the lead byte. For E3 80 82, n is 3 and the mask
  // 0x0F, so v starts at 3, becomes 0xC0 after the second byte and 0x3002 after the third.
  char32_t v = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return {0xFFFD, 1};
    v = (v << 6) | (b(i + k) & 0x3F);
  }
  return {v, n};
}

// Requires end > 0, since end - 1 would wrap otherwise. It walks back over at most three
// continuation bytes to a possible lead byte and decodes forwards from there.
std::pair<char32_t, size_t> decode_before(std::string_view s, size_t end) {
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && (uint8_t(s[start]) & 0xC0) == 0x80) --start;
  auto [c, n] = decode_at(s, start);
  // A sequence that does not finish exactly at end is broken. With "a" followed by a stray 0x80
  // and end 2, the walk stops at "a", which decodes to one byte, and 0 + 1 is not 2, so the stray
  // byte alone is reported as U+FFFD.
  if (start + n != end) return {0xFFFD, 1};
  return {c, n};
}

bool is_default_ignorable(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT); }

int32_t script_of(char32_t c) {
  UErrorCode err = U_ZERO_ERROR;
  UScriptCode s = uscript_getScript(UChar32(c), &err);
  return U_FAILURE(err) ? USCRIPT_UNKNOWN : s;
}

Abs text_size(const StyleChain& styles) { return tx::resolved_size(styles); }

// ---- CJK punctuation and justification room.

CjkPunctuationStyle cjk_punct_style(Lang lang, std::optional<Region> region) {
  // The style decides on which side a mark has its blank half. Chinese without a region, and every
  // language other than Japanese and Chinese, ends up with Gb.
  if (lang.as_str() == "ja") return CjkPunctuationStyle::Jis;
  if (lang.as_str() == "zh" && region && (region->as_str() == "TW" || region->as_str() == "HK"))
    return CjkPunctuationStyle::Cns;
  return CjkPunctuationStyle::Gb;
}

// True for marks whose ink sits in the left part of the em box, leaving blank space on the right
// that base_adjustability may take away.
bool is_cjk_left_aligned_punctuation(char32_t c, Em x_advance, std::pair<Em, Em> stretch, CjkPunctuationStyle style) {
  // Curly quotes are shared with Latin text, where they are narrow, so they count as CJK marks
  // only at full width. Stretch on the blank side is added in: an advance of 0.5 em with 0.5 em of
  // stretch still passes. The comparison is exact, so a quote whose advance was altered by
  // tracking no longer matches.
  if ((c == 0x2019 || c == 0x201D) && x_advance + stretch.second == Em::one()) return true;
  if ((style == CjkPunctuationStyle::Gb || style == CjkPunctuationStyle::Jis) &&
      (c == 0xFF0C || c == 0x3002 || c == 0xFF0E || c == 0x3001 || c == 0xFF1A || c == 0xFF1B))
    return true;
  if (style == CjkPunctuationStyle::Gb && (c == 0xFF1F || c == 0xFF01)) return true;
  switch (c) {
    case 0x300B:
    case 0xFF09:
    case 0x300F:
    case 0x300D:
    case 0x3011:
    case 0x3017:
    case 0x3015:
    case 0x3009:
    case 0xFF3D:
    case 0xFF5D:
      return true;
    default:
      return false;
  }
}

// The mirror case: opening marks with their ink on the right, so the blank part and the stretch
// that counts are on the left (first).
bool is_cjk_right_aligned_punctuation(char32_t c, Em x_advance, std::pair<Em, Em> stretch) {
  if ((c == 0x2018 || c == 0x201C) && x_advance + stretch.first == Em::one()) return true;
  switch (c) {
    case 0x300A:
    case 0xFF08:
    case 0x300E:
    case 0x300C:
    case 0x3010:
    case 0x3016:
    case 0x3014:
    case 0x3008:
    case 0xFF3B:
    case 0xFF5B:
      return true;
    default:
      return false;
  }
}

// In the Cns style commas and full stops stand in the middle of the box, which is why the
// left-aligned test leaves them out for that style. The two middle dots are centred in each style.
bool is_cjk_center_aligned_punctuation(char32_t c, CjkPunctuationStyle style) {
  if (style == CjkPunctuationStyle::Cns &&
      (c == 0xFF0C || c == 0x3002 || c == 0xFF0E || c == 0x3001 || c == 0xFF1A || c == 0xFF1B))
    return true;
  return c == 0x00B7 || c == 0x30FB;
}

static bool is_cjk_script_code(int32_t s) { return s == USCRIPT_HAN || s == USCRIPT_HIRAGANA || s == USCRIPT_KATAKANA; }

bool ShapedGlyph::is_cjk_script() const { return is_cjk_script_code(script); }

// The test is made with the Gb style whatever the language is, which gives the widest set of
// left-aligned marks. Code that depends on the regional style has to check that style separately,
// as the pair loop in shape does.
bool ShapedGlyph::is_cjk_punctuation() const {
  return is_cjk_left_aligned_punctuation(c, x_advance, adjustability.stretchability, CjkPunctuationStyle::Gb) ||
         is_cjk_right_aligned_punctuation(c, x_advance, adjustability.stretchability) || c == 0x00B7 || c == 0x30FB;
}

// Works from plain values because it runs while a glyph is being built. The stretch passed on is
// zero, as a new glyph has none yet, so a curly quote counts here only if its own advance is
// exactly 1 em.
bool justifiable_at_creation(char32_t c, int32_t script, Em x_advance) {
  if (c == 0x20 || c == 0xA0 || c == 0x3000) return true;
  if (is_cjk_script_code(script) && c != 0x30FC) return true;
  std::pair<Em, Em> zero{};
  return is_cjk_left_aligned_punctuation(c, x_advance, zero, CjkPunctuationStyle::Gb) ||
         is_cjk_right_aligned_punctuation(c, x_advance, zero) || c == 0x00B7 || c == 0x30FB;
}

// The branches are ordered by priority: a space follows the spacing limits, a CJK mark gives up
// its blank part, and any other glyph gets tracking room, but only as the last of its cluster so
// that the parts of a cluster are not pulled apart. Pairs are (left, right). The advance must
// already be final, since the room is a share of it.
Adjustability ShapedGlyph::base_adjustability(CjkPunctuationStyle style, const JustificationLimits& limits,
                                              bool is_last_of_cluster, Abs size) const {
  auto em_of = [&](Abs a) { return finite_or_zero_shaping(a.get() / size.get()); };
  double adv = x_advance.get();
  // Parts no level set take their defaults: spacing from two thirds to
  // 150 %, no tracking.
  auto [tmin, tmax] = limits.tracking_or_default();
  Adjustability out;
  if (is_space()) {
    auto [smin, smax] = limits.spacing_or_default();
    // A space is also subject to tracking, so the tracking limits widen its range on both ends.
    smax.abs += tmax;
    smin.abs += tmin;
    // With an advance of 0.25 em, limits of two thirds and 150 % and no tracking, the stretch is
    // 0.5 * 0.25 = 0.125 em and the shrink is a third of 0.25, about 0.083 em. The cap below keeps
    // at least a quarter of the advance, however low the minimum is set.
    double stretch = (smax.rel.get() - 1) * adv + smax.abs.em.get() + em_of(smax.abs.abs);
    double shrink = (1 - smin.rel.get()) * adv - smin.abs.em.get() - em_of(smin.abs.abs);
    out.stretchability = {Em::zero(), Em::of(std::max(0.0, finite_or_zero_shaping(stretch)))};
    out.shrinkability = {Em::zero(), Em::of(std::min(finite_or_zero_shaping(shrink), 0.75 * adv))};
  } else if (is_cjk_left_aligned_punctuation(c, x_advance, adjustability.stretchability, style)) {
    out.shrinkability = {Em::zero(), Em::of(adv / 2)};
  } else if (is_cjk_right_aligned_punctuation(c, x_advance, adjustability.stretchability)) {
    out.shrinkability = {Em::of(adv / 2), Em::zero()};
  } else if (is_cjk_center_aligned_punctuation(c, style)) {
    out.shrinkability = {Em::of(adv / 4), Em::of(adv / 4)};
  } else if (is_last_of_cluster) {
    double stretch = tmax.em.get() + em_of(tmax.abs);
    // A negative minimum is what allows shrinking, hence the sign: a tracking minimum of -0.01 em
    // gives 0.01 em of room.
    double shrink = -(tmin.em.get() + em_of(tmin.abs));
    out.stretchability = {Em::zero(), Em::of(std::max(0.0, finite_or_zero_shaping(stretch)))};
    out.shrinkability = {Em::zero(), Em::of(std::min(finite_or_zero_shaping(shrink), 0.75 * adv))};
  }
  return out;
}

Abs ShapedGlyph::width() const { return Abs::of(finite_or_zero_shaping(x_advance.get() * size.get())); }
Abs ShapedGlyph::stretchability_abs() const {
  return Abs::of(finite_or_zero_shaping(
      (adjustability.stretchability.first + adjustability.stretchability.second).get() * size.get()));
}
Abs ShapedGlyph::shrinkability_abs() const {
  return Abs::of(finite_or_zero_shaping((adjustability.shrinkability.first + adjustability.shrinkability.second).get() *
                                        size.get()));
}

// ---- Shaped text basics.

ShapedText::ShapedText(const ShapedText& o)
    : base(o.base),
      text(o.text),
      dir(o.dir),
      lang(o.lang),
      region(o.region),
      styles(o.styles),
      variant(o.variant),
      glyphs(o.glyphs),
      list_start(o.list_start),
      list_end(o.list_end),
      kept_start(o.kept_start),
      kept_end(o.kept_end),
      owned_(false) {}

// Copying first and then moving reuses the copy constructor, so an assigned text also starts out
// as not owning its glyphs.
ShapedText& ShapedText::operator=(const ShapedText& o) {
  if (this != &o) {
    ShapedText copy(o);
    *this = std::move(copy);
  }
  return *this;
}

// Copy on write: slices share one glyph vector, and a text must take its own before it changes
// glyphs, or the change would show in the others. Only the part from list_start to list_end is
// copied, and the indices are moved to match: a list of 5 to 9 with 6 to 8 kept becomes 0 to 4
// with 1 to 3 kept.
std::span<ShapedGlyph> ShapedText::kept_mut() {
  if (!owned_) {
    auto copy = std::make_shared<GlyphVec>(glyphs->begin() + list_start, glyphs->begin() + list_end);
    kept_start -= list_start;
    kept_end -= list_start;
    list_end -= list_start;
    // Reset last, because the three subtractions above need the old value.
    list_start = 0;
    glyphs = copy;
    owned_ = true;
  }
  // The pointer is to const, but the vector made above is not itself const, so it may be written
  // through this cast once owned_ is set. The vector that shape builds is a const object, which is
  // a further reason for the copy.
  auto* v = const_cast<GlyphVec*>(glyphs.get());
  return {v->data() + kept_start, kept_end - kept_start};
}

// Sums the kept glyphs only; glyphs in the list but outside the kept part add nothing to the width
// or to the room below.
Abs ShapedText::width() const {
  Abs w;
  for (const ShapedGlyph& g : kept()) w += g.width();
  return w;
}
Abs ShapedText::stretchability() const {
  Abs w;
  for (const ShapedGlyph& g : kept()) w += g.stretchability_abs();
  return w;
}
Abs ShapedText::shrinkability() const {
  Abs w;
  for (const ShapedGlyph& g : kept()) w += g.shrinkability_abs();
  return w;
}

tx::ScriptMetrics script_metrics(const FontInstance* font, tx::ScriptKind kind) {
  bool sub = kind == tx::ScriptKind::Sub;
  tx::ScriptMetrics metrics = sub ? tx::DEFAULT_SUBSCRIPT_METRICS : tx::DEFAULT_SUPERSCRIPT_METRICS;
  if (!font) return metrics;
  const std::optional<tx::ScriptMetrics>& own = sub ? font->metrics().subscript : font->metrics().superscript;
  // A face whose table gives a zero size has no usable script metrics.
  if (own && own->height > 0) metrics = *own;
  return metrics;
}

// ---- Shaping plans.

// One plan per face, direction, script, language and features: the plan
// compiles the font's lookups once for every run shaped alike. The plans
// live in HarfBuzz's cache on the face itself, so a plan can never outlive
// or serve another face (instances at equal coordinates may still hold
// faces of their own). The caller releases the returned reference.
hb_shape_plan_t* create_shape_plan(const FontInstance& font, hb_direction_t dir, hb_script_t script,
                                   hb_language_t language, const std::vector<hb_feature_t>& features) {
  // The properties must equal those of the buffer the plan is later executed on, so shape_segment
  // reads them back from its buffer before it calls this.
  hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
  props.direction = dir;
  props.script = script;
  props.language = language;
  hb_face_t* face = hb_font_get_face(font.shaping_face());
  return hb_shape_plan_create_cached(face, &props, features.data(), unsigned(features.size()), nullptr);
}

namespace {

// ---- Shaping one run.

struct ShapingContext {
  // The members are filled by position in shape, so a change to their order has to be made there
  // as well.
  Engine& engine;
  GlyphVec glyphs;
  // The unrestricted fonts on the current path of nested shape_segment calls, outermost first.
  // load_instance refuses a font that is in here, and the front one supplies the missing-glyph
  // boxes.
  std::vector<FontInstance> used;
  StyleChain styles;
  Abs size;
  FontVariant variant;
  std::vector<hb_feature_t> features;
  tx::FontVariations variations;
  bool fallback = true;
  Dir dir = Dir::LTR;
  hb_language_t language = nullptr;
  hb_script_t script = HB_SCRIPT_INVALID;
  std::vector<const tx::FontFamily*> families;
  const FontInstance* near = nullptr;
  std::optional<tx::ShiftSettings> shift;
};

// Whether the font's substitutions for the feature reach the glyph.
bool feature_covers(const FontInstance& font, hb_tag_t tag, hb_codepoint_t glyph) {
  hb_face_t* face = hb_font_get_face(font.shaping_face());
  hb_set_t* lookups = hb_set_create();
  hb_tag_t features[] = {tag, HB_TAG_NONE};
  hb_ot_layout_collect_lookups(face, HB_OT_TAG_GSUB, nullptr, nullptr, features, lookups);
  bool found = false;
  hb_codepoint_t index = HB_SET_VALUE_INVALID;
  while (!found && hb_set_next(lookups, &index))
    found = hb_ot_layout_lookup_would_substitute(face, index, &glyph, 1, false);
  hb_set_destroy(lookups);
  return found;
}

// Whether the font has a script glyph of its own for every character of the
// text; only then is the text set with them, else a script would mix real
// and synthesized glyphs.
bool has_script_glyphs(const FontInstance& font, hb_tag_t tag, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    auto [c, n] = decode_at(text, i);
    i += n;
    hb_codepoint_t glyph = 0;
    // One character without its own script glyph decides for the whole text: if a font has one for
    // "2" but not for "n", then "2n" is synthesized throughout.
    if (!hb_font_get_nominal_glyph(font.shaping_face(), c, &glyph) || !feature_covers(font, tag, glyph)) return false;
  }
  return true;
}

// A synthesized script's move (in em) and scale.
struct Synthesized {
  Em dx, dy;
  double scale = 1;
};

// A shift or size set by the user wins over the font's metric, each independently of the other.
// The horizontal offset comes from the metrics in either case.
Synthesized synthesize(const tx::ShiftSettings& s, const FontInstance& font) {
  tx::ScriptMetrics metrics = script_metrics(&font, s.kind);
  return Synthesized{
      Em::of(finite_or_zero_shaping(metrics.horizontal_offset)),
      Em::of(finite_or_zero_shaping(s.shift.is_custom() ? s.shift.custom_value().get() : metrics.vertical_offset)),
      s.size.is_custom() ? s.size.custom_value().get() : metrics.height};
}

// Whether the PDF export can draw some glyph of the face: it has outlines
// (glyf, CFF, CFF2) or colour pictures (CBDT with CBLC, sbix).
bool drawable(const tx::Font& font) {
  const auto& face = font.ttf();
  for (const char* tag : {"glyf", "CFF ", "CFF2", "sbix"})
    if (face.has_table(tx::Tag::of(tag))) return true;
  return face.has_table(tx::Tag::of("CBDT")) && face.has_table(tx::Tag::of("CBLC"));
}

// Gives nothing if the font cannot be loaded, cannot be drawn or is already in ctx.used. The last
// case is what ends the recursion of shape_segment: once the families are used up, each further
// level has to bring a font that is not yet on the path.
std::optional<FontInstance> load_instance(ShapingContext& ctx, size_t index) {
  std::optional<tx::Font> font = lx::world_font(ctx.engine.world, index);
  if (!font) return std::nullopt;
  // A face nothing can be drawn of would show its text as nothing: the
  // text goes on to the next family instead.
  if (!drawable(*font)) {
    ctx.engine.warn(lx::diag::SourceDiagnostic::warning(
        lanyx_syntax::Span::detached(),
        "font family \"" + font->info().family + "\" is left out: it has neither outlines nor pictures of its glyphs"));
    return std::nullopt;
  }
  FontInstance inst = FontInstance::instantiate(*font, ctx.variant, ctx.variations, ctx.size);
  for (const FontInstance& u : ctx.used)
    if (u == inst) return std::nullopt;
  return inst;
}

// Sets one box (glyph 0) per character, with the character's own bytes as its range, so later
// slicing can still cut between any two of them.
void shape_tofus(ShapingContext& ctx, size_t base, std::string_view text, const FontInstance& font) {
  hb_position_t adv = hb_font_get_glyph_h_advance(font.shaping_face(), 0);
  Em x_advance = Em::of(font.to_em(adv));
  auto push = [&](size_t i) {
    auto [c, n] = decode_at(text, i);
    ShapedGlyph g{font, 0, x_advance, Em::zero(),  Em::zero(), ctx.size, {}, {base + i, base + i + n},
                  true, c, false,     script_of(c)};
    g.is_justifiable = justifiable_at_creation(c, g.script, x_advance);
    ctx.glyphs.push_back(std::move(g));
  };
  // Character lengths vary, so the starts are found forwards first and then walked backwards for
  // right-to-left text. That gives the descending order of range starts on which
  // find_safe_to_break relies.
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); i += decode_at(text, i).second) starts.push_back(i);
  if (ctx.dir == Dir::LTR)
    for (size_t i : starts) push(i);
  else
    for (size_t k = starts.size(); k-- > 0;) push(starts[k]);
}

// A font for white space that no family of the list and no fallback gave
// (the fallback search looks past white space for the character to match):
// the family of the text beside it, else the face that covers it best.
// Without it a space between two styled pieces would vanish.
std::optional<FontInstance> space_font(ShapingContext& ctx, std::string_view text) {
  const auto& book = lx::world_book(ctx.engine.world).get();
  // The neighbour's family is looked up again with the current variant, so a bold space beside
  // regular text takes the bold face of that family if the book has one.
  if (ctx.near) {
    if (auto index = book.select(tx::unicode_lower(ctx.near->font().info().family), ctx.variant))
      if (auto font = load_instance(ctx, *index)) return font;
  }
  if (!ctx.fallback) return std::nullopt;
  std::optional<char32_t> space;
  for (size_t i = 0; i < text.size() && !space;) {
    auto [c, n] = decode_at(text, i);
    i += n;
    if (c != '\n' && c != '\t' && !is_default_ignorable(c)) space = c;
  }
  if (!space) return std::nullopt;
  // The face nearest the variant, as the fallback search ranks faces with
  // nothing to be like.
  std::optional<size_t> best;
  std::tuple<uint16_t, double, uint16_t, bool> best_key;
  for (size_t id = 0; id < book.size(); ++id) {
    const tx::FontInfo& info = *book.info(id);
    if (!info.coverage.contains(uint32_t(*space))) continue;
    tx::FontDistance d = tx::distance(info, ctx.variant);
    // Tuples compare from the left, so style outweighs stretch, and stretch outweighs weight. On a
    // full tie a variable face wins, because false sorts before true; between equal keys the first
    // face in the book stays, as the comparison is strict.
    auto key = std::make_tuple(d.style, d.stretch, d.weight, !info.has(tx::VARIABLE));
    if (!best || key < best_key) {
      best = id;
      best_key = key;
    }
  }
  if (!best) return std::nullopt;
  return load_instance(ctx, *best);
}

}  // namespace

// Needs at least one white space character besides line feed and tab: " \n" gives true, while "\n"
// alone and empty text give false, since these need no font.
bool only_white_space(std::string_view text) {
  bool any = false;
  for (size_t i = 0; i < text.size();) {
    auto [c, n] = decode_at(text, i);
    i += n;
    if (is_default_ignorable(c)) continue;
    if (!u_isUWhiteSpace(UChar32(c))) return false;
    if (c != '\n' && c != '\t') any = true;
  }
  return any;
}

namespace {

// Shapes the text with the first font that loads from family_cursor on, appends the usable glyphs
// to ctx.glyphs and calls itself for each stretch the font could not set, with the cursor behind
// the families already tried. base is the position of text in the paragraph, while the cluster
// values of HarfBuzz count from the start of text.
void shape_segment(ShapingContext& ctx, size_t base, std::string_view text, size_t family_cursor) {
  if (text.empty()) return;
  // Text made up of line feeds, tabs and default ignorables gets no glyphs at all; without this
  // check it would run through every font and end as boxes.
  bool visible = false;
  for (size_t i = 0; i < text.size();) {
    auto [c, n] = decode_at(text, i);
    if (c != '\n' && c != '\t' && !is_default_ignorable(c)) {
      visible = true;
      break;
    }
    i += n;
  }
  if (!visible) return;

  const auto& book = lx::world_book(ctx.engine.world).get();
  std::optional<FontInstance> font;
  const tx::FontFamily* chosen = nullptr;
  // A family restricted to characters of which the text has none would give
  // no usable glyph, and the whole text would go on to the next family:
  // skip the shaping. (A leading ignorable is left to that path, which drops
  // it when it starts the first cluster.)
  bool leads_visible = !is_default_ignorable(decode_at(text, 0).first);
  while (family_cursor < ctx.families.size() && !font) {
    // The cursor moves on even if the family is skipped or does not load, so nested calls do not
    // try it again.
    const tx::FontFamily* family = ctx.families[family_cursor++];
    if (leads_visible && family->coverage() && !family->coverage()->is_match(text)) continue;
    if (auto index = book.select(family->name.view(), ctx.variant)) {
      font = load_instance(ctx, *index);
      if (font) chosen = family;
    }
  }
  if (!font && ctx.fallback) {
    // The fallback is asked for a face similar to the outermost font in use, not to the one that
    // failed last.
    const tx::FontInfo* like = ctx.used.empty() ? nullptr : &ctx.used.front().font().info();
    if (auto index = book.select_fallback(like, ctx.variant, text)) font = load_instance(ctx, *index);
  }
  if (!font && ctx.used.empty() && only_white_space(text)) font = space_font(ctx, text);
  if (!font) {
    if (!ctx.used.empty()) {
      shape_tofus(ctx, base, text, ctx.used.front());
      return;
    }
    // Text that no font covers still shows, as missing-glyph boxes of the
    // first family that loads (one meant for all text before one kept to
    // some characters), rather than vanishing.
    for (bool restricted_too : {false, true}) {
      for (const tx::FontFamily* family : ctx.families) {
        if (family->coverage() && !restricted_too) continue;
        if (auto index = book.select(family->name.view(), ctx.variant)) {
          if (auto first = load_instance(ctx, *index)) {
            shape_tofus(ctx, base, text, *first);
            return;
          }
        }
      }
    }
    return;
  }
  bool restricted = chosen && chosen->coverage();
  // A restricted family is kept out of ctx.used: the same face may come again without a
  // restriction, or through the fallback, and load_instance would then refuse it for the
  // characters held back here.
  bool pushed = !restricted;
  if (pushed) ctx.used.push_back(*font);

  // Stream-safe shaping: after thirty non-starters in a row, the next ones
  // are left out of the shaper's text (they stay in their cluster's text),
  // so that a letter with thousands of marks costs no more than thirty.
  constexpr size_t kNonStarters = 30;
  // Byte ranges of text to hand to the shaper; left empty if nothing is dropped. For "a", forty
  // two-byte marks and "b", the 31st mark starts at byte 61, so the ranges are 0 to 61 and 81 to
  // 82.
  std::vector<std::pair<size_t, size_t>> kept;
  {
    hb_unicode_funcs_t* ucd = hb_unicode_funcs_get_default();
    size_t run = 0, from = 0;
    bool dropping = false;
    for (size_t i = 0; i < text.size();) {
      auto [c, n] = decode_at(text, i);
      // No character below U+0300 has a combining class other than zero, so the lookup is spared
      // for ordinary Latin text.
      bool non_starter = c >= 0x300 && hb_unicode_combining_class(ucd, c) != HB_UNICODE_COMBINING_CLASS_NOT_REORDERED;
      run = non_starter ? run + 1 : 0;
      if (run > kNonStarters) {
        if (!dropping) kept.emplace_back(from, i);
        dropping = true;
      } else if (dropping) {
        from = i;
        dropping = false;
      }
      i += n;
    }
    if (!kept.empty() && !dropping) kept.emplace_back(from, text.size());
  }
  hb_buffer_t* buffer = hb_buffer_create();
  if (kept.empty()) {
    hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, int(text.size()));
  } else {
    // The whole text is passed with an offset and a length, not as a substring, so that the
    // cluster values remain byte offsets into text. The cutting of ranges below depends on this.
    for (auto [from, to] : kept)
      if (to > from) hb_buffer_add_utf8(buffer, text.data(), int(text.size()), unsigned(from), int(to - from));
  }
  hb_buffer_set_language(buffer, ctx.language);
  if (ctx.script != HB_SCRIPT_INVALID) hb_buffer_set_script(buffer, ctx.script);
  hb_buffer_set_direction(buffer, ctx.dir == Dir::LTR ? HB_DIRECTION_LTR : HB_DIRECTION_RTL);
  hb_buffer_set_flags(buffer, hb_buffer_flags_t(HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES));
  // Fills in just what is still unset. The direction is set above, so this mostly finds the script
  // from the text when the style leaves it automatic.
  hb_buffer_guess_segment_properties(buffer);
  hb_segment_properties_t props;
  hb_buffer_get_segment_properties(buffer, &props);
  // A script in the font's own glyphs where it has one for every character
  // of this piece; otherwise ordinary glyphs, scaled and moved.
  std::optional<Synthesized> synthesized;
  bool typographic = false;
  if (ctx.shift) {
    // The choice is made per font and per piece: a nested call with another font decides anew, and
    // may synthesize where this one had real script glyphs.
    hb_tag_t tag = ctx.shift->kind == tx::ScriptKind::Sub ? HB_TAG('s', 'u', 'b', 's') : HB_TAG('s', 'u', 'p', 's');
    typographic = ctx.shift->typographic && has_script_glyphs(*font, tag, text);
    if (typographic)
      ctx.features.push_back(hb_feature_t{tag, 1, 0, UINT32_MAX});
    else
      synthesized = synthesize(*ctx.shift, *font);
  }
  hb_shape_plan_t* plan = create_shape_plan(*font, props.direction, props.script, props.language, ctx.features);
  hb_shape_plan_execute(plan, font->shaping_face(), buffer, ctx.features.data(), unsigned(ctx.features.size()));
  // The face's plan cache keeps its own reference.
  hb_shape_plan_destroy(plan);
  // The feature has to go before any nested call below, or it would also apply to fonts that take
  // the synthesized path.
  if (typographic) ctx.features.pop_back();
  // The offsets are ems of the text size; a glyph's sideways offset counts
  // in ems of its own (scaled) size, its vertical one in the text's.
  Em dx = synthesized ? Em::of(finite_or_zero_shaping(synthesized->dx.get() / synthesized->scale)) : Em::zero();
  Em dy = synthesized ? synthesized->dy : Em::zero();
  // With a text size of 10 and a scale of 0.6 the glyph size is 6. A sideways offset of 0.03 em of
  // the text becomes 0.05 em of the glyph, and both come to 0.3.
  Abs size = synthesized ? Abs::of(finite_or_zero_shaping(ctx.size.get() * synthesized->scale)) : ctx.size;

  unsigned count = 0;
  hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
  bool ltr = ctx.dir == Dir::LTR;

  // Glyph 0 means that the font lacks the character. For a restricted family the first character
  // of the cluster stands for the whole cluster.
  auto usable = [&](size_t k) {
    if (infos[k].codepoint == 0) return false;
    if (!restricted) return true;
    size_t n = decode_at(text, infos[k].cluster).second;
    return chosen->covers_char(text.substr(infos[k].cluster, n));
  };

  // Where each glyph's cluster ends: the nearest different cluster value
  // forwards (left to right) or backwards (right to left), else the end.
  std::vector<size_t> cluster_end(count, text.size());
  // For left-to-right clusters 0, 0, 3 in five bytes the ends are 3, 3, 5. Glyphs of one cluster
  // share an end, so each carries the full byte range of its cluster.
  if (ltr) {
    for (size_t j = count; j-- > 1;)
      cluster_end[j - 1] = infos[j].cluster != infos[j - 1].cluster ? infos[j].cluster : cluster_end[j];
  } else {
    for (size_t j = 1; j < count; ++j)
      cluster_end[j] = infos[j - 1].cluster != infos[j].cluster ? infos[j - 1].cluster : cluster_end[j - 1];
  }
  for (size_t k = 0; k < count;) {
    if (usable(k)) {
      size_t cluster = infos[k].cluster;
      size_t end = cluster_end[k];
      auto [c, n] = decode_at(text, cluster);
      Em adv = Em::of(finite_or_zero_shaping(font->to_em(pos[k].x_advance)));
      ShapedGlyph g{*font,
                    uint16_t(infos[k].codepoint),
                    adv,
                    Em::of(finite_or_zero_shaping(font->to_em(pos[k].x_offset) + dx.get())),
                    Em::of(finite_or_zero_shaping(font->to_em(pos[k].y_offset) + dy.get())),
                    size,
                    {},
                    {base + cluster, base + end},
                    !(hb_glyph_info_get_glyph_flags(&infos[k]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK),
                    c,
                    false,
                    script_of(c)};
      g.is_justifiable = justifiable_at_creation(c, g.script, adv);
      ctx.glyphs.push_back(std::move(g));
      ++k;
      continue;
    }
    // Neighbouring unusable glyphs are taken together, so that the next font sees their text in
    // one piece and can join or reorder it.
    size_t i = k;
    while (i + 1 < count && !usable(i + 1)) ++i;
    size_t start, end;
    // Glyphs come in visual order, so for right-to-left text the last glyph of the stretch has the
    // lowest offset, and the text ends where the glyph before the stretch begins.
    if (ltr) {
      start = infos[k].cluster;
      end = i + 1 < count ? infos[i + 1].cluster : text.size();
    } else {
      start = infos[i].cluster;
      end = k > 0 ? infos[k - 1].cluster : text.size();
    }
    // A cluster can yield usable glyphs before a missing one. Those were already appended, and
    // since the nested call shapes the cluster's text again, they are removed to avoid setting it
    // twice.
    while (!ctx.glyphs.empty() && ctx.glyphs.back().range.start >= base + start &&
           ctx.glyphs.back().range.start < base + end)
      ctx.glyphs.pop_back();
    shape_segment(ctx, base + start, text.substr(start, end - start), family_cursor);
    k = i + 1;
  }
  // infos and pos point into the buffer, so it has to live until the loop is done.
  hb_buffer_destroy(buffer);
  // Nested calls have removed their own fonts by now, so the last entry is the one pushed here.
  // Later stretches on outer levels may use this font again.
  if (pushed && !ctx.used.empty()) ctx.used.pop_back();
}

}  // namespace

// Works in passes whose order matters: glyphs are shaped, their advances are adjusted, the room
// for justification is computed from those advances, and pairs of CJK marks then spend part of
// that room.
ShapedText shape(Engine& engine, size_t base, std::string_view text, const StyleChain& styles, Dir dir, Lang lang,
                 std::optional<Region> region, const JustificationLimits& limits, const FontInstance* near) {
  ShapingContext ctx{engine,
                     {},
                     {},
                     styles,
                     text_size(styles),
                     tx::variant(styles),
                     {},
                     {},
                     true,
                     dir,
                     nullptr,
                     HB_SCRIPT_INVALID,
                     {},
                     near,
                     tx::TextElem::shift_settings_in(styles)};
  for (const tx::FeatureRecord& f : tx::features(styles))
    ctx.features.push_back(hb_feature_t{f.tag, f.value, f.start, f.end});
  ctx.variations = tx::TextElem::variations_in(styles);
  ctx.fallback = tx::TextElem::fallback_in(styles);
  std::string language = tx::language(styles);
  ctx.language = hb_language_from_string(language.c_str(), int(language.size()));
  auto script = tx::TextElem::script_in(styles);
  if (!script.is_auto()) {
    std::string_view code = script.custom_value().as_str();
    ctx.script = hb_script_from_string(code.data(), int(code.size()));
  }
  ctx.families = tx::families(styles);
  ctx.glyphs.reserve(text.size());
  if (!text.empty()) shape_segment(ctx, base, text, 0);

  Abs size = ctx.size;
  lx::layout::Length tracking_len = tx::TextElem::tracking_in(styles);
  double tracking = finite_or_zero_shaping(tracking_len.em.get() + tracking_len.abs.get() / size.get());
  auto spacing = tx::TextElem::spacing_in(styles);
  double spacing_ratio = spacing.rel.get();
  double spacing_len = finite_or_zero_shaping(spacing.abs.em.get() + spacing.abs.abs.get() / size.get());
  GlyphVec& glyphs = ctx.glyphs;
  for (size_t k = 0; k < glyphs.size(); ++k) {
    // Tracking goes on the last glyph of a cluster once the next cluster begins, so the final
    // cluster of the run gets none. The previous glyph has had its word spacing applied by then,
    // so tracking is not scaled: 0.25 em at 150 % with 0.02 em of tracking gives 0.395 em.
    if (k >= 1 && glyphs[k - 1].range.start != glyphs[k].range.start) glyphs[k - 1].x_advance += Em::of(tracking);
    ShapedGlyph& g = glyphs[k];
    // Gives the no-break space the width of the ordinary space, as some fonts make them differ:
    // with 0.5 em against 0.25 em, 0.25 em is taken off. This comes before the word spacing, which
    // then works on the corrected advance.
    if (g.c == 0xA0) {
      hb_codepoint_t space = 0, nbsp = 0;
      hb_font_t* f = g.font.shaping_face();
      if (hb_font_get_nominal_glyph(f, 0x20, &space) && hb_font_get_nominal_glyph(f, 0xA0, &nbsp)) {
        double delta = g.font.to_em(hb_font_get_glyph_h_advance(f, nbsp) - hb_font_get_glyph_h_advance(f, space));
        g.x_advance -= Em::of(delta);
      }
    }
    if (g.is_space()) g.x_advance = Em::of(finite_or_zero_shaping(g.x_advance.get() * spacing_ratio) + spacing_len);
  }

  CjkPunctuationStyle style = cjk_punct_style(lang, region);
  for (size_t k = 0; k < glyphs.size(); ++k) {
    bool last = k + 1 == glyphs.size() || glyphs[k + 1].range.start != glyphs[k].range.start;
    glyphs[k].adjustability = glyphs[k].base_adjustability(style, limits, last, size);
  }
  // Two adjoining marks would leave a wide gap, so half of the first one's advance is removed,
  // from its right side first and then from the left side of the second. The condition is written
  // as k + 1 < size because size - 1 would wrap for an empty list.
  for (size_t k = 0; k + 1 < glyphs.size(); ++k) {
    ShapedGlyph& g = glyphs[k];
    ShapedGlyph& n = glyphs[k + 1];
    if (style == CjkPunctuationStyle::Cns && g.is_cjk_punctuation()) continue;
    if (!g.is_cjk_punctuation() || !n.is_cjk_punctuation()) continue;
    Em delta = g.x_advance / 2;
    // For 。 followed by 「, each 1 em wide, delta is 0.5: the first gives all of it and the pair
    // takes 1.5 em. For 「 followed by 「 the first has no blank on its right, so the second gives
    // 0.5 em.
    if (g.adjustability.shrinkability.second + n.adjustability.shrinkability.first >= delta) {
      Em left = lx::layout::min(g.adjustability.shrinkability.second, delta);
      g.x_advance -= left;
      g.adjustability.shrinkability.second -= left;
      Em right = delta - left;
      n.x_advance -= right;
      // The space removed lies left of the ink, so the glyph has to move left by the same amount
      // to stay within its shortened advance.
      n.x_offset -= right;
      n.adjustability.shrinkability.first -= right;
    }
  }

  ShapedText out;
  out.base = base;
  out.text = text;
  out.dir = dir;
  out.lang = lang;
  out.region = region;
  out.styles = styles;
  out.variant = ctx.variant;
  // The size has to be read before the next statement moves the vector away.
  out.kept_end = out.list_end = glyphs.size();
  out.glyphs = std::make_shared<const GlyphVec>(std::move(glyphs));
  return out;
}

// ---- Measuring, slicing, hyphens.

std::pair<Abs, Abs> ShapedText::measure(Engine& engine) const {
  Abs size = text_size(styles);
  tx::TopEdge top_edge = tx::TextElem::top_edge_in(styles);
  tx::BottomEdge bottom_edge = tx::TextElem::bottom_edge_in(styles);
  Abs top, bottom;
  if (list_end > list_start) {
    for (const ShapedGlyph& g : kept()) {
      auto [t, b] = g.font.edges(top_edge, bottom_edge, size,
                                 tx::TextEdgeBounds{tx::TextEdgeBounds::Kind::Glyph, nullptr, g.glyph_id});
      top = lx::layout::max(top, t);
      bottom = lx::layout::max(bottom, b);
    }
    return {top, bottom};
  }
  const auto& book = lx::world_book(engine.world).get();
  for (const tx::FontFamily* family : tx::families(styles)) {
    auto index = book.select(family->name.view(), variant);
    if (!index) continue;
    std::optional<tx::Font> font = lx::world_font(engine.world, *index);
    if (!font) continue;
    FontInstance inst = FontInstance::instantiate(*font, variant, tx::TextElem::variations_in(styles), size);
    auto [t, b] = inst.edges(top_edge, bottom_edge, size, tx::TextEdgeBounds{});
    return {lx::layout::max(Abs::zero(), t), lx::layout::max(Abs::zero(), b)};
  }
  return {};
}

// Returns an index into kept() at which the glyphs can be split for this text offset, or nothing
// if the text has to be shaped again. Both ends of the text are answered before the check for no
// glyphs, so an empty list can still be cut there.
std::optional<size_t> ShapedText::find_safe_to_break(size_t offset) const {
  bool ltr = is_ltr();
  std::span<const ShapedGlyph> gs = kept();
  size_t n = gs.size();
  if (offset == base) return ltr ? 0 : n;
  if (offset == base + text.size()) return ltr ? n : 0;
  if (n == 0) return std::nullopt;
  // Glyphs are ordered by cluster start: ascending for ltr, descending else.
  size_t lo = 0, hi = n;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    size_t s = gs[mid].range.start;
    bool before = ltr ? s < offset : s > offset;
    if (before)
      lo = mid + 1;
    else
      hi = mid;
  }
  // A break before a cluster in the text lies after it on screen for right-to-left runs, hence idx
  // + 1. With starts 6, 3, 3, 0 and offset 3, the search stops at 1, the walk goes on to 2, and
  // the result is 3: the glyphs before index 3 are the text from offset 3 on.
  if (lo < n && gs[lo].range.start == offset) {
    size_t idx = lo;
    if (ltr) {
      while (idx > 0 && gs[idx - 1].range.start == offset) --idx;
    } else {
      while (idx + 1 < n && gs[idx + 1].range.start == offset) ++idx;
    }
    if (!gs[idx].safe_to_break) return std::nullopt;
    return ltr ? idx : idx + 1;
  }
  // A line feed has no glyph to find, yet the text may be cut there. In left-to-right "ab\ncd" the
  // starts are 0, 1, 3, 4; for offset 2 the search gives 2, and the glyph before it ends at 2, so
  // 2 is the cut.
  if (lo != 0 && gs[lo - 1].range.end == offset && offset - base < text.size() && text[offset - base] == '\n')
    return lo;
  return std::nullopt;
}

// Cuts a range out of the shaped text, sharing the glyphs if both ends are possible breaks and
// shaping anew otherwise. left and right are visual sides, so they swap for right-to-left text and
// the indices come out ascending.
ShapedText ShapedText::reshape(Engine& engine, Range range, const JustificationLimits& limits) const {
  size_t left = is_ltr() ? range.start : range.end;
  size_t right = is_ltr() ? range.end : range.start;
  auto i = find_safe_to_break(left);
  auto j = find_safe_to_break(right);
  if (i && j && *i <= *j) {
    ShapedText out(*this);
    out.base = range.start;
    out.text = text.substr(range.start - base, range.len());
    // The indices found count from the kept part, so kept_start is added: with kept_start 4 and
    // indices 2 and 5 the slice covers 6 to 9 of the shared vector.
    out.list_start = out.kept_start = kept_start + *i;
    out.list_end = out.kept_end = kept_start + *j;
    return out;
  }
  // A piece of white space keeps the font it was set in.
  const FontInstance* near = kept().empty() ? nullptr : &kept().front().font;
  return shape(engine, range.start, text.substr(range.start - base, range.len()), styles, dir, lang, region, limits,
               near);
}

// Builds a text of one glyph in the styles of like, from the first family that has a hyphen. Gives
// nothing if no family has one and the fallback is off or fails, so callers must handle a missing
// hyphen.
std::optional<ShapedText> ShapedText::hyphen(Engine& engine, bool fallback, const ShapedText& like, size_t base,
                                             bool soft) {
  const auto& book = lx::world_book(engine.world).get();
  Abs size = text_size(like.styles);
  auto variations = tx::TextElem::variations_in(like.styles);
  auto attempt = [&](size_t index) -> std::optional<ShapedText> {
    std::optional<tx::Font> font = lx::world_font(engine.world, index);
    if (!font) return std::nullopt;
    FontInstance inst = FontInstance::instantiate(*font, like.variant, variations, size);
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(inst.shaping_face(), '-', &glyph)) return std::nullopt;
    hb_position_t adv = hb_font_get_glyph_h_advance(inst.shaping_face(), glyph);
    // The glyph number is stored in 16 bits below, so a larger one has to be turned down before
    // the cast.
    if (adv < 0 || adv > 0xFFFF || glyph > 0xFFFF) return std::nullopt;
    // Static storage keeps these strings valid after the call. A soft hyphen shows the same "-"
    // glyph but carries U+00AD as its text and character, and the glyph's range follows the byte
    // length of whichever text was chosen.
    static constexpr std::string_view kHyphen = "-", kSoft = "\u00AD";
    ShapedText out;
    out.base = base;
    out.text = soft ? kSoft : kHyphen;
    out.dir = like.dir;
    out.lang = like.lang;
    out.region = like.region;
    out.styles = like.styles;
    out.variant = like.variant;
    ShapedGlyph g{inst,
                  uint16_t(glyph),
                  Em::of(inst.to_em(adv)),
                  Em::zero(),
                  Em::zero(),
                  size,
                  {},
                  {base, base + out.text.size()},
                  true,
                  soft ? char32_t(0xAD) : char32_t('-'),
                  false,
                  USCRIPT_COMMON};
    out.glyphs = std::make_shared<const GlyphVec>(GlyphVec{std::move(g)});
    out.kept_end = out.list_end = 1;
    return out;
  };
  for (const tx::FontFamily* family : tx::families(like.styles)) {
    // A family restricted to characters without the hyphen is passed over even if its face has the
    // glyph, as in ordinary shaping.
    if (!family->covers_char("-")) continue;
    if (auto index = book.select(family->name.view(), like.variant))
      if (auto text = attempt(*index)) return text;
  }
  if (fallback)
    if (auto index = book.select_fallback(nullptr, like.variant, "-"))
      if (auto text = attempt(*index)) return text;
  return std::nullopt;
}

}  // namespace lanyx_layout::inline_
