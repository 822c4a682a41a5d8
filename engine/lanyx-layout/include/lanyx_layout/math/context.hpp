// The state of one equation's paged layout and the dispatch of its items.
//
// Every construct layouter appends the fragments it makes to the context's
// buffer and returns nothing on success; the first error of a child aborts
// the equation. A layouter lays a child out through `layout_into_fragments`
// (keeping the pieces) or `layout_into_fragment` (one piece); both leave the
// buffer and the font stack as they found them. A context belongs to one
// thread and borrows the engine for the whole equation.
#pragma once

#include <variant>
#include <vector>

#include "lanyx_layout/math/fragment.hpp"
#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/math/ir/item.hpp"
#include "lanyx_library/text/font/instance.hpp"

namespace lanyx_layout::math {

namespace lx = lanyx_library;
using fragment::FrameFragment;
using fragment::GlyphFragment;
using fragment::MathFragment;
using lx::foundations::StyleChain;
using lx::layout::Size;
using lx::math::ir::MathItem;
using lx::math::ir::MathProperties;

// What a layouter returns: nothing, or the errors that abort the equation.
using LayoutResult = lx::diag::SourceResult<std::monostate>;

class MathContext {
 public:
  MathContext(lx::Engine& engine, lx::text::FontInstance font, Size base_size)
      : fonts{std::move(font)}, base_size(base_size), engine(engine) {}

  // The font stack: the last is the current math font.
  std::vector<lx::text::FontInstance> fonts;
  std::vector<MathFragment> fragments;
  // The region of the equation, for content laid out inside it.
  Size base_size;
  lx::Engine& engine;

  const lx::text::FontInstance& font() const { return fonts.back(); }
  // Appends a fragment, made in place from one of its alternatives.
  template <class T>
  void push(T&& fragment) {
    fragments.emplace_back(std::forward<T>(fragment));
  }

  // The fragments the item makes, in order. A component replaces `styles`
  // with its own chain.
  lx::diag::SourceResult<std::vector<MathFragment>> layout_into_fragments(const MathItem& item, StyleChain& styles);
  // The same joined into one fragment (a single fragment stays as it is).
  lx::diag::SourceResult<MathFragment> layout_into_fragment(const MathItem& item, StyleChain& styles);
};

// Lays out one item into the context, with its automatic spacing.
LayoutResult layout_realized(const MathItem& item, MathContext& ctx, const StyleChain& styles);

// The math font for a style chain: the first family of the math family list
// that loads and has no coverage restriction.
lx::diag::SourceResult<lx::text::FontInstance> get_font(lx::Engine& engine, const StyleChain& styles,
                                                        lanyx_syntax::Span span);
// Warns when a font has no MATH table.
void warn_non_math_font(uint32_t flags, lx::Engine& engine, lanyx_syntax::Span span);

// The layouters of boxes, other content and MathML-only items.
LayoutResult layout_box(const lx::math::ir::BoxItem& item, MathContext& ctx, const StyleChain& styles,
                        const MathProperties& props);
LayoutResult layout_external(const lx::math::ir::ExternalItem& item, MathContext& ctx, const StyleChain& styles,
                             const MathProperties& props);
void layout_mathml(const lx::math::ir::MathmlItem& item, lx::Engine& engine);

}  // namespace lanyx_layout::math

namespace lanyx_layout::math::text {

// Words in an equation, as a one-line paragraph.
LayoutResult layout_text(const lx::math::ir::TextKind& item, MathContext& ctx, const StyleChain& styles,
                         const MathProperties& props);
// A number, digit by digit.
void layout_number(const lx::math::ir::NumberKind& item, MathContext& ctx, const StyleChain& styles,
                   const MathProperties& props);
// One math glyph, with the flattened and dotless forms where asked for and
// large operators on the math axis.
void layout_glyph(const lx::math::ir::GlyphItem& item, MathContext& ctx, const StyleChain& styles,
                  const MathProperties& props);

}  // namespace lanyx_layout::math::text

namespace lanyx_layout::math::line {
// A body with a bar above or below it.
LayoutResult layout_line(const lx::math::ir::LineItem& item, MathContext& ctx, const StyleChain& styles,
                         const MathProperties& props);
}  // namespace lanyx_layout::math::line

namespace lanyx_layout::math::scripts {
// A base with its limits and corner scripts.
LayoutResult layout_scripts(const lx::math::ir::ScriptsItem& item, MathContext& ctx, const StyleChain& styles,
                            const MathProperties& props);
// A run of primes, each overlapping the previous one by half.
LayoutResult layout_primes(const lx::math::ir::PrimesItem& item, MathContext& ctx, const StyleChain& styles,
                           const MathProperties& props);
// The cut-in kern between a base and a script whose baseline lies `shift`
// away from the base's, at a corner; negative moves the script closer.
lx::layout::Abs math_kern(const MathFragment& base, const MathFragment& script, lx::layout::Abs shift,
                          fragment::Corner corner);
}  // namespace lanyx_layout::math::scripts

namespace lanyx_layout::math::accent {
// An accent or brace over or under a base, keeping the base's metrics.
LayoutResult layout_accent(const lx::math::ir::AccentItem& item, MathContext& ctx, const StyleChain& styles,
                           const MathProperties& props);
}  // namespace lanyx_layout::math::accent

namespace lanyx_layout::math::cancel {
// A body struck through by one or two lines.
LayoutResult layout_cancel(const lx::math::ir::CancelItem& item, MathContext& ctx, const StyleChain& styles,
                           const MathProperties& props);
// One line of `length` through the centre of a body of `body` size, turned
// by the angle (the body's diagonal by default), mirrored when `invert`.
lx::diag::SourceResult<lx::layout::Frame> draw_cancel_line(lx::layout::Rel<lx::layout::Abs> length,
                                                           lx::visualize::FixedStroke stroke, bool invert,
                                                           const lx::foundations::Smart<lx::math::CancelAngle>& angle,
                                                           Size body, const StyleChain& styles, lx::Engine& engine,
                                                           lanyx_syntax::Span span);
}  // namespace lanyx_layout::math::cancel

namespace lanyx_layout::math::fence {
// Delimiters grown to the body's extent, emitted with the body's fragments
// into the enclosing run.
LayoutResult layout_fenced(const lx::math::ir::FencedItem& item, MathContext& ctx, const StyleChain& styles,
                           const MathProperties& props);
// The extent a fragment asks its delimiters to reach: its height, or with
// `balanced` the height of the smallest box about the math axis holding it.
lx::layout::Abs relative_to_from_fragments(bool balanced, const MathContext& ctx, const StyleChain& styles,
                                           const MathFragment& fragment);
}  // namespace lanyx_layout::math::fence

namespace lanyx_layout::math::table {
// The cells of a matrix, vector or cases in rows and columns, with the
// augmentation lines.
LayoutResult layout_table(const lx::math::ir::TableItem& item, MathContext& ctx, const StyleChain& styles,
                          const MathProperties& props);
}  // namespace lanyx_layout::math::table

namespace lanyx_layout::math::root {
// A radical sign grown to its radicand, a rule over it, and the index.
LayoutResult layout_radical(const lx::math::ir::RadicalItem& item, MathContext& ctx, const StyleChain& styles,
                            const MathProperties& props);
}  // namespace lanyx_layout::math::root

namespace lanyx_layout::math::frac {
// Numerator over denominator, with or without a rule.
LayoutResult layout_fraction(const lx::math::ir::FractionItem& item, MathContext& ctx, const StyleChain& styles,
                             const MathProperties& props);
// Numerator, slash and denominator side by side.
LayoutResult layout_skewed_fraction(const lx::math::ir::SkewedFractionItem& item, MathContext& ctx,
                                    const StyleChain& styles, const MathProperties& props);
}  // namespace lanyx_layout::math::frac
