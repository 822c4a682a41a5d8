// Stacked and skewed fractions.
#include <algorithm>

#include "lanyx_layout/math/context.hpp"
#include "lanyx_library/text/font/math.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_timing/timing.hpp"
#include "rule.hpp"

namespace lanyx_layout::math::frac {

namespace ir = lx::math::ir;
using lx::layout::Abs;
using lx::layout::Frame;
using lx::layout::Point;
using lx::layout::Size;
using lx::math::MathSize;

namespace {

Abs half(Abs a) { return Abs::of(a.get() / 2); }

// Lays a sub-item out as one frame, whatever it is made of, so that the fraction only deals with
// boxes. A layout error goes back to the caller.
lx::diag::SourceResult<Frame> part(MathContext& ctx, const MathItem& item, const StyleChain& styles) {
  StyleChain chain = styles;
  auto laid = ctx.layout_into_fragment(item, chain);
  if (!laid.ok()) return lx::diag::SourceResult<Frame>(std::move(laid).error());
  return std::move(*laid).into_frame();
}

}  // namespace

// Measures both parts first, derives the height, the baseline and the rule position from the font
// constants, then centres the parts in a common width and pushes a single fragment.
LayoutResult layout_fraction(const ir::FractionItem& item, MathContext& ctx, const StyleChain& styles,
                             const MathProperties& props) {
  auto timing = lanyx_timing::scope("math fraction layout", props.span.raw());
  auto num = part(ctx, item.numerator, styles);
  if (!num.ok()) return LayoutResult(std::move(num).error());
  auto den = part(ctx, item.denominator, styles);
  if (!den.ok()) return LayoutResult(std::move(den).error());
  // Read now because both frames are moved into the result further down.
  Abs nw = num->width(), nh = num->height(), na = num->ascent(), nd = num->descent();
  Abs dw = den->width(), dh = den->height(), da = den->ascent();

  const lx::text::MathConstants& m = ctx.font().math();
  Abs size = lx::text::resolved_size(styles);
  auto s = [&](double em) { return scaled(em, size); };
  bool display = props.size == MathSize::Display;
  Abs line_width = std::max(nw, dw);
  // Added on each side of the wider part. The rule does not cover it: it is exactly as wide as
  // that part.
  Abs side = scaled(item.side_space.get(), size);
  Abs width = line_width + side + side;

  Abs height, baseline, rule_y, t;
  if (item.line) {
    Abs axis = s(m.axis_height);
    t = s(m.fraction_rule_thickness);
    Abs up = s(display ? m.fraction_numerator_display_style_shift_up : m.fraction_numerator_shift_up);
    Abs down = s(display ? m.fraction_denominator_display_style_shift_down : m.fraction_denominator_shift_down);
    Abs num_min = s(display ? m.fraction_num_display_style_gap_min : m.fraction_numerator_gap_min);
    Abs den_min = s(display ? m.fraction_denom_display_style_gap_min : m.fraction_denominator_gap_min);
    // The space between the numerator's bottom and the rule's top edge, which lies at axis + t/2
    // above the baseline. With up 7, axis 2.5, t 0.4 and nd 1 it is 7 - 2.7 - 1 = 3.3, unless the
    // font's minimum is larger.
    Abs num_gap = std::max(num_min, up - (axis + half(t)) - nd);
    // The mirror image: the rule's lower edge is axis - t/2 above the baseline, so that distance
    // adds to the shift down before the denominator's ascent is taken off.
    Abs den_gap = std::max(den_min, down + (axis - half(t)) - da);
    height = t + (nh + num_gap) + den_gap + dh;
    // The centre line of the rule, not its top. The baseline then lies one axis height below it,
    // which puts the rule on the math axis.
    rule_y = nh + num_gap + half(t);
    baseline = rule_y + axis;
  } else {
    Abs up = s(display ? m.stack_top_display_style_shift_up : m.stack_top_shift_up);
    Abs down = s(display ? m.stack_bottom_display_style_shift_down : m.stack_bottom_shift_down);
    Abs gap_min = s(display ? m.stack_display_style_gap_min : m.stack_gap_min);
    // Without a rule, the gap is the numerator's clearance above the baseline plus the
    // denominator's clearance below it; it is negative if the two would overlap.
    Abs gap = (up - nd) + (down - da);
    Abs extra;
    if (gap < gap_min) {
      // The missing space is shared equally by both parts. For a gap of 2 and a minimum of 6,
      // `extra` is 2: the baseline drops 2 from the top and the denominator lies 2 further below
      // it.
      extra = half(gap_min - gap);
      gap = gap_min;
    }
    height = (nh + gap) + dh;
    baseline = na + up + extra;
  }

  Frame frame = Frame::soft(Size(width, height));
  frame.set_baseline(baseline);
  frame.push_frame(Point{half(width - nw), Abs::zero()}, std::move(*num));
  // Placed from the bottom edge, which works for both branches since each has already put its gap
  // into `height`.
  frame.push_frame(Point{half(width - dw), height - dh}, std::move(*den));
  if (item.line) push_rule(frame, styles, Point{half(width - line_width), rule_y}, line_width, t, props.span);
  ctx.push(FrameFragment::make(props.size, props.class_, styles, std::move(frame)));
  return std::monostate{};
}

// Sets the numerator top left, the denominator bottom right and the slash between them, then
// widens the frame if the slash sticks out on the left.
LayoutResult layout_skewed_fraction(const ir::SkewedFractionItem& item, MathContext& ctx, const StyleChain& styles,
                                    const MathProperties& props) {
  auto timing = lanyx_timing::scope("math skewed fraction layout", props.span.raw());
  const lx::text::MathConstants& m = ctx.font().math();
  Abs size = lx::text::resolved_size(styles);
  Abs vgap = scaled(m.skewed_fraction_vertical_gap, size);
  Abs hgap = scaled(m.skewed_fraction_horizontal_gap, size);
  Abs axis = scaled(m.axis_height, size);

  auto num = part(ctx, item.numerator, styles);
  if (!num.ok()) return LayoutResult(std::move(num).error());
  auto den = part(ctx, item.denominator, styles);
  if (!den.ok()) return LayoutResult(std::move(den).error());
  Abs nw = num->width(), nh = num->height(), dw = den->width(), dh = den->height();
  // Needs both parts laid out, and is itself needed before the slash, whose stretch may take this
  // height as its reference length.
  Abs fraction_height = nh + dh + vgap;

  // The slash grows to the stacked parts' height unless told otherwise.
  if (const ir::GlyphItem* g = item.slash.get<ir::GlyphItem>(); g && g->stretch_y && !g->stretch_y->reference_length)
    const_cast<ir::GlyphItem*>(g)->stretch_y->reference_length = fraction_height;
  auto slash = part(ctx, item.slash, styles);
  if (!slash.ok()) return LayoutResult(std::move(slash).error());
  Abs sw = slash->width(), sh = slash->height();

  // Half of what the slash has over the parts, so that they stay centred beside it. Parts of 20
  // and a slash of 24 give 2. It must be taken before `fraction_height` grows to the slash's
  // height.
  Abs offset = half(std::max(Abs::zero(), sh - fraction_height));
  fraction_height = std::max(fraction_height, sh);
  Point num_at{Abs::zero(), offset};
  Point den_at{nw + hgap, offset + nh + vgap};
  // The slash is centred on the middle of the horizontal gap and on the middle of the height.
  Point slash_at{nw + half(hgap) - half(sw), half(fraction_height) - half(sh)};
  // A wide slash beside a narrow numerator starts left of zero: nw 2, hgap 2 and sw 10 give 2 + 1
  // - 5 = -2. All three parts then move right by 2, so nothing has a negative x.
  Abs shift = std::max(Abs::zero(), Abs::zero() - slash_at.x);
  Abs width = std::max(den_at.x + dw, slash_at.x + sw) + shift;
  num_at.x += shift;
  den_at.x += shift;
  slash_at.x += shift;

  Frame frame = Frame::soft(Size(width, fraction_height));
  // One axis height below the middle, which brings the centre of the fraction onto the math axis.
  frame.set_baseline(half(fraction_height) + axis);
  frame.push_frame(num_at, std::move(*num));
  frame.push_frame(den_at, std::move(*den));
  frame.push_frame(slash_at, std::move(*slash));
  ctx.push(FrameFragment::make(props.size, props.class_, styles, std::move(frame)));
  return std::monostate{};
}

}  // namespace lanyx_layout::math::frac
