// Math text shaping: family by family, then fallback, then tofu.
#include "lanyx_layout/math/shaping.hpp"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "../inline/shape_plan.hpp"
#include "lanyx_library/text/font/book.hpp"

namespace lanyx_layout::math::shaping {

namespace lx = lanyx_library;
namespace tx = lx::text;
using lx::layout::Em;

namespace {

// Converts font units to em and turns a non-finite result into zero, so that one bad metric cannot
// spoil the sums made from it.
Em em_of(const tx::FontInstance& font, hb_position_t units) {
  double v = font.to_em(double(units));
  return Em::of(std::isfinite(v) ? v : 0.0);
}

// Every glyph of a run gets the end of the whole text as its range end. It is held in 16 bits, so
// a text of 70000 bytes gives 65535 and does not wrap round.
uint16_t range_end(std::string_view text) { return uint16_t(std::min<size_t>(text.size(), 0xFFFF)); }

// The next font to try: a family's face, or once they run out a fallback
// face; a font already tried is passed over. `coverage` is set when the
// font came from a family limited to some characters.
struct Choice {
  // An instance with the variant, variations and size of the context already applied.
  tx::FontInstance font;
  const tx::Regex* coverage = nullptr;
  // Where the search resumes if this font fails. A fallback font stores the number of families, so
  // the next search goes straight to fallback again.
  size_t next_family = 0;
};

// Empty both when the face cannot be loaded and when the same instance is already in `used`. The
// second case ends the fallback search: if the book offers a font that has failed before, choose
// finds nothing more.
std::optional<tx::FontInstance> load(ShapingContext& ctx, size_t index) {
  std::optional<tx::Font> font = lx::world_font(ctx.world, index);
  if (!font) return std::nullopt;
  tx::FontInstance inst = tx::FontInstance::instantiate(*font, ctx.variant, ctx.variations, ctx.size);
  if (std::find(ctx.used.begin(), ctx.used.end(), inst) != ctx.used.end()) return std::nullopt;
  return inst;
}

std::optional<Choice> choose(ShapingContext& ctx, std::string_view text, std::span<const tx::FontFamily> families,
                             size_t from) {
  const tx::FontBook& book = lx::world_book(ctx.world).get();
  for (size_t i = from; i < families.size(); ++i) {
    auto index = book.select(families[i].name.view(), ctx.variant);
    if (!index) continue;
    if (auto inst = load(ctx, *index)) return Choice{*inst, families[i].coverage(), i + 1};
  }
  if (ctx.fallback) {
    // Fallback looks for something like the first font tried; with none tried yet there is no
    // model to follow.
    const tx::FontInfo* like = ctx.used.empty() ? nullptr : &ctx.used.front().font().info();
    if (auto index = book.select_fallback(like, ctx.variant, text)) {
      if (auto inst = load(ctx, *index)) return Choice{*inst, nullptr, families.size()};
    }
  }
  return std::nullopt;
}

}  // namespace

// Tries one font after another until one can set the whole text, then appends its glyphs and
// records it in ctx.font. The text is not split between fonts. If no font was ever added to
// `used`, glyphs and font stay as they were.
void shape_text(ShapingContext& ctx, std::string_view text, std::span<const tx::FontFamily> families) {
  std::vector<hb_feature_t> features;
  features.reserve(ctx.features.size());
  for (const tx::FeatureRecord& f : ctx.features) features.push_back({f.tag, f.value, f.start, f.end});
  hb_language_t language =
      ctx.language ? hb_language_from_string(ctx.language->data(), int(ctx.language->size())) : HB_LANGUAGE_INVALID;

  size_t from = 0;
  while (true) {
    std::optional<Choice> choice = choose(ctx, text, families, from);
    if (!choice) {
      // Some font was tried and none has the text: missing-glyph boxes of
      // the primary font, one a character.
      if (ctx.used.empty()) return;
      const tx::FontInstance& primary = ctx.used.front();
      // Glyph 0 is the missing-glyph box in OpenType fonts, and its width serves for every
      // character.
      Em advance = em_of(primary, hb_font_get_glyph_h_advance(primary.shaping_face(), 0));
      for (size_t i = 0; i < text.size();) {
        tx::Glyph g;
        g.id = 0;
        g.x_advance = advance;
        g.range_end = range_end(text);
        ctx.glyphs.push_back(g);
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The first byte of a UTF-8 sequence tells its length, so a character of several bytes
        // gets a single box: 0xC3 starts two bytes, 0xE2 three.
        i += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      }
      ctx.font = primary;
      return;
    }
    // Moved on before the result is known, so a rejected family is not picked again.
    from = choice->next_family;
    const tx::FontInstance& font = choice->font;
    // A family kept to some characters serves this text only; it never
    // becomes the primary font of boxes.
    if (!choice->coverage) ctx.used.push_back(font);

    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, int(text.size()));
    // HarfBuzz expects the buffer to have the same direction, script and language as the plan, so
    // a change here must also be made in the call that creates it.
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, HB_SCRIPT_MATH);
    hb_buffer_set_language(buffer, language);
    hb_shape_plan_t* plan = inline_::create_shape_plan(font, HB_DIRECTION_LTR, HB_SCRIPT_MATH, language, features);
    hb_shape_plan_execute(plan, font.shaping_face(), buffer, features.data(), unsigned(features.size()));
    hb_shape_plan_destroy(plan);

    unsigned count = 0;
    hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    // A single missing glyph rejects the font for the entire text.
    bool usable = std::none_of(infos, infos + count, [](const hb_glyph_info_t& i) { return i.codepoint == 0; });
    // Coverage is a condition on top of having the glyphs: the text must also match the family's
    // pattern.
    if (usable && choice->coverage && !choice->coverage->is_match(text)) usable = false;
    if (usable) {
      for (unsigned k = 0; k < count; ++k) {
        tx::Glyph g;
        g.id = uint16_t(infos[k].codepoint);
        g.x_advance = em_of(font, pos[k].x_advance);
        g.x_offset = em_of(font, pos[k].x_offset);
        g.y_advance = em_of(font, pos[k].y_advance);
        g.y_offset = em_of(font, pos[k].y_offset);
        g.range_end = range_end(text);
        ctx.glyphs.push_back(g);
      }
      ctx.font = font;
    }
    // The info and position arrays belong to the buffer, so it is released only after the glyphs
    // are copied, and on the failed path too.
    hb_buffer_destroy(buffer);
    if (usable) return;
  }
}

}  // namespace lanyx_layout::math::shaping
