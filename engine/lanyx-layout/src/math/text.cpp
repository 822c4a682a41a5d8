// Words, numbers and single glyphs in math.
#include <cmath>
#include <span>

#include "lanyx_layout/inline.hpp"
#include "lanyx_layout/math/context.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_library/realize.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/font/math.hpp"
#include "lanyx_library/text/props.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/math_class.hpp"

namespace lanyx_layout::math::text {

namespace tx = lx::text;
namespace ir = lx::math::ir;
using lx::layout::Abs;
using lx::layout::Frame;

LayoutResult layout_text(const ir::TextKind& item, MathContext& ctx, const StyleChain& styles,
                         const MathProperties& props) {
  auto timing = lanyx_timing::scope("math text layout", props.span.raw());
  lx::foundations::Content elem = tx::TextElem::packed(item.text).spanned(props.span);
  lx::realize::Pair pair{&elem, styles};
  lx::introspection::Locator locator = item.locator;
  auto laid = inline_::layout_inline(ctx.engine, std::span<const lx::realize::Pair>(&pair, 1), locator, styles,
                                     Size(Abs::inf(), Abs::inf()), false);
  if (!laid.ok()) return LayoutResult(std::move(laid).error());
  FrameFragment f = FrameFragment::make(props.size, props.class_, styles, std::move(*laid).into_frame());
  f.text_like = true;
  ctx.push(std::move(f));
  return std::monostate{};
}

void layout_number(const ir::NumberKind& item, MathContext& ctx, const StyleChain& styles,
                   const MathProperties& props) {
  auto timing = lanyx_timing::scope("math number layout", props.span.raw());
  std::vector<MathFragment> digits;
  std::string_view text = item.text.view();
  for (size_t i = 0; i < text.size();) {
    char32_t c = lx::foundations::str::next_char(text, i);
    if (auto g = GlyphFragment::synthetic(ctx.engine, styles, c, props.span)) digits.emplace_back(std::move(*g));
  }
  run::RowCells cells;
  cells.push_back(std::move(digits));
  Frame frame = run::row_into_line_frame(std::move(cells), {}, ir::Alternation::Right);
  FrameFragment f = FrameFragment::make(props.size, props.class_, styles, std::move(frame));
  f.text_like = true;
  ctx.push(std::move(f));
}

void layout_glyph(const ir::GlyphItem& item, MathContext& ctx, const StyleChain& styles, const MathProperties& props) {
  auto timing = lanyx_timing::scope("math glyph layout", props.span.raw());
  // The flattened form of an accent, where the accent layouter asks for it.
  lx::foundations::Styles flac;
  if (item.flattened_accent) {
    tx::FontFeatures features;
    features.pairs.push_back({tx::Tag::of("flac"), 1});
    tx::TextElem::set_property(flac, tx::TextElem::Field::features, features);
  }
  StyleChain chain = styles.chain(flac);
  auto glyph = GlyphFragment::make(ctx.engine, item.text.view(), {item.stretch_x, item.stretch_y}, chain, props.span,
                                   props.size, props.class_);
  if (!glyph) return;
  if (glyph->class_ == uint8_t(lanyx_utils::math_class::MathClass::Large)) {
    // Large operators sit centred on the math axis, the drawing in place.
    double axis = glyph->item.font.math().axis_height * glyph->item.size.get();
    Abs a = Abs::of(std::isfinite(axis) ? axis : 0.0);
    Abs old_baseline = glyph->baseline.value_or(glyph->size.y);
    Abs new_baseline = Abs::of(glyph->size.y.get() / 2) + a;
    glyph->baseline = new_baseline;
    glyph->offset = glyph->offset + old_baseline - new_baseline;
  }
  glyph->class_ = props.class_ == ir::kUnsetClass ? uint8_t(0) : props.class_;
  ctx.push(std::move(*glyph));
}

}  // namespace lanyx_layout::math::text
