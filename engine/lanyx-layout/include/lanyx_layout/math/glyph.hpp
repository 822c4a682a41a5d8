// Math glyphs: one grapheme shaped in the math font and measured with the
// font's MATH data (italics correction, top accent attachment, extended
// shape), stretched on request along one axis to a larger size variant or
// to an assembly of parts.
//
// Shaping and planning are memoised process-wide (`base`, `planned`): their
// caches take a read lock to look up and a write lock to store, and are
// evicted with every other memoised function. Results are never changed in
// place; callers get copies and stamp their span onto them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "lanyx_layout/modifiers.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/layout/geom.hpp"
#include "lanyx_library/math/ir/item.hpp"
#include "lanyx_library/math/style.hpp"
#include "lanyx_library/text/item.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_syntax/span.hpp"

namespace lanyx_layout::math::fragment::glyph {

namespace lx = lanyx_library;
using lx::layout::Abs;
using lx::layout::Size;
using lx::math::MathSize;
using lx::math::ir::StretchInfo;

// The stretch requests of a glyph, horizontal and vertical.
struct StretchRequests {
  std::optional<StretchInfo> x, y;
};

struct GlyphFragment {
  // From the top of the box down to the baseline; unset: the box's bottom.
  std::optional<Abs> baseline;
  modifiers::FrameModifiers modifiers;
  Size size;
  // Where a top and a bottom accent are centred, from the left edge.
  std::pair<Abs, Abs> accent_attach;
  lx::text::TextItem item;
  Abs italics_correction;
  // The text's own baseline shift, resolved.
  Abs shift;
  // Extra vertical offset of the drawing in the box (after re-centring).
  Abs offset;
  bool extended_shape = false;
  MathSize math_size = MathSize::Text;
  uint8_t class_ = 0;

  // The glyph of one grapheme, stretched as asked; nothing when no font
  // can shape it.
  static std::optional<GlyphFragment> make(lx::Engine& engine, std::string_view text, const StretchRequests& stretch,
                                           const lx::foundations::StyleChain& styles, lanyx_syntax::Span span,
                                           MathSize size, uint8_t class_);
  // The glyph of a character placed by a layouter itself, never stretched.
  static std::optional<GlyphFragment> synthetic(lx::Engine& engine, const lx::foundations::StyleChain& styles,
                                                char32_t c, lanyx_syntax::Span span);

  // Recomputes the metrics from the glyph list.
  void update_glyph();

  Abs width() const { return size.x; }
  Abs height() const { return size.y; }
  Abs ascent() const { return baseline.value_or(size.y); }
  Abs descent() const { return size.y - ascent(); }
  void set_span(lanyx_syntax::Span span);
};

enum class Axis : uint8_t { X, Y };

// What planning decided for a glyph.
struct StretchPlan {
  enum class Kind : uint8_t { Unchanged, Stretch, BothAxes, NotStretchable } kind = Kind::Unchanged;
  Axis axis = Axis::X;
  Abs target, short_fall;
  friend bool operator==(const StretchPlan&, const StretchPlan&) = default;
};

struct PlannedGlyph {
  GlyphFragment glyph;
  StretchPlan plan;
};

// The shaped, measured glyph with nothing stretched (memoised).
std::optional<GlyphFragment> base(const lx::TrackedWorld& world, const lx::foundations::StyleChain& styles,
                                  const std::vector<lx::text::FeatureRecord>& features, std::string_view text,
                                  uint8_t class_, MathSize size);
// The glyph with its plan, trying other script-style forms when the plain
// one cannot be stretched (memoised).
std::optional<PlannedGlyph> planned(const lx::TrackedWorld& world, const lx::foundations::StyleChain& styles,
                                    std::string_view text, uint8_t class_, MathSize size,
                                    const StretchRequests& stretch);
StretchPlan decide(const GlyphFragment& glyph, const StretchRequests& stretch);
// Stretches along `axis` to `target` less `short_fall`, or builds an
// assembly; then, on the vertical axis, centres the glyph on the math axis.
void stretch(lx::Engine& engine, GlyphFragment& glyph, Axis axis, Abs target, Abs short_fall, lanyx_syntax::Span span);

// How often the two caches answered and how often they ran, since the
// process started.
struct GlyphCacheStats {
  size_t base_hits = 0, base_misses = 0, planned_hits = 0, planned_misses = 0;
};
GlyphCacheStats glyph_cache_stats();

}  // namespace lanyx_layout::math::fragment::glyph
