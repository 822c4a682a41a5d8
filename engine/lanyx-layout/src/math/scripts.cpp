// Scripts and limits around a base, and runs of primes.
#include <algorithm>
#include <cmath>
#include <string>

#include "lanyx_layout/math/context.hpp"
#include "lanyx_library/math/attach.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/text/font/math.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_timing/timing.hpp"
#include "rule.hpp"

namespace lanyx_layout::math::scripts {

namespace ir = lx::math::ir;
using fragment::Corner;
using lx::layout::Abs;
using lx::layout::Frame;
using lx::layout::Point;
using lx::layout::Size;

namespace {

Abs half(Abs a) { return Abs::of(a.get() / 2); }

// Gives the diagonal counterpart: a script's own corner that faces the given corner of the base. A
// script at the base's top right touches it with its bottom left, so math_kern reads the base at
// one corner and the script at the other.
Corner opposite(Corner c) {
  switch (c) {
    case Corner::TopLeft:
      return Corner::BottomRight;
    case Corner::TopRight:
      return Corner::BottomLeft;
    case Corner::BottomRight:
      return Corner::TopLeft;
    default:
      return Corner::TopRight;
  }
}

// Any fragment that is neither a glyph nor a frame counts as having no italics correction.
Abs italics_of(const MathFragment& f) {
  if (const GlyphFragment* g = f.glyph()) return g->italics_correction;
  if (const FrameFragment* fr = f.frame()) return fr->italics_correction;
  return Abs::zero();
}

// An optional attachment's measures; zero when absent.
struct Part {
  // Empty when the attachment is absent; the zero measures then let it take part in the sums and
  // maxima below without a test.
  std::optional<MathFragment> f;
  Abs width() const { return f ? f->width() : Abs::zero(); }
  Abs ascent() const { return f ? f->ascent() : Abs::zero(); }
  Abs descent() const { return f ? f->descent() : Abs::zero(); }
};

// A missing item is a success with an empty Part; only a failed layout yields an error, which
// layout_scripts returns at once.
lx::diag::SourceResult<Part> lay(MathContext& ctx, const std::optional<MathItem>& item, const StyleChain& styles) {
  if (!item) return Part{};
  StyleChain chain = styles;
  auto laid = ctx.layout_into_fragment(*item, chain);
  if (!laid.ok()) return lx::diag::SourceResult<Part>(std::move(laid).error());
  return Part{std::move(*laid)};
}

}  // namespace

// `shift` is the distance between the two baselines, counted upwards for top corners and downwards
// for bottom ones. Kerning is sampled at two heights, one from the edge of the base and one from
// the edge of the script, and the larger sum wins. With sums of -1.2pt and -0.5pt the result is
// -0.5pt, so the script is pulled in no further than both heights allow.
Abs math_kern(const MathFragment& base, const MathFragment& script, Abs shift, Corner corner) {
  bool top = corner == Corner::TopLeft || corner == Corner::TopRight;
  Abs h_top = top ? base.ascent() - shift : script.ascent() - shift;
  Abs h_bottom = top ? shift - script.descent() : shift - base.descent();
  // A NaN sum becomes zero here because std::max cannot order NaN.
  auto sum = [&](Abs h) {
    Abs v = base.kern_at_height(corner, h) + script.kern_at_height(opposite(corner), h);
    return std::isnan(v.get()) ? Abs::zero() : v;
  };
  return std::max(sum(h_top), sum(h_bottom));
}

// Lays out the attachments, works out baseline shifts, then side extents, and places everything in
// one frame. That frame is pushed at the end, so an attachment that fails returns before the
// combined result exists.
LayoutResult layout_scripts(const ir::ScriptsItem& item, MathContext& ctx, const StyleChain& styles,
                            const MathProperties& props) {
  auto timing = lanyx_timing::scope("math scripts layout", props.span.raw());
  // The limits t and b come before the base, since a stretchy base needs their width first.
  auto t = lay(ctx, item.t, styles);
  if (!t.ok()) return LayoutResult(std::move(t).error());
  auto b = lay(ctx, item.b, styles);
  if (!b.ok()) return LayoutResult(std::move(b).error());

  // A stretchy base (an arrow under or over limits) grows to their width.
  Abs limits_width = std::max(t->width(), b->width());
  // Must happen before the base is laid out, as layout_glyph hands stretch_x to the glyph. A
  // length already present is kept; with t 30pt and b 20pt wide, a missing one becomes 30pt.
  if (const ir::GlyphItem* g = item.base.get<ir::GlyphItem>(); g && g->stretch_x && !g->stretch_x->reference_length)
    const_cast<ir::GlyphItem*>(g)->stretch_x->reference_length = limits_width;

  StyleChain chain = styles;
  auto base_laid = ctx.layout_into_fragment(item.base, chain);
  if (!base_laid.ok()) return LayoutResult(std::move(base_laid).error());
  MathFragment base = std::move(*base_laid);
  auto tl = lay(ctx, item.tl, styles);
  if (!tl.ok()) return LayoutResult(std::move(tl).error());
  auto tr = lay(ctx, item.tr, styles);
  if (!tr.ok()) return LayoutResult(std::move(tr).error());
  auto bl = lay(ctx, item.bl, styles);
  if (!bl.ok()) return LayoutResult(std::move(bl).error());
  auto br = lay(ctx, item.br, styles);
  if (!br.ok()) return LayoutResult(std::move(br).error());

  // A base that is a component brings its own styles; they decide cramping, the fallback size and
  // the styles of the finished frame.
  const ir::Component* base_component = item.base.component();
  const StyleChain& own = base_component ? base_component->styles : styles;
  // The constants below are in em, so they need the font and size the base was set in. A glyph
  // gives both, a frame only its size, and anything else falls back to the context's font and the
  // resolved text size.
  const lx::text::FontInstance* font = &ctx.font();
  Abs size;
  if (const GlyphFragment* g = base.glyph()) {
    font = &g->item.font;
    size = g->item.size();
  } else if (const FrameFragment* f = base.frame()) {
    size = f->font_size;
  } else {
    size = lx::text::resolved_size(own);
  }
  const lx::text::MathConstants& m = font->math();
  auto s = [&](double em) { return scaled(em, size); };

  // Distances from the base's baseline to those of the scripts, up and down both positive. The
  // left and right scripts share them, so scripts on the two sides stay level.
  Abs shift_up, shift_down;
  if (tl->f || tr->f || bl->f || br->f) {
    Abs raise = s(lx::math::EquationElem::cramped_in(own) ? m.superscript_shift_up_cramped : m.superscript_shift_up);
    // A frame carries its own base_ascent and base_descent for placing scripts, which can differ
    // from the size of its box.
    const FrameFragment* frame_base = base.frame();
    Abs base_ascent = frame_base ? frame_base->base_ascent : base.ascent();
    Abs base_descent = frame_base ? frame_base->base_descent : base.descent();
    // Text-like bases skip the rules tied to the height of the base, so scripts on short and tall
    // letters sit level. The frames from layout_text, layout_number and layout_primes are marked
    // this way.
    bool text_like = (base.glyph() && !base.glyph()->extended_shape) || (frame_base && frame_base->text_like);
    if (tl->f || tr->f) {
      Abs bottom_min = s(m.superscript_bottom_min);
      // The largest demand wins. With a raise of 4pt, a base ascent of 20pt, a drop limit of 3pt
      // and a script needing 3pt to clear its bottom minimum, the shift is 17pt, or 4pt if the
      // base is text-like.
      shift_up =
          std::max({Abs::zero(), raise, text_like ? Abs::zero() : base_ascent - s(m.superscript_baseline_drop_max),
                    bottom_min + tl->descent(), bottom_min + tr->descent()});
    }
    if (bl->f || br->f) {
      Abs top_max = s(m.subscript_top_max);
      // The last two entries push a tall subscript down until its top is no higher than top_max
      // above the baseline.
      shift_down = std::max({Abs::zero(), s(m.subscript_shift_down),
                             text_like ? Abs::zero() : base_descent + s(m.subscript_baseline_drop_min),
                             bl->ascent() - top_max, br->ascent() - top_max});
    }
    Abs gap_min = s(m.sub_superscript_gap_min);
    Abs bottom_max = s(m.superscript_bottom_max_with_subscript);
    // Each side is checked on its own, but both change the shared shifts. These only grow here, so
    // widening the right pair cannot close the gap already made on the left.
    for (auto [sup, sub] : {std::pair{&*tl, &*bl}, std::pair{&*tr, &*br}}) {
      if (!sup->f || !sub->f) continue;
      Abs sup_bottom = shift_up - sup->descent();
      Abs sub_top = sub->ascent() - shift_down;
      Abs gap = sup_bottom - sub_top;
      if (gap >= gap_min) continue;
      Abs increase = gap_min - gap;
      // The superscript moves first, up to bottom_max, and both scripts split what remains. With
      // bottom 3pt, subscript top 2pt, minimum gap 3pt and bottom_max 4pt, the increase is 2pt:
      // 1pt of raise, then 0.5pt each way. The skip above keeps `increase` positive, as std::clamp
      // needs ordered bounds.
      Abs raise_only = std::clamp(bottom_max - sup_bottom, Abs::zero(), increase);
      Abs rest = half(increase - raise_only);
      shift_up += raise_only + rest;
      shift_down += rest;
    }
  }

  // These are the full box measures, unlike the values of the same name in the block above. They
  // are read now because the base is moved into the frame later.
  Abs base_ascent = base.ascent(), base_descent = base.descent(), base_width = base.width();
  // Distance from the base's baseline up to that of the top limit. With a base ascent of 7pt, a
  // minimum rise of 2pt, a minimum gap of 1pt and a limit descent of 3pt, it is 7 + max(2, 4) =
  // 11pt.
  Abs upper = t->f ? base_ascent + std::max(s(m.upper_limit_baseline_rise_min), s(m.upper_limit_gap_min) + t->descent())
                   : Abs::zero();
  Abs lower = b->f ? base_descent + std::max(s(m.lower_limit_baseline_drop_min), s(m.lower_limit_gap_min) + b->ascent())
                   : Abs::zero();
  Abs ascent = std::max({base_ascent, shift_up + tr->ascent(), shift_up + tl->ascent(), upper + t->ascent()});
  Abs descent = std::max({base_descent, shift_down + br->descent(), shift_down + bl->descent(), lower + b->descent()});

  Abs italics = italics_of(base);
  Abs delta = half(italics);
  // How far each limit reaches past the base on the left and the right; negative where it is
  // narrower. Half the italics correction moves the top limit right and the bottom one left. A
  // 16pt top limit on a 10pt base with 2pt of italics reaches 2pt left and 4pt right.
  std::pair<Abs, Abs> t_extent, b_extent;
  if (t->f) {
    Abs h = half(t->width() - base_width);
    t_extent = {h - delta, h + delta};
  }
  if (b->f) {
    Abs h = half(b->width() - base_width);
    b_extent = {h + delta, h - delta};
  }
  Abs space_after = s(m.space_after_script);
  Abs tl_pre, bl_pre, tr_post, br_post, kern_tr, kern_br;
  // The script space lies on the outer side, away from the base. With width 5pt, space 0.5pt and
  // kern -1pt the extent is 4.5pt, and the script's right edge ends 1pt inside the base.
  if (tl->f) tl_pre = (tl->width() + space_after) + math_kern(base, *tl->f, shift_up, Corner::TopLeft);
  if (bl->f) bl_pre = (bl->width() + space_after) + math_kern(base, *bl->f, shift_down, Corner::BottomLeft);
  if (tr->f) {
    kern_tr = math_kern(base, *tr->f, shift_up, Corner::TopRight);
    tr_post = (tr->width() + space_after) + kern_tr;
  }
  if (br->f) {
    // The base's box already holds its italics correction.
    kern_br = math_kern(base, *br->f, shift_down, Corner::BottomRight) - italics;
    br_post = (br->width() + space_after) + kern_br;
  }
  // The widest reach on each side sets the margin, and pre_width becomes the x of the base's left
  // edge, from which all parts are placed.
  Abs pre_width = std::max({t_extent.first, b_extent.first, tl_pre, bl_pre});
  Abs post_width = std::max({t_extent.second, b_extent.second, tr_post, br_post});
  Abs width = (pre_width + base_width) + post_width;

  Frame frame = Frame::soft(Size(width, ascent + descent));
  frame.set_baseline(ascent);
  frame.push_frame(Point{pre_width, ascent - base_ascent}, std::move(base).into_frame());
  // The caller's point is evaluated before the fragment is moved out, so the calls below may still
  // read the ascent of the part they pass.
  auto put = [&](Part& p, Point at) {
    if (p.f) frame.push_frame(at, std::move(*p.f).into_frame());
  };
  put(*tl, Point{pre_width - tl_pre + space_after, ascent - shift_up - tl->ascent()});
  put(*bl, Point{pre_width - bl_pre + space_after, ascent + shift_down - bl->ascent()});
  put(*tr, Point{pre_width + base_width + kern_tr, ascent - shift_up - tr->ascent()});
  put(*br, Point{pre_width + base_width + kern_br, ascent + shift_down - br->ascent()});
  put(*t, Point{pre_width - t_extent.first, ascent - upper - t->ascent()});
  put(*b, Point{pre_width - b_extent.first, ascent + lower - b->ascent()});
  ctx.push(FrameFragment::make(props.size, props.class_, own, std::move(frame)));
  return std::monostate{};
}

LayoutResult layout_primes(const ir::PrimesItem& item, MathContext& ctx, const StyleChain& styles,
                           const MathProperties& props) {
  auto timing = lanyx_timing::scope("math primes layout", props.span.raw());
  // Primes written as characters come here without the element's check.
  if (item.count > lx::math::kMaxPrimes)
    return LayoutResult(lx::diag::Diagnostics{lx::diag::SourceDiagnostic::error(
        props.span, "a group holds at most " + std::to_string(lx::math::kMaxPrimes) + " primes")});
  // A font without the prime character yields no output and no error.
  auto prime = GlyphFragment::synthetic(ctx.engine, styles, U'\u2032', props.span);
  if (!prime) return std::monostate{};
  Frame glyph = MathFragment(std::move(*prime)).into_frame();
  Abs w = glyph.width();
  // Each prime starts half a glyph width after the last. Three primes 4pt wide start at 0, 2 and
  // 4pt and end at 8pt, which is (3 + 1) * 4 / 2.
  Frame frame = Frame::soft(Size(Abs::of(double(item.count + 1) * w.get() / 2), glyph.height()));
  frame.set_baseline(glyph.baseline());
  for (uint64_t i = 0; i < item.count; ++i)
    frame.push_frame(Point{Abs::of(double(i) * w.get() / 2), Abs::zero()}, glyph);
  FrameFragment f = FrameFragment::make(props.size, props.class_, styles, std::move(frame));
  // When the primes serve as a base, layout_scripts then ignores their height in placing scripts.
  f.text_like = true;
  ctx.push(std::move(f));
  return std::monostate{};
}

}  // namespace lanyx_layout::math::scripts
