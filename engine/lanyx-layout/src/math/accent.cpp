// Accents over and under a base, cancel lines, and fenced groups.
#include <algorithm>
#include <cmath>

#include "lanyx_layout/math/context.hpp"
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/layout/transform.hpp"
#include "lanyx_library/text/font/math.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_library/visualize/shape.hpp"
#include "lanyx_timing/timing.hpp"
#include "rule.hpp"

namespace lanyx_layout::math {

namespace ir = lx::math::ir;
namespace fnd = lx::foundations;
using lanyx_syntax::Span;
using lx::layout::Abs;
using lx::layout::Angle;
using lx::layout::Frame;
using lx::layout::Point;
using lx::layout::Size;

namespace {

Abs half(Abs a) { return Abs::of(a.get() / 2); }

// The font and size a fragment's metrics are read at.
std::pair<const lx::text::FontInstance*, Abs> sizing(const MathFragment& f, const MathContext& ctx,
                                                     const StyleChain& styles) {
  // A glyph is read at its own font, which can differ from the context's, while a frame records
  // just a size and so borrows the current math font. The style size is the last resort, for
  // spaces and the like. The returned pointer may lead into the fragment itself, so it must not be
  // used once that fragment has been moved.
  if (const GlyphFragment* g = f.glyph()) return {&g->item.font, g->item.size()};
  if (const FrameFragment* fr = f.frame()) return {&ctx.font(), fr->font_size};
  return {&ctx.font(), lx::text::resolved_size(styles)};
}

// The first value is the attachment point for something above the fragment, the second for
// something below, both measured from its left edge. A space has no font data and takes its
// middle; other fragments without metrics get a default pair.
std::pair<Abs, Abs> attach_of(const MathFragment& f) {
  if (const GlyphFragment* g = f.glyph()) return g->accent_attach;
  if (const FrameFragment* fr = f.frame()) return fr->accent_attach;
  if (f.is_space()) return {half(f.width()), half(f.width())};
  return {};
}

Abs italics_of(const MathFragment& f) {
  if (const GlyphFragment* g = f.glyph()) return g->italics_correction;
  if (const FrameFragment* fr = f.frame()) return fr->italics_correction;
  return Abs::zero();
}

// A glyph that was swapped for an extended shape no longer counts as text, nor does a fragment
// that is neither glyph nor frame.
bool text_like(const MathFragment& f) {
  if (const GlyphFragment* g = f.glyph()) return !g->extended_shape;
  if (const FrameFragment* fr = f.frame()) return fr->text_like;
  return false;
}

// The glyph item of a component, writable: the layouters fill in the
// lengths their glyph requests are measured against just before laying
// the glyph out. The item tree is built mutable; only the interfaces that
// pass it along are const.
ir::GlyphItem* glyph_of(const MathItem& item) { return const_cast<ir::GlyphItem*>(item.get<ir::GlyphItem>()); }

}  // namespace

// ---- Accents.

namespace accent {

// The base is laid out before the accent because the accent's glyph requests are measured against
// the base: its ascent decides on flattening and its width is the length to stretch to. Both
// frames are then placed in a new one that reports the base's metrics, so that what surrounds it
// is positioned as if around the bare base.
LayoutResult layout_accent(const ir::AccentItem& item, MathContext& ctx, const StyleChain& styles,
                           const MathProperties& props) {
  auto timing = lanyx_timing::scope("math accent layout", props.span.raw());
  // layout_into_fragment overwrites the chain it is given with the item's own styles, so it gets a
  // copy, which is reset from `styles` before the accent is laid out.
  StyleChain chain = styles;
  auto base_laid = ctx.layout_into_fragment(item.base, chain);
  if (!base_laid.ok()) return LayoutResult(std::move(base_laid).error());
  MathFragment base = std::move(*base_laid);
  const ir::Component* base_component = item.base.component();
  auto [font, size] = sizing(base, ctx, base_component ? base_component->styles : styles);
  const lx::text::MathConstants& m = font->math();
  std::pair<Abs, Abs> base_attach = attach_of(base);
  // Taken now because the baseline computation below needs it and `base` is later moved into the
  // frame. The font constants in `m` may also belong to `base`, so they too must be read before
  // that move.
  Abs base_ascent = base.ascent();

  if (ir::GlyphItem* accent = glyph_of(item.accent)) {
    // Above a tall base the font's lower accent form is requested. Accents below the base do not
    // request it.
    if (!item.is_bottom && base_ascent > scaled(m.flattened_accent_base_height, size)) accent->flattened_accent = true;
    if (accent->stretch_x) {
      // A length that is already set wins, and one set here stays in the item tree, so a later
      // layout of the same item sees it.
      if (!accent->stretch_x->reference_length) accent->stretch_x->reference_length = base.width();
      if (!accent->stretch_x->short_fall_size) accent->stretch_x->short_fall_size = size;
    }
  }
  chain = styles;
  auto accent_laid = ctx.layout_into_fragment(item.accent, chain);
  if (!accent_laid.ok()) return LayoutResult(std::move(accent_laid).error());
  // The accent is aligned by its own first attachment value even when it sits below; just the
  // base's point differs between the two sides.
  Abs accent_attach = attach_of(*accent_laid).first;
  Frame accent = std::move(*accent_laid).into_frame();
  Abs aw = accent.width(), ah = accent.height(), aa = accent.ascent(), ad = accent.descent();

  Abs attach = item.is_bottom ? base_attach.second : base_attach.first;
  Abs bw = base.width(), bh = base.height();
  // By default the frame is as wide as the base and the accent may stick out. With a base 10 wide
  // attached at 5 and an accent 16 wide attached at 8, accent_x is -3 and the width stays 10.
  Abs width = bw, base_x, accent_x = attach - accent_attach;
  // Here the overhang is added to the width instead. For the same numbers, left is 8 - 5 = 3 and
  // right is (16 - 8) - (10 - 5) = 3, so the width becomes 16, the base starts at 3 and the accent
  // at 0. Clamping to zero keeps an accent narrower than the base from shrinking the frame.
  if (item.exact_frame_width) {
    Abs left = std::max(accent_attach - attach, Abs::zero());
    Abs right = std::max((aw - accent_attach) - (bw - attach), Abs::zero());
    width = left + bw + right;
    base_x = left;
    accent_x = std::max(attach - accent_attach, Abs::zero());
  }
  Abs gap, base_y, accent_y;
  if (!item.is_bottom) {
    // Raises the accent by the amount the base exceeds the font's accent base height. With accent
    // ascent 7 and descent -5 (height 2), base ascent 6 and accent base height 4.5, the gap is 5 -
    // 4.5 = 0.5. The base then starts at 2.5 and its baseline is at 8.5, which puts the accent's
    // baseline, at 7, 1.5 higher: exactly 6 - 4.5.
    gap = Abs::zero() - ad - std::min(base_ascent, scaled(m.accent_base_height, size));
    base_y = ah + gap;
  } else {
    // Puts the accent's baseline on the base's bottom edge, since accent_y + aa equals bh. An
    // accent with ascent -1 and descent 3 thus starts 1 below the base and adds 3 to the height.
    gap = Abs::zero() - aa;
    accent_y = bh + gap;
  }
  Abs height = (ah + gap) + bh;

  const FrameFragment* frame_base = base.frame();
  // A base that is a frame passes on the ascent and descent it recorded, so with stacked accents
  // the innermost base's values survive instead of growing with every accent.
  Abs kept_ascent = frame_base ? frame_base->base_ascent : base_ascent;
  Abs kept_descent = frame_base ? frame_base->base_descent : base.descent();
  Abs italics = italics_of(base);
  // Has to be read before `base` is moved below. A frame widened to hold the accent is no longer
  // treated as text.
  bool like_text = text_like(base) && !item.exact_frame_width;

  Frame frame = Frame::soft(Size(width, height));
  frame.set_baseline(base_y + base_ascent);
  frame.push_frame(Point{base_x, base_y}, std::move(base).into_frame());
  frame.push_frame(Point{accent_x, accent_y}, std::move(accent));
  FrameFragment f = FrameFragment::make(props.size, props.class_, styles, std::move(frame));
  f.base_ascent = kept_ascent;
  f.base_descent = kept_descent;
  f.italics_correction = italics;
  f.accent_attach = base_attach;
  f.text_like = like_text;
  ctx.push(std::move(f));
  return std::monostate{};
}

}  // namespace accent

// ---- Cancel lines.

namespace cancel {

// Returns a frame whose line is centred on the frame's origin, so the caller has to push it at the
// centre of the body. Angles are measured from the vertical, because the line is built upright and
// then rotated.
lx::diag::SourceResult<Frame> draw_cancel_line(lx::layout::Rel<Abs> length, lx::visualize::FixedStroke stroke,
                                               bool invert, const fnd::Smart<lx::math::CancelAngle>& angle, Size body,
                                               const StyleChain& styles, lx::Engine& engine, Span span) {
  double w = body.x.get(), h = body.y.get();
  // The default angle follows the body's diagonal: a body 3 wide and 4 high gives atan(0.75),
  // about 37 degrees. Zero height with some width gives a quarter turn, and an empty body, where 0
  // / 0 is not a number, falls back to an upright line.
  double fallback = h == 0 && w > 0 ? M_PI / 2 : std::atan(w / h);
  if (std::isnan(fallback)) fallback = 0;
  Angle chosen = Angle::of(fallback);
  if (angle.is_custom()) {
    const auto& v = angle.custom_value().v;
    if (const Angle* fixed = std::get_if<Angle>(&v)) {
      chosen = *fixed;
    } else {
      fnd::Context context(std::nullopt, &styles);
      // A function receives the default angle and must return something castable to an angle. Its
      // own errors are passed on unchanged, while a wrong result is reported at the cancel's span.
      auto result = std::get<fnd::Func>(v).call(engine, fnd::TrackedContext(context), fnd::Value::angle(chosen));
      if (!result) return lx::diag::SourceResult<Frame>(std::move(result).error());
      fnd::Value value = std::move(*result);
      if (!fnd::Cast<Angle>::castable(value))
        return lx::diag::SourceResult<Frame>(lx::diag::at(span, fnd::Cast<Angle>::input().error(value)));
      auto cast = fnd::Cast<Angle>::from_value(std::move(value));
      if (!cast) return lx::diag::SourceResult<Frame>(lx::diag::at(span, cast.error()));
      chosen = *cast;
    }
  }
  // An angle that is not a number would rotate the line into nothing drawable.
  if (!std::isfinite(chosen.get()))
    return lx::diag::SourceResult<Frame>(
        lx::diag::Diagnostics{lx::diag::SourceDiagnostic::error(span, "the cancel angle must be finite")});
  // Mirroring comes after the angle has been chosen, so it applies to fixed and computed angles as
  // well as to the default.
  if (invert) chosen = Angle::of(-chosen.get());
  // The relative part of the length is a share of the diagonal and the absolute part is added on
  // top: 100% plus 3 on a 3 by 4 body gives 5 + 3 = 8. A diagonal that is not finite counts as
  // zero.
  double diagonal = length.rel.get() * std::sqrt(w * w + h * h);
  Abs full = Abs::of(std::isfinite(diagonal) ? diagonal : 0.0) + length.abs;

  Frame frame = Frame::soft(body);
  lx::visualize::Shape line;
  line.geometry.shape = Point{Abs::zero(), Abs::zero() - full};
  line.stroke = stroke;
  // Starting half the length below the origin and running the full length upwards makes the origin
  // the midpoint. The rotation turns around the origin, so the midpoint stays put at whatever
  // angle.
  frame.push(Point{Abs::zero(), half(full)}, lx::layout::FrameItem(lx::layout::ShapeItem{std::move(line), span}));
  frame.transform(lx::layout::Transform::rotate(chosen));
  return frame;
}

LayoutResult layout_cancel(const ir::CancelItem& item, MathContext& ctx, const StyleChain& styles,
                           const MathProperties& props) {
  auto timing = lanyx_timing::scope("math cancel layout", props.span.raw());
  StyleChain chain = styles;
  auto laid = ctx.layout_into_fragment(item.body, chain);
  if (!laid.ok()) return LayoutResult(std::move(laid).error());
  // These three are read first because the fragment is moved into `body` right after.
  Abs italics = italics_of(*laid);
  std::pair<Abs, Abs> attach = attach_of(*laid);
  bool like_text = text_like(*laid);
  Frame body = std::move(*laid).into_frame();
  Size size = body.size();
  Point centre{half(size.x), half(size.y)};
  auto first =
      draw_cancel_line(item.length, item.stroke, item.inverted, item.angle, size, styles, ctx.engine, props.span);
  if (!first.ok()) return LayoutResult(std::move(first).error());
  // Pushed after the content, so the line is painted over it.
  body.push_frame(centre, std::move(*first));
  if (item.cross) {
    // The second line is drawn mirrored, and an angle function is called again for it.
    auto second = draw_cancel_line(item.length, item.stroke, true, item.angle, size, styles, ctx.engine, props.span);
    if (!second.ok()) return LayoutResult(std::move(second).error());
    body.push_frame(centre, std::move(*second));
  }
  FrameFragment f = FrameFragment::make(props.size, props.class_, styles, std::move(body));
  f.italics_correction = italics;
  f.accent_attach = attach;
  f.text_like = like_text;
  ctx.push(std::move(f));
  return std::monostate{};
}

}  // namespace cancel

// ---- Fenced groups.

namespace fence {

// Unbalanced, the result is the plain height. Balanced, it is twice the larger reach from the math
// axis, so a fence centred on the axis covers both sides: ascent 8, descent 2 and axis 2.5 give
// max(5.5, 4.5) * 2 = 11 rather than 10. A fragment without glyph or frame counts as 0 unbalanced,
// but still yields twice the axis height when balanced.
Abs relative_to_from_fragments(bool balanced, const MathContext& ctx, const StyleChain& styles, const MathFragment& f) {
  if (!balanced) return f.glyph() || f.frame() ? f.height() : Abs::zero();
  auto [font, size] = sizing(f, ctx, styles);
  Abs axis = scaled(font->math().axis_height, size);
  Abs a = f.glyph() || f.frame() ? f.ascent() : Abs::zero();
  Abs d = f.glyph() || f.frame() ? f.descent() : Abs::zero();
  Abs reach = std::max(a - axis, d + axis);
  return reach + reach;
}

namespace {

// Measures with the item's own styles where it has them, since a size read from `given` could
// differ. No fragments give a zero extent.
Abs extent_of(bool balanced, const MathContext& ctx, const MathItem& item, const StyleChain& given,
              const std::vector<MathFragment>& fragments) {
  const ir::Component* c = item.component();
  const StyleChain& measured = c ? c->styles : given;
  Abs extent;
  for (const MathFragment& f : fragments)
    extent = std::max(extent, relative_to_from_fragments(balanced, ctx, measured, f));
  return extent;
}

// Lays out a delimiter grown to the extent, when asked to grow.
LayoutResult delimiter(MathContext& ctx, const std::optional<MathItem>& item, const StyleChain& styles, Abs extent) {
  // A missing delimiter is a success that pushes nothing, which allows one-sided fences.
  if (!item) return std::monostate{};
  if (ir::GlyphItem* g = glyph_of(*item); g && g->stretch_y && !g->stretch_y->reference_length)
    g->stretch_y->reference_length = extent;
  StyleChain chain = styles;
  auto laid = ctx.layout_into_fragment(*item, chain);
  if (!laid.ok()) return LayoutResult(std::move(laid).error());
  ctx.push(std::move(*laid));
  return std::monostate{};
}

}  // namespace

// The extent has to be known before the fences and stretched mids are laid out, while the output
// order must be open, body, close. The body is therefore measured first and its fragments are held
// back, or it is laid out a second time.
LayoutResult layout_fenced(const ir::FencedItem& item, MathContext& ctx, const StyleChain& styles,
                           const MathProperties& props) {
  auto timing = lanyx_timing::scope("math fenced layout", props.span.raw());
  const MathItem* body = nullptr;
  std::optional<std::vector<MathFragment>> kept;
  Abs extent;
  if (const ir::FencedBody::Shared* shared = item.body.shared()) {
    ir::SharedFenceSizing& sizing = *shared->sizing;
    // Fences that share a sizing must agree on one extent. The first to get here measures every
    // segment and stores the largest result, and the others reuse it, so a segment of height 10
    // next to one of 20 gets fences for 20.
    if (!sizing.extent) {
      Abs largest;
      for (const MathItem& segment : sizing.items) {
        StyleChain chain = sizing.styles;
        auto laid = ctx.layout_into_fragments(segment, chain);
        if (!laid.ok()) return LayoutResult(std::move(laid).error());
        largest = std::max(largest, extent_of(item.balanced, ctx, segment, sizing.styles, *laid));
      }
      sizing.extent = largest;
    }
    extent = *sizing.extent;
    body = &sizing.items.at(shared->index);
  } else {
    body = &item.body.item();
    StyleChain chain = styles;
    auto laid = ctx.layout_into_fragments(*body, chain);
    if (!laid.ok()) return LayoutResult(std::move(laid).error());
    extent = extent_of(item.balanced, ctx, *body, styles, *laid);
    // Saves a second layout when no mid delimiter has to grow. The shared branch leaves `kept`
    // empty, because what it measured covers all segments.
    kept = std::move(*laid);
  }

  // Mid delimiters that `lr` stretched grow with the fences.
  bool has_mid = false;
  auto visit = [&](const MathItem& child) {
    ir::GlyphItem* g = glyph_of(child);
    if (!g || g->mid != ir::MidState::Stretched) return;
    // Set even if the glyph already has a reference length. Just the body itself or its direct
    // children are looked at; mids nested deeper are not touched here.
    has_mid = true;
    if (g->stretch_y && !g->stretch_y->reference_length) g->stretch_y->reference_length = extent;
  };
  if (const ir::Component* c = body->component(); c && c->tag() == ir::MathKindTag::Group) {
    for (const MathItem& child : std::get<ir::GroupKind>(c->kind).items) visit(child);
  } else {
    visit(*body);
  }

  if (LayoutResult r = delimiter(ctx, item.open, styles, extent); !r.ok()) return r;
  // Kept fragments that include a mid were laid out before the mid knew its length, so they must
  // be discarded and made anew.
  if (!kept || has_mid) {
    StyleChain chain = styles;
    auto laid = ctx.layout_into_fragments(*body, chain);
    if (!laid.ok()) return LayoutResult(std::move(laid).error());
    kept = std::move(*laid);
  }
  // The fragments are pushed one by one and not wrapped in a frame, so they stay separate items of
  // the surrounding row.
  for (MathFragment& f : *kept) ctx.push(std::move(f));
  return delimiter(ctx, item.close, styles, extent);
}

}  // namespace fence

}  // namespace lanyx_layout::math
