// Shaping of math text: one grapheme, shaped with the first family of a list
// that covers it, then with a fallback face, and last as missing-glyph boxes
// of the first font tried. Works on a context its caller builds; knows
// nothing else of math layout.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "lanyx_library/text/font/instance.hpp"
#include "lanyx_library/text/item.hpp"
#include "lanyx_library/text/props.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_library/world.hpp"

namespace lanyx_layout::math::shaping {

struct ShapingContext {
  // The fonts tried so far; the first is the primary font.
  std::vector<lanyx_library::text::FontInstance> used;
  // The shaped glyphs, each covering the whole text, spans detached.
  std::vector<lanyx_library::text::Glyph> glyphs;
  const lanyx_library::TrackedWorld& world;
  std::optional<std::string> language;
  std::vector<lanyx_library::text::FeatureRecord> features;
  lanyx_library::text::FontVariations variations;
  lanyx_library::layout::Abs size;
  lanyx_library::text::FontVariant variant;
  bool fallback = true;
  // The font the glyphs are of, once shaped.
  std::optional<lanyx_library::text::FontInstance> font;
};

// Shapes `text` into the context with the first usable family of
// `families`; on return the context holds the glyphs and their font, or
// neither when no font could be found at all.
void shape_text(ShapingContext& ctx, std::string_view text, std::span<const lanyx_library::text::FontFamily> families);

}  // namespace lanyx_layout::math::shaping
