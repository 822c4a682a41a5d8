// Over- and underlines.
#include <cstdio>
#include <cstdlib>

#include "lanyx_layout/math/context.hpp"
#include "lanyx_library/text/font/math.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_timing/timing.hpp"
#include "rule.hpp"

namespace lanyx_layout::math::line {

namespace ir = lx::math::ir;
using lx::layout::Abs;
using lx::layout::Frame;
using lx::layout::Point;

// The body is laid out and measured first, then placed with the rule in one frame that is pushed
// to `ctx` as a single fragment. An error in the body is returned before that fragment is built.
LayoutResult layout_line(const ir::LineItem& item, MathContext& ctx, const StyleChain& styles,
                         const MathProperties& props) {
  auto timing = lanyx_timing::scope("math line layout", props.span.raw());
  StyleChain chain = styles;
  auto laid = ctx.layout_into_fragment(item.body, chain);
  if (!laid.ok()) return LayoutResult(std::move(laid).error());
  MathFragment body = std::move(*laid);

  const ir::Component* c = item.body.component();
  const StyleChain& sized = c ? c->styles : styles;
  // The rule constants come from the body's own font when it is a glyph, else from the context's
  // font.
  const lx::text::FontInstance* font = &ctx.font();
  Abs size;
  if (const GlyphFragment* g = body.glyph()) {
    font = &g->item.font;
    size = g->item.size();
  } else if (const FrameFragment* f = body.frame()) {
    size = f->font_size;
  } else {
    size = lx::text::resolved_size(sized);
  }
  const lx::text::MathConstants& m = font->math();
  bool over = item.position == ir::LinePosition::Over;
  Abs gap = scaled(over ? m.overbar_vertical_gap : m.underbar_vertical_gap, size);
  Abs t = scaled(over ? m.overbar_rule_thickness : m.underbar_rule_thickness, size);
  Abs extra = scaled(over ? m.overbar_extra_ascender : m.underbar_extra_descender, size);
  Abs total = gap + t + extra;

  Abs w = body.width(), h = body.height(), a = body.ascent();
  Abs italics;
  bool text_like = false;
  // These values are copied out here because the body is moved into the frame further down.
  if (const GlyphFragment* g = body.glyph()) {
    italics = g->italics_correction;
    text_like = !g->extended_shape;
  } else if (const FrameFragment* f = body.frame()) {
    italics = f->italics_correction;
    text_like = f->text_like;
  }

  // An underbar frame is narrower by the italics correction. The rule takes its width from this
  // frame, so it shortens too.
  lx::layout::Size frame_size = over ? lx::layout::Size(w, h + total) : lx::layout::Size(w - italics, h + total);
  if (!frame_size.x.is_finite() || !frame_size.y.is_finite()) {
    std::fputs("assertion failed: size.is_finite()\n", stderr);
    std::abort();
  }
  Frame frame = Frame::soft(frame_size);
  // Under an overbar the body sits lower by `total`, so its baseline moves by the same amount.
  frame.set_baseline(over ? a + total : a);
  // For an overbar with extra 1, thickness 2 and gap 3, the centre is 2: the rule covers 1 to 3
  // and the body starts at 6. For an underbar below a body of height 10, the centre is 14 and 1 is
  // left below the rule.
  Abs centre = over ? extra + Abs::of(t.get() / 2) : h + gap + Abs::of(t.get() / 2);
  frame.push_frame(Point{Abs::zero(), over ? total : Abs::zero()}, std::move(body).into_frame());
  push_rule(frame, styles, Point{Abs::zero(), centre}, frame_size.x, t, props.span);

  FrameFragment f = FrameFragment::make(props.size, props.class_, styles, std::move(frame));
  f.italics_correction = italics;
  f.text_like = text_like;
  ctx.push(std::move(f));
  return std::monostate{};
}

}  // namespace lanyx_layout::math::line
