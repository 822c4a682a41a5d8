// The math context, the item dispatcher, the math font and the small
// layouters of boxes, other content and MathML-only items.
#include "lanyx_layout/math/context.hpp"

#include <cmath>
#include <limits>

#include "../inline/inline_impl.hpp"
#include "lanyx_layout/flow.hpp"
#include "lanyx_layout/math/run.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/math.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/font/book.hpp"
#include "lanyx_library/text/font/math.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_library/world.hpp"
#include "lanyx_timing/timing.hpp"

namespace lanyx_layout::math {

namespace tx = lx::text;
namespace ir = lx::math::ir;
using lanyx_syntax::Span;
using lx::layout::Abs;
using lx::layout::Frame;

namespace {

// Replaces infinities and NaN by zero, so a failed calculation cannot spread into baselines and
// spacing.
Abs finite(double raw) { return Abs::of(std::isfinite(raw) ? raw : 0.0); }

// Whether two font lists name the same families with the same coverage.
bool same_fonts(const tx::FontList& a, const tx::FontList& b) { return a.families == b.families; }

// A wrapper's italics correction and accent attachment taken over from the
// fragment it wraps.
void take_metrics(FrameFragment& wrapper, const MathFragment& inner) {
  // Must run before the inner fragment is turned into a frame, since the glyph and space cases can
  // no longer be told apart afterwards.
  if (const GlyphFragment* g = inner.glyph()) {
    wrapper.italics_correction = g->italics_correction;
    wrapper.accent_attach = g->accent_attach;
  } else if (const FrameFragment* f = inner.frame()) {
    wrapper.italics_correction = f->italics_correction;
    wrapper.accent_attach = f->accent_attach;
  } else if (inner.is_space()) {
    Abs half = finite(inner.width().get() / 2);
    wrapper.italics_correction = Abs::zero();
    wrapper.accent_attach = {half, half};
  } else {
    wrapper.italics_correction = Abs::zero();
    wrapper.accent_attach = {Abs::zero(), Abs::zero()};
  }
}

// Converts font-relative lengths to absolute ones at the text size of the styles: 0.25 em at size
// 12 gives 3.
Abs em_at(double em, const StyleChain& styles) { return finite(em * tx::resolved_size(styles).get()); }

}  // namespace

// ---- The context.

lx::diag::SourceResult<std::vector<MathFragment>> MathContext::layout_into_fragments(const MathItem& item,
                                                                                     StyleChain& styles) {
  // `fragments` works as a stack shared by nested layouts. Everything this call produces lands
  // after `start`, and all its exits cut the list back to that length, so fragments the caller
  // already collected are not disturbed.
  size_t start = fragments.size();
  const ir::Component* component = item.component();
  // Also changes the caller's variable, which is why callers pass a copy when they still need
  // their own chain.
  if (component) styles = component->styles;
  StyleChain outer = styles;
  tx::FontList outer_fonts = tx::TextElem::font_in(outer);

  auto lay = [&](const MathItem& element) -> LayoutResult {
    const ir::Component* c = element.component();
    // Items without a component, such as spaces and tags, have no styles and use those of the
    // enclosing item.
    StyleChain own = c ? c->styles : outer;
    // Equal chains skip the font comparison. For an item that is not a group the two chains are
    // the same here, so a change of font can only come up for the children of a group.
    if (own == outer || same_fonts(tx::TextElem::font_in(own), outer_fonts))
      return layout_realized(element, *this, own);
    // A child that selects other fonts gets its own math font, and scripts
    // inside it scale by that font's percentages.
    auto font = get_font(engine, own, c ? c->props.span : Span::detached());
    if (!font.ok()) return lx::diag::SourceResult<std::monostate>(std::move(font).error());
    const tx::MathConstants& constants = font->math();
    lx::foundations::Styles scale;
    lx::math::EquationElem::set_script_scale(
        scale, lx::math::ScriptScale::from_font(constants.script_percent_scale_down,
                                                constants.script_script_percent_scale_down));
    // The font is on the stack just while the child is laid out. It is popped before the result is
    // looked at, so a failed child does not leave its font behind for its siblings.
    fonts.push_back(*font);
    LayoutResult r = layout_realized(element, *this, own.chain(scale));
    fonts.pop_back();
    return r;
  };

  // A group is flattened: its children add their fragments straight to the list, with no frame
  // around them. One failing child discards what its earlier siblings produced.
  if (component && component->tag() == ir::MathKindTag::Group) {
    for (const MathItem& child : std::get<ir::GroupKind>(component->kind).items) {
      LayoutResult r = lay(child);
      if (!r.ok()) {
        fragments.erase(fragments.begin() + std::ptrdiff_t(start), fragments.end());
        return lx::diag::SourceResult<std::vector<MathFragment>>(std::move(r).error());
      }
    }
  } else {
    LayoutResult r = lay(item);
    if (!r.ok()) {
      fragments.erase(fragments.begin() + std::ptrdiff_t(start), fragments.end());
      return lx::diag::SourceResult<std::vector<MathFragment>>(std::move(r).error());
    }
  }
  // The fragments are moved out first and their emptied slots erased afterwards, which hands
  // ownership to the caller and restores the list.
  std::vector<MathFragment> out;
  out.reserve(fragments.size() - start);
  for (size_t i = start; i < fragments.size(); ++i) out.push_back(std::move(fragments[i]));
  fragments.erase(fragments.begin() + std::ptrdiff_t(start), fragments.end());
  return out;
}

// For callers that need exactly one fragment. A single piece is returned untouched and so keeps
// its glyph metrics; several pieces, or none at all, are set as a row and wrapped in one frame.
lx::diag::SourceResult<MathFragment> MathContext::layout_into_fragment(const MathItem& item, StyleChain& styles) {
  auto laid = layout_into_fragments(item, styles);
  if (!laid.ok()) return lx::diag::SourceResult<MathFragment>(std::move(laid).error());
  std::vector<MathFragment>& pieces = *laid;
  if (pieces.size() == 1) return std::move(pieces.front());
  // One frame that is not text-like or one extended glyph is enough to clear the flag. Spaces and
  // tags have no say, and an empty result counts as text-like. This must be settled before the
  // pieces are moved into the row.
  bool text_like = true;
  for (const MathFragment& f : pieces) {
    if (const FrameFragment* frame = f.frame(); frame && !frame->text_like) text_like = false;
    if (const GlyphFragment* g = f.glyph(); g && g->extended_shape) text_like = false;
  }
  if (const ir::Component* c = item.component()) styles = c->styles;
  // The wrapper stands for no particular item, so it gets an unset class and no source span.
  MathProperties props = MathProperties::make(styles, ir::kUnsetClass, Span::detached());
  run::RowCells cells;
  cells.push_back(std::move(pieces));
  Frame frame = run::row_into_line_frame(std::move(cells), {}, ir::Alternation::None);
  FrameFragment wrapped = FrameFragment::make(props.size, props.class_, styles, std::move(frame));
  wrapped.text_like = text_like;
  return MathFragment(std::move(wrapped));
}

// ---- Dispatch.

namespace {

// Lengths past this stay finite through the sums and the font-unit scalings
// of any construct; beyond it a frame could be made of infinite lengths.
constexpr double kLargestLength = 1e300;

// A NaN fails this comparison too, so it is rejected together with infinite and oversized lengths.
bool bounded(Abs a) { return std::abs(a.get()) <= kLargestLength; }

// The largest text size a glyph can be drawn at in a PDF, as for the text
// of a paragraph: past it the glyphs would draw at no size at all.
constexpr double kLargestTextSize = double(std::numeric_limits<float>::max()) * 127;

// The error at the item's span, else at `fallback`.
LayoutResult too_large(const MathItem& item, std::string message, Span fallback = Span::detached()) {
  const ir::Component* c = item.component();
  Span span = c ? c->props.span : Span::detached();
  if (span.is_detached()) span = fallback;
  return LayoutResult(lx::diag::Diagnostics{lx::diag::SourceDiagnostic::error(span, std::move(message))});
}

// Declared ahead because the two functions are mutually recursive: layout_realized calls dispatch,
// which reaches layout_realized again through the context for nested items.
LayoutResult dispatch(const MathItem& item, MathContext& ctx, const StyleChain& styles);

}  // namespace

// Every item passes here: a text size or a fragment too large to lay out is
// an error of the equation, never a frame of infinite size.
LayoutResult layout_realized(const MathItem& item, MathContext& ctx, const StyleChain& styles) {
  // Checked before any work is done, since every em-based length and glyph of the item is derived
  // from this size. The error points at where the size was set if the item has no span.
  Abs size = tx::resolved_size(styles);
  if (!size.is_finite() || std::abs(size.get()) > kLargestTextSize)
    return too_large(item, "the text size is too large for math layout",
                     styles.span_of(tx::TextElem::elem(), uint8_t(tx::TextElem::Field::size)));
  size_t before = ctx.fragments.size();
  LayoutResult result = dispatch(item, ctx, styles);
  // Partial fragments may remain in the list here; layout_into_fragments removes them when it sees
  // the error.
  if (!result.ok()) return result;
  // Looks just at what this item added. Nested items went through the same check on their own, but
  // a construct can still combine acceptable parts into something too large.
  for (size_t i = before; i < ctx.fragments.size(); ++i) {
    const MathFragment& f = ctx.fragments[i];
    if (!bounded(f.width()) || !bounded(f.ascent()) || !bounded(f.descent())) {
      // Removes the item's whole output, not only the oversized fragment, so that no half of a
      // construct is left over.
      ctx.fragments.erase(ctx.fragments.begin() + std::ptrdiff_t(before), ctx.fragments.end());
      return too_large(item, "math content is too large to lay out");
    }
  }
  return result;
}

namespace {

// Turns one item into fragments at the end of the context's list, with its own left and right
// spacing around them. Nested content goes back through the context, which keeps fonts and the
// list in order.
LayoutResult dispatch(const MathItem& item, MathContext& ctx, const StyleChain& styles) {
  if (const ir::SpacingItem* s = item.spacing()) {
    ctx.push(s->resolved());
    return std::monostate{};
  }
  if (item.is_space()) {
    ctx.push(em_at(ctx.font().math().space_width, styles));
    return std::monostate{};
  }
  if (item.is_tag()) {
    ctx.push(std::get<ir::TagItem>(item.v).tag);
    return std::monostate{};
  }
  // Relies on spacing, spaces and tags having returned above, as they carry no component to
  // dereference.
  const ir::Component& c = *item.component();
  const MathProperties& props = c.props;
  // Suppression affects the left side alone; the right spacing further down has no such switch.
  // Zero spacing is left out instead of being pushed as an empty fragment.
  if (props.lspace && !props.lspace_suppressed && !props.lspace->is_zero())
    ctx.push(em_at(props.lspace->get(), styles));

  LayoutResult result = std::monostate{};
  switch (c.tag()) {
    case ir::MathKindTag::Group: {
      StyleChain inner = styles;
      // Passing the same item back does not recurse forever, because layout_into_fragments walks a
      // group's children and does not dispatch the group itself. This case is met when a group is
      // nested in another, and it makes the inner one a single fragment with its own class.
      auto laid = ctx.layout_into_fragment(item, inner);
      if (!laid.ok()) return LayoutResult(std::move(laid).error());
      MathFragment fragment = std::move(*laid);
      // Scratch storage: the metrics have to be saved before `fragment` is consumed, and the
      // wrapper that receives them is made from the consumed frame.
      FrameFragment metrics{};
      take_metrics(metrics, fragment);
      FrameFragment wrapped = FrameFragment::make(props.size, props.class_, styles, std::move(fragment).into_frame());
      wrapped.italics_correction = metrics.italics_correction;
      wrapped.accent_attach = metrics.accent_attach;
      ctx.push(std::move(wrapped));
      break;
    }
    case ir::MathKindTag::Multiline: {
      const auto& multiline = std::get<ir::MultilineItem>(c.kind);
      auto builder = run::layout_multiline(multiline.rows, ctx, styles);
      if (!builder.ok()) return LayoutResult(std::move(builder).error());
      Frame frame = std::move(*builder).build(false);
      if (multiline.axis_centred) {
        Abs axis = em_at(ctx.font().math().axis_height, styles);
        // Places the middle of the frame on the math axis. With height 20 and axis height 2.5 the
        // baseline is 12.5 from the top, so the middle, at 10, lies 2.5 above it.
        frame.set_baseline(finite(frame.height().get() / 2 + axis.get()));
      }
      ctx.push(FrameFragment::make(props.size, props.class_, styles, std::move(frame)));
      break;
    }
    case ir::MathKindTag::Radical:
      result = root::layout_radical(*c.get<ir::RadicalItem>(), ctx, styles, props);
      break;
    case ir::MathKindTag::Fraction:
      result = frac::layout_fraction(*c.get<ir::FractionItem>(), ctx, styles, props);
      break;
    case ir::MathKindTag::SkewedFraction:
      result = frac::layout_skewed_fraction(*c.get<ir::SkewedFractionItem>(), ctx, styles, props);
      break;
    case ir::MathKindTag::Fenced:
      result = fence::layout_fenced(*c.get<ir::FencedItem>(), ctx, styles, props);
      break;
    case ir::MathKindTag::Accent:
      result = accent::layout_accent(*c.get<ir::AccentItem>(), ctx, styles, props);
      break;
    case ir::MathKindTag::Cancel:
      result = cancel::layout_cancel(*c.get<ir::CancelItem>(), ctx, styles, props);
      break;
    case ir::MathKindTag::Table:
      result = table::layout_table(*c.get<ir::TableItem>(), ctx, styles, props);
      break;
    case ir::MathKindTag::Scripts:
      result = scripts::layout_scripts(*c.get<ir::ScriptsItem>(), ctx, styles, props);
      break;
    case ir::MathKindTag::Primes:
      result = scripts::layout_primes(*c.get<ir::PrimesItem>(), ctx, styles, props);
      break;
    case ir::MathKindTag::Line:
      result = line::layout_line(*c.get<ir::LineItem>(), ctx, styles, props);
      break;
    case ir::MathKindTag::Text:
      result = text::layout_text(std::get<ir::TextKind>(c.kind), ctx, styles, props);
      break;
    case ir::MathKindTag::Number:
      // Numbers, glyphs and MathML items report no failure, so `result` keeps its initial success.
      text::layout_number(std::get<ir::NumberKind>(c.kind), ctx, styles, props);
      break;
    case ir::MathKindTag::Glyph:
      text::layout_glyph(*c.get<ir::GlyphItem>(), ctx, styles, props);
      break;
    case ir::MathKindTag::Box:
      result = layout_box(std::get<ir::BoxItem>(c.kind), ctx, styles, props);
      break;
    case ir::MathKindTag::Mathml:
      // Adds no fragment of its own and merely warns, so nothing but the item's spacing can show
      // up in the output.
      layout_mathml(*c.get<ir::MathmlItem>(), ctx.engine);
      break;
    case ir::MathKindTag::External:
      result = layout_external(std::get<ir::ExternalItem>(c.kind), ctx, styles, props);
      break;
  }
  // On failure the right spacing is skipped, since the caller throws the fragments away.
  if (!result.ok()) return result;
  if (props.rspace && !props.rspace->is_zero()) ctx.push(em_at(props.rspace->get(), styles));
  return std::monostate{};
}

}  // namespace

// ---- The math font.

lx::diag::SourceResult<tx::FontInstance> get_font(lx::Engine& engine, const StyleChain& styles, Span span) {
  // Picks the base font for math: the first family in the styles' order that the book knows for
  // this variant, whose font loads, and that is not limited to certain characters. The result is
  // instantiated at the current size, so changed styles need a new call.
  tx::FontVariant variant = tx::variant(styles);
  Abs size = tx::resolved_size(styles);
  tx::FontVariations variations = tx::TextElem::variations_in(styles);
  const tx::FontBook& book = lx::world_book(engine.world).get();
  for (const tx::FontFamily& family : lx::math::families(styles)) {
    auto index = book.select(family.name.view(), variant);
    if (!index) continue;
    std::optional<tx::Font> font = lx::world_font(engine.world, *index);
    if (!font) continue;
    // A family with a coverage restriction serves just some characters, so it is passed over as
    // the font that supplies the constants for the whole formula.
    if (family.covers) continue;
    return tx::FontInstance::instantiate(*font, variant, variations, size);
  }
  return lx::diag::SourceResult<tx::FontInstance>(
      lx::diag::Diagnostics{lx::diag::SourceDiagnostic::error(span, "no font could be found")});
}

void warn_non_math_font(uint32_t flags, lx::Engine& engine, Span span) {
  // Fonts flagged as math fonts pass silently; for others layout goes on and the user just gets a
  // warning.
  if (flags & tx::MATH) return;
  engine.warn(lx::diag::SourceDiagnostic::warning(span, "current font is not designed for math")
                  .with_hint("rendering may be poor"));
}

// ---- Boxes, other content, MathML.

LayoutResult layout_box(const ir::BoxItem& item, MathContext& ctx, const StyleChain& styles,
                        const MathProperties& props) {
  lx::introspection::Locator locator = item.locator;
  // The context's base size is what the box is laid out against. The frame's baseline is taken as
  // it comes, without the axis centring that layout_external applies.
  auto frame = inline_::layout_box(*item.content, ctx.engine, locator, styles, ctx.base_size);
  if (!frame.ok()) return LayoutResult(std::move(frame).error());
  ctx.push(FrameFragment::make(props.size, props.class_, styles, std::move(*frame)));
  return std::monostate{};
}

LayoutResult layout_external(const ir::ExternalItem& item, MathContext& ctx, const StyleChain& styles,
                             const MathProperties& props) {
  lx::introspection::Locator locator = item.locator;
  // Laid out by the general flow code as one frame against the context's base size, so arbitrary
  // content can stand inside a formula.
  auto frame =
      flow::layout_frame(ctx.engine, *item.content, locator, styles, lx::layout::Region{ctx.base_size, {false, false}});
  if (!frame.ok()) return LayoutResult(std::move(frame).error());
  // Content without a baseline sits centred on the math axis.
  if (!frame->has_baseline()) {
    // For a height of 30 and an axis height of 2.5 the baseline lands 17.5 from the top. Content
    // that brings its own baseline keeps it and lines up with the surrounding text.
    Abs axis = em_at(ctx.font().math().axis_height, styles);
    frame->set_baseline(finite(frame->height().get() / 2 + axis.get()));
  }
  ctx.push(FrameFragment::make(props.size, props.class_, styles, std::move(*frame)));
  return std::monostate{};
}

void layout_mathml(const ir::MathmlItem& item, lx::Engine& engine) {
  // An item without content has no span to point to, so the warning is then issued detached.
  engine.warn(lx::diag::SourceDiagnostic::warning(item.content ? item.content->span() : Span::detached(),
                                                  "MathML element was ignored during paged export"));
}

}  // namespace lanyx_layout::math
