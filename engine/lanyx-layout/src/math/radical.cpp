// Radicals: the sign stretched to the radicand, the rule above it, and the
// index in the sign's upper left.
#include <algorithm>

#include "lanyx_layout/math/context.hpp"
#include "lanyx_layout/shapes.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/font/math.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_library/visualize/shape.hpp"
#include "lanyx_timing/timing.hpp"
#include "rule.hpp"

namespace lanyx_layout::math::root {

namespace ir = lx::math::ir;
namespace vz = lx::visualize;
using lx::layout::Abs;
using lx::layout::Frame;
using lx::layout::Point;
using lx::layout::Size;

namespace {

Abs half(Abs a) { return Abs::of(a.get() / 2); }

// The font and size the constants are read at, from a sign fragment.
std::pair<const lx::text::FontInstance*, Abs> sizing(const MathFragment& sign, const MathContext& ctx,
                                                     const StyleChain& sign_styles) {
  // The pointer can refer to the font held inside `sign`, so `sign` has to outlive its use.
  // layout_radical reads its constants before it moves the fragment away.
  if (const GlyphFragment* g = sign.glyph()) return {&g->item.font, g->item.size()};
  if (const FrameFragment* f = sign.frame()) return {&ctx.font(), f->font_size};
  return {&ctx.font(), lx::text::resolved_size(sign_styles)};
}

}  // namespace

// Lays out the radicand, then the sign twice, then the index, and places them with the rule in one
// frame. The radicand comes first because its height sets how tall the sign should be. A failure
// in one of these layouts returns at once, before the finished fragment is pushed.
LayoutResult layout_radical(const ir::RadicalItem& item, MathContext& ctx, const StyleChain& styles,
                            const MathProperties& props) {
  auto timing = lanyx_timing::scope("math radical layout", props.span.raw());
  StyleChain chain = styles;
  auto radicand = ctx.layout_into_fragment(item.radicand, chain);
  if (!radicand.ok()) return LayoutResult(std::move(radicand).error());
  Frame inner = std::move(*radicand).into_frame();
  Abs rw = inner.width(), rh = inner.height(), ra = inner.ascent();

  const ir::Component* sign_component = item.sign.component();
  const StyleChain& sign_styles = sign_component ? sign_component->styles : styles;
  bool display = lx::math::EquationElem::size_in(sign_styles) == lx::math::MathSize::Display;
  auto gap_of = [&](const lx::text::MathConstants& m, Abs size) {
    return scaled(display ? m.radical_display_style_vertical_gap : m.radical_vertical_gap, size);
  };

  // A first pass measures the sign as it is, for the constants' size.
  chain = styles;
  auto first = ctx.layout_into_fragment(item.sign, chain);
  if (!first.ok()) return LayoutResult(std::move(first).error());
  auto [first_font, first_size] = sizing(*first, ctx, sign_styles);
  const lx::text::MathConstants& fm = first_font->math();
  // The height the sign should reach: a radicand of 12, a rule of 1 and a gap of 2 give 15.
  Abs target = rh + scaled(fm.radical_rule_thickness, first_size) + gap_of(fm, first_size);
  if (const ir::GlyphItem* g = item.sign.get<ir::GlyphItem>(); g && g->stretch_y && !g->stretch_y->reference_length)
    const_cast<ir::GlyphItem*>(g)->stretch_y->reference_length = target;

  // `chain` goes back to the caller's styles, so nothing an earlier layout left in it carries
  // over.
  chain = styles;
  auto second = ctx.layout_into_fragment(item.sign, chain);
  if (!second.ok()) return LayoutResult(std::move(second).error());
  MathFragment sign_fragment = std::move(*second);
  auto [font, size] = sizing(sign_fragment, ctx, sign_styles);
  const lx::text::MathConstants& m = font->math();
  Abs t = scaled(m.radical_rule_thickness, size);
  Abs extra = scaled(m.radical_extra_ascender, size);
  Abs kern_before = scaled(m.radical_kern_before_degree, size);
  Abs kern_after = scaled(m.radical_kern_after_degree, size);
  double raise_ratio = m.radical_degree_bottom_raise_percent;
  Abs gap = gap_of(m, size);

  vz::Paint paint = lx::text::TextElem::fill_in(sign_styles);
  std::optional<vz::FixedStroke> stroke;
  // Paint and stroke are taken before the fragment becomes a frame. A sign that is not a glyph
  // leaves `stroke` empty and so gets a plain line as its rule.
  if (const GlyphFragment* g = sign_fragment.glyph()) {
    paint = g->item.fill();
    stroke = g->item.stroke();
  }
  Frame sign = std::move(sign_fragment).into_frame();
  Abs sw = sign.width(), sh = sign.height();

  std::optional<Frame> index;
  if (item.index) {
    chain = styles;
    auto laid = ctx.layout_into_fragment(*item.index, chain);
    if (!laid.ok()) return LayoutResult(std::move(laid).error());
    index = std::move(*laid).into_frame();
  }

  // A sign taller than needed shares its surplus above and below the radicand. With sign 20, rule
  // 1, radicand 12 and gap 2, the surplus is 5 and the gap grows to 4.5, leaving 2.5 below. A sign
  // that is too short keeps the font's gap.
  gap = std::max(gap, half(sh - t - rh + gap));
  Abs sign_ascent = ra + gap + t;
  Abs descent = sh - sign_ascent;
  Abs inner_ascent = sign_ascent + extra;
  Abs offset, raise, ascent = inner_ascent;
  if (index) {
    offset = kern_before + index->width() + kern_after;
    // Puts the bottom of the index at a share of `inner_ascent - descent` above the baseline. With
    // ratio 0.6, 15 and 5 give 6; an index descent of 1 then makes `raise`, the height of the
    // index's baseline, 7.
    raise = Abs::of(raise_ratio * (inner_ascent - descent).get()) + index->descent();
    if (!raise.is_finite()) raise = Abs::zero();
    // A tall index can rise above the sign. The frame then grows upward, and the sign, rule and
    // radicand are placed lower.
    ascent = std::max(inner_ascent, raise + index->ascent());
  }
  // A negative `offset` would put the sign left of the frame, so the sign stays at zero and the
  // index moves right by the same amount. With kern before 3, width 4 and kern after -9, `offset`
  // is -2 and the index starts at 5.
  Abs sign_x = std::max(offset, Abs::zero());
  Abs radicand_x = sign_x + sw;
  Abs radicand_y = ascent - ra;
  Frame frame = Frame::soft(Size(radicand_x + rw, ascent + descent));
  frame.set_baseline(ascent);
  if (index) {
    Abs ia = index->ascent();
    frame.push_frame(Point{kern_before - std::min(offset, Abs::zero()), ascent - ia - raise}, std::move(*index));
  }
  frame.push_frame(Point{sign_x, radicand_y - gap - t}, std::move(sign));

  // The rule's top edge lines up with the top of the sign, at `radicand_y - gap - t`.
  Abs centre = radicand_y - gap - half(t);
  if (stroke) {
    // An outlined sign gets an outlined band: the glyph's stroke on every
    // side of a rectangle filled with the glyph's paint.
    for (vz::Shape& shape : shapes::styled_rect(Size(rw, t), {}, paint, shapes::StrokeSet::splat(stroke)))
      frame.push(Point{radicand_x, centre - half(t)}, lx::layout::FrameItem(lx::layout::ShapeItem{shape, props.span}));
  } else {
    vz::Shape rule;
    rule.geometry.shape = Point{rw, Abs::zero()};
    vz::FixedStroke line;
    line.paint = paint;
    line.thickness = t;
    rule.stroke = line;
    frame.push(Point{radicand_x, centre}, lx::layout::FrameItem(lx::layout::ShapeItem{rule, props.span}));
  }
  frame.push_frame(Point{radicand_x, radicand_y}, std::move(inner));
  ctx.push(FrameFragment::make(props.size, props.class_, styles, std::move(frame)));
  return std::monostate{};
}

}  // namespace lanyx_layout::math::root
