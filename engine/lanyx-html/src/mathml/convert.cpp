// The walk over the math item tree: one MathML element per item, with the
// script level, display style and cramped state each part is converted in.
#include <string>

#include "lanyx_html/css.hpp"
#include "lanyx_html/elem.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/math/attach.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_utils/panic.hpp"
#include "lanyx_utils/stack.hpp"
#include "mathml.hpp"

namespace lanyx_html::mathml {

namespace {

namespace fnd = lanyx_library::foundations;
namespace diag = lanyx_library::diag;
using ir::MathKindTag;
using lanyx_library::math::MathSize;
using lanyx_utils::math_class::MathClass;

// A level of the walk costs a few hundred bytes to a few KiB of stack; the
// item tree bounds the depth but a script can still nest deeply, so every
// level checks the room left and goes on in a fresh segment when short.
constexpr size_t kMathmlMinStackRoom = 64 * 1024;
constexpr size_t kMathmlStackSegment = 4 * 1024 * 1024;

// Takes names known at compile time, such as "mfrac", as mattr does for attributes.
dom::HtmlTag mtag(std::string_view name) { return dom::HtmlTag::constant(name); }
dom::HtmlAttr mattr(std::string_view name) { return dom::HtmlAttr::constant(name); }

Content element(std::string_view tag, std::optional<Content> body) {
  return HtmlElem::make(mtag(tag)).with_body(std::move(body)).pack();
}
Content sequence_of(std::vector<Content> nodes) { return fnd::content::sequence(std::move(nodes)); }

// Display and text size share level 0, so the level alone cannot tell them apart; display style
// travels separately in not_display. The result is at most 2, which is why handle_component caps
// the context's level before comparing.
uint32_t level_of(MathSize size) {
  switch (size) {
    case MathSize::ScriptScript:
      return 2;
    case MathSize::Script:
      return 1;
    default:
      return 0;
  }
}

// The context fields a part of an item is converted with; the previous
// ones come back when the part is done, also on error.
class ContextScope {
 public:
  // Takes a snapshot of four fields. The context's nodes and pending_operator are left out on
  // purpose of the scope: what a part pushes or consumes has to outlive it.
  explicit ContextScope(MathContext& ctx)
      : ctx_(ctx),
        level_(ctx.script_level),
        not_display_(ctx.not_display),
        cramped_(ctx.cramped),
        depth_(ctx.style_depth) {}
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;
  // Runs after the return value of the enclosing function or lambda has been built, so a part is
  // converted completely under the changed fields before they go back.
  ~ContextScope() {
    ctx_.script_level = level_;
    ctx_.not_display = not_display_;
    ctx_.cramped = cramped_;
    ctx_.style_depth = depth_;
  }

 private:
  MathContext& ctx_;
  uint32_t level_;
  bool not_display_;
  bool cramped_;
  size_t depth_;
};

// Runs `f` with a shrunk part's settings: the script level raised by
// `levels`, display style off and, when `cramp`, cramped.
template <class F>
auto shrunk(MathContext& ctx, uint32_t levels, bool cramp, F&& f) {
  ContextScope scope(ctx);
  // The sum is not capped here: a root index inside a level 1 script reaches 1 + 2 = 3.
  // handle_component counts anything above 2 as 2.
  ctx.script_level += levels;
  ctx.not_display = true;
  // Cramped is only switched on. With `cramp` false the part keeps the surrounding state, so a
  // numerator inside a cramped part stays cramped.
  if (cramp) ctx.cramped = true;
  return f();
}

// One step down for fractions and table cells: a level in text style, none
// in display style (where the part moves to text style instead).
uint32_t step_down(const MathContext& ctx) { return ctx.not_display ? 1 : 0; }

// An em width scales with the font size of the element, so the space gets the item's scriptlevel
// where that differs from its surroundings. Without it the same number of em would be measured at
// the surrounding size.
Content mspace(std::string width, const std::optional<std::string>& scriptlevel) {
  HtmlElem e = HtmlElem::make(mtag("mspace")).with_attr(mattr("width"), Str(width));
  if (scriptlevel) e = std::move(e).with_attr(mattr("scriptlevel"), Str(*scriptlevel));
  return std::move(e).pack();
}

// ---- Conversion by kind.

SourceResult<Content> convert_fenced(MathContext& ctx, const ir::FencedItem& f) {
  // Collects one to three parts in reading order. The delimiters get their form hint explicitly
  // because a lone item has none, and default_form would then take it for infix.
  std::vector<Content> parts;
  if (f.open) {
    CV_TRY(std::vector<Content> open, ctx.handle_into_nodes_with_only_form(*f.open, FormHint::Prefix));
    parts.push_back(into_content(std::move(open)));
  }
  // A shared body refers to one entry of a common sizing by index, so the sizing must exist and
  // the index lie inside its items before the body is read.
  if (const auto* shared = f.body.shared()) {
    if (!shared->sizing || shared->index >= shared->sizing->items.size())
      lanyx_utils::panic("a fenced body lies beyond its shared sizing");
  }
  CV_TRY(Content body, ctx.handle_into_node(f.body.item()));
  parts.push_back(std::move(body));
  if (f.close) {
    CV_TRY(std::vector<Content> close, ctx.handle_into_nodes_with_only_form(*f.close, FormHint::Postfix));
    parts.push_back(into_content(std::move(close)));
  }
  // The row is built even when the body is the only part, unlike into_content, which would return
  // a single part bare.
  return element("mrow", sequence_of(std::move(parts)));
}

SourceResult<Content> convert_fraction(MathContext& ctx, const ir::FractionItem& f) {
  // Read once before either part is converted. In display style it is 0, so both parts stay on
  // their level and only lose display style; in text style at level 0 it is 1, so both go to level
  // 1.
  uint32_t down = step_down(ctx);
  // The numerator goes first: if the fraction is an embellished operator, its core lies in the
  // numerator, and the first `mo` made takes the pending spacing.
  CV_TRY(Content num, shrunk(ctx, down, false, [&] { return ctx.handle_into_node(f.numerator); }));
  CV_TRY(Content denom, shrunk(ctx, down, true, [&] { return ctx.handle_into_node(f.denominator); }));
  HtmlElem e = HtmlElem::make(mtag("mfrac"));
  // Without this attribute MathML draws a fraction bar of default thickness.
  if (!f.line) e = std::move(e).with_attr(mattr("linethickness"), Str("0"));
  return std::move(e).with_body(sequence_of({std::move(num), std::move(denom)})).pack();
}

SourceResult<Content> convert_radical(MathContext& ctx, const ir::RadicalItem& r) {
  auto radicand = [&] {
    // The radicand only becomes cramped; its level and display style stay those of the
    // surroundings. The scope ends with the lambda, so the index below starts from the outer state
    // again.
    ContextScope scope(ctx);
    ctx.cramped = true;
    return ctx.handle_into_nodes(r.radicand);
  };
  CV_TRY(std::vector<Content> inner, radicand());
  // An msqrt takes any number of children as an implied row, so the nodes go in directly. An mroot
  // needs exactly two children, base and index, hence the joining with into_content below.
  if (!r.index) return element("msqrt", sequence_of(std::move(inner)));
  CV_TRY(Content index, shrunk(ctx, 2, true, [&] { return ctx.handle_into_node(*r.index); }));
  return element("mroot", sequence_of({into_content(std::move(inner)), std::move(index)}));
}

SourceResult<Content> convert_scripts(MathContext& ctx, const ir::ScriptsItem& s) {
  // The base must be converted before the scripts. For an embellished operator handle_component
  // has left its spacing in ctx.pending_operator, and the first `mo` made takes it; a script
  // converted earlier could take it instead of the base.
  CV_TRY(Content base, ctx.handle_into_node(s.base));
  std::optional<Content> t, tr, tl, b, br, bl;
  // Converts one optional script a level down, cramped when it sits at the bottom. A missing part
  // leaves `out` empty, and the choice of element below depends on that.
  auto lone = [&](const std::optional<ir::MathItem>& part, bool bottom,
                  std::optional<Content>& out) -> SourceResult<void> {
    if (!part) return {};
    CV_TRY(Content node, shrunk(ctx, 1, bottom, [&] { return ctx.handle_into_node_lone(*part); }));
    out = std::move(node);
    return {};
  };
  CV_TRY_VOID(lone(s.t, false, t));
  CV_TRY_VOID(lone(s.tr, false, tr));
  CV_TRY_VOID(lone(s.tl, false, tl));
  CV_TRY_VOID(lone(s.b, true, b));
  CV_TRY_VOID(lone(s.br, true, br));
  CV_TRY_VOID(lone(s.bl, true, bl));

  Content inner;
  // Without prescripts the smallest fitting element is used, and a base with no corner scripts
  // stays bare. MathML fixes the child order as base, subscript, superscript, whatever order they
  // were converted in.
  if (!tl && !bl) {
    if (tr && br) {
      inner = element("msubsup", sequence_of({std::move(base), std::move(*br), std::move(*tr)}));
    } else if (tr) {
      inner = element("msup", sequence_of({std::move(base), std::move(*tr)}));
    } else if (br) {
      inner = element("msub", sequence_of({std::move(base), std::move(*br)}));
    } else {
      inner = std::move(base);
    }
  } else {
    // Missing slots hold empty rows, the prescripts follow their marker.
    auto slot = [](std::optional<Content>& c) { return c ? std::move(*c) : element("mrow", std::nullopt); };
    // Slots are positional: base, subscript, superscript, marker, pre-subscript, pre-superscript.
    // With only `tl` set, the children are the base, two empty rows, the marker, one empty row and
    // then `tl`.
    inner = element("mmultiscripts", sequence_of({std::move(base), slot(br), slot(tr),
                                                  element("mprescripts", std::nullopt), slot(bl), slot(tl)}));
  }
  // Limits wrap whatever the corner scripts produced. With `tr` and `t` set the result is a mover
  // around an msup, not the reverse. The child order is again fixed by MathML: base, under, over.
  if (t && b) return element("munderover", sequence_of({std::move(inner), std::move(*b), std::move(*t)}));
  if (t) return element("mover", sequence_of({std::move(inner), std::move(*t)}));
  if (b) return element("munder", sequence_of({std::move(inner), std::move(*b)}));
  return inner;
}

SourceResult<Content> convert_accent(MathContext& ctx, const ir::AccentItem& a) {
  auto base = [&] {
    ContextScope scope(ctx);
    // A mark above cramps the base; a mark below leaves it as it was.
    if (!a.is_bottom) ctx.cramped = true;
    return ctx.handle_into_node(a.base);
  };
  CV_TRY(Content b, base());
  // No level is added for the mark, in keeping with the "accent" or "accentunder" attribute set
  // below: with it MathML does not shrink the mark either.
  CV_TRY(Content mark, ctx.handle_into_node_lone(a.accent));
  HtmlElem e = HtmlElem::make(mtag(a.is_bottom ? "munder" : "mover"))
                   .with_attr(mattr(a.is_bottom ? "accentunder" : "accent"), Str("true"));
  // A plain accent above its base; the stylesheet places its dot.
  if (!a.is_bottom && !a.dotless && !a.exact_frame_width) e = std::move(e).with_attr(mattr("class"), Str("dotted"));
  return std::move(e).with_body(sequence_of({std::move(b), std::move(mark)})).pack();
}

// The class of a segment of a cell with several, in a table whose first
// row has several cells: segments alternate right and left of their
// alignment points.
std::string segment_class(size_t index, size_t count) {
  // Needs a count of at least 2, which convert_table checks. For three segments the results are
  // "right-align right-flush", "left-align flushed" and "right-align left-flush": the alignment
  // follows the parity, the second word the position at either edge or between.
  std::string out = index % 2 == 0 ? "right-align " : "left-align ";
  out += index == 0 ? "right-flush" : index + 1 == count ? "left-flush" : "flushed";
  return out;
}

SourceResult<Content> convert_table(MathContext& ctx, const ir::TableItem& t) {
  // Zero for a table without rows. The later test for exactly one cell therefore also proves that
  // the first row and its first cell exist before they are read.
  size_t first_cells = t.cells.empty() ? 0 : t.cells.front().size();
  bool alternating = t.alternation == ir::Alternation::Right;
  auto rows = [&]() -> SourceResult<std::vector<Content>> {
    ContextScope scope(ctx);
    // Must come before not_display is set, since step_down reads that field. The other way round,
    // a table in display style would drop a level instead of only moving to text style.
    ctx.script_level += step_down(ctx);
    ctx.not_display = true;
    ctx.cramped = true;
    std::vector<Content> out;
    out.reserve(t.cells.size());
    for (const auto& row : t.cells) {
      std::vector<Content> tds;
      for (const auto& cell : row) {
        size_t count = cell.segments.size();
        // Each alignment segment becomes a table cell of its own, so a cell with three segments
        // fills three MathML columns.
        for (size_t i = 0; i < count; ++i) {
          CV_TRY(std::vector<Content> nodes, ctx.handle_into_nodes(cell.segments[i]));
          HtmlElem td = HtmlElem::make(mtag("mtd"));
          // The class per cell is for tables with several cells in the first row; a table with a
          // single one gets a class on the whole table below.
          if (count >= 2 && first_cells >= 2 && alternating)
            td = std::move(td).with_attr(mattr("class"), Str(segment_class(i, count)));
          tds.push_back(std::move(td).with_body(sequence_of(std::move(nodes))).pack());
        }
      }
      out.push_back(element("mtr", sequence_of(std::move(tds))));
    }
    return out;
  };
  CV_TRY(std::vector<Content> trs, rows());
  std::optional<std::string_view> cls;
  // The first match wins: one alternating column whose first cell has two or more segments, then
  // one column without alternation, then the plain alignment. Anything else gets no class. Only
  // the first row is looked at, so later rows do not change the choice.
  if (alternating && first_cells == 1 && t.cells.front().front().segments.size() >= 2) {
    cls = "aligned";
  } else if (t.alternation == ir::Alternation::None && first_cells == 1) {
    cls = "cases";
  } else if (t.align == lanyx_library::layout::FixedAlignment::End) {
    cls = "right-align";
  } else if (t.align == lanyx_library::layout::FixedAlignment::Start) {
    cls = "left-align";
  }
  HtmlElem table = HtmlElem::make(mtag("mtable"));
  if (cls) table = std::move(table).with_attr(mattr("class"), Str(*cls));
  return std::move(table).with_body(sequence_of(std::move(trs))).pack();
}

// Unlike convert_table, this changes no context field: the lines of an equation keep the level,
// style and cramped state of their surroundings.
SourceResult<Content> convert_multiline(MathContext& ctx, const ir::MultilineItem& m) {
  std::vector<Content> trs;
  trs.reserve(m.rows.size());
  for (const auto& row : m.rows) {
    std::vector<Content> tds;
    for (const ir::MathItem& segment : row.segments) {
      CV_TRY(std::vector<Content> nodes, ctx.handle_into_nodes(segment));
      tds.push_back(element("mtd", sequence_of(std::move(nodes))));
    }
    trs.push_back(element("mtr", sequence_of(std::move(tds))));
  }
  // The first row decides for the whole equation; alignment points that occur only in later rows
  // do not add the "aligned" class.
  bool aligned = !m.rows.empty() && m.rows.front().segments.size() >= 2;
  return HtmlElem::make(mtag("mtable"))
      .with_attr(mattr("class"), Str(aligned ? "multiline-equation aligned" : "multiline-equation"))
      .with_body(sequence_of(std::move(trs)))
      .pack();
}

SourceResult<Content> convert_mathml(MathContext& ctx, const ir::MathmlItem& m) {
  // The cast to HtmlElem further down relies on this check.
  if (!m.content || !m.content->is<HtmlElem>()) lanyx_utils::panic("a MathML item does not hold an HTML element");
  std::optional<Content> body;
  if (m.body) {
    CV_TRY(std::vector<Content> nodes, ctx.handle_into_nodes(*m.body));
    body = sequence_of(std::move(nodes));
  }
  // The item is const, so the converted body goes into a copy of its element. With no body in the
  // item, an empty optional is set.
  Content copy = *m.content;
  copy.payload_mut<HtmlElem>().body.set(std::move(body));
  return copy;
}

SourceResult<Content> convert_primes(MathContext& ctx, const ir::Component& c, uint64_t count, OptHint hint) {
  // Bounded before the text is built: a count can come from a script.
  if (count > lanyx_library::math::kMaxPrimes) {
    // A detached span points nowhere in the source, so the error falls back to the span of the
    // equation.
    Span span = c.props.span.is_detached() ? ctx.span : c.props.span;
    return diag::fail(diag::Diagnostics{diag::SourceDiagnostic::error(
        span, "a group holds at most " + std::to_string(lanyx_library::math::kMaxPrimes) + " primes")});
  }
  std::string text;
  // The prime U+2032 takes three bytes in UTF-8, so four primes need 12 bytes. All of them go into
  // the text of a single `mo`.
  text.reserve(size_t(count) * 3);
  for (uint64_t i = 0; i < count; ++i) text += "\u2032";
  MoRequest r;
  r.hint = hint;
  // Primes follow what they belong to. As a script they also get a postfix hint, so form and
  // position agree; elsewhere make_mo writes the form out if the position implies another.
  r.form = Form::Postfix;
  return make_mo(text, c.props.span, ctx, c.props, r, c.styles);
}

// Expects the context to hold the item's own level, style and style depth already, as
// handle_component sets them. It returns the bare element; the attributes and styles are added by
// the caller.
SourceResult<Content> convert_kind(MathContext& ctx, const ir::MathItem& item, const ir::Component& c, OptHint hint) {
  switch (c.tag()) {
    case MathKindTag::Group: {
      // Takes the whole item rather than the component because handle_into_nodes unpacks the
      // group: it visits the children and does not come back to the group itself. An empty group
      // ends as an empty mrow.
      CV_TRY(std::vector<Content> nodes, ctx.handle_into_nodes(item));
      return into_content(std::move(nodes));
    }
    case MathKindTag::Multiline:
      return convert_multiline(ctx, std::get<ir::MultilineItem>(c.kind));
    case MathKindTag::Radical:
      return convert_radical(ctx, *c.get<ir::RadicalItem>());
    case MathKindTag::Fenced:
      return convert_fenced(ctx, *c.get<ir::FencedItem>());
    case MathKindTag::Fraction:
      return convert_fraction(ctx, *c.get<ir::FractionItem>());
    case MathKindTag::SkewedFraction:
      return ignored_math_item(ctx, c.get<ir::SkewedFractionItem>()->numerator, c.props.span, "skewed fraction");
    case MathKindTag::Table:
      return convert_table(ctx, *c.get<ir::TableItem>());
    case MathKindTag::Scripts:
      return convert_scripts(ctx, *c.get<ir::ScriptsItem>());
    case MathKindTag::Accent:
      return convert_accent(ctx, *c.get<ir::AccentItem>());
    case MathKindTag::Cancel:
      return ignored_math_item(ctx, c.get<ir::CancelItem>()->body, c.props.span, "cancel");
    case MathKindTag::Line: {
      const auto* line = c.get<ir::LineItem>();
      return ignored_math_item(ctx, line->body, c.props.span,
                               line->position == ir::LinePosition::Under ? "underline" : "overline");
    }
    case MathKindTag::Primes:
      return convert_primes(ctx, c, c.get<ir::PrimesItem>()->count, hint);
    case MathKindTag::Text: {
      std::string_view text = std::get<ir::TextKind>(c.kind).text.view();
      // The same condition as is_large_text, which is_embellished_operator uses. The two have to
      // agree: handle_component emits no mspace around an operator and counts on the `mo` made
      // here to carry the spacing.
      if (ir::is_class(c.props.class_, MathClass::Large)) {
        MoRequest r;
        r.hint = hint;
        r.form = Form::Prefix;
        return make_mo(text, c.props.span, ctx, c.props, r, c.styles);
      }
      return element("mtext", MathContext::body_text(ctx.style_depth, text, c.props.span, c.styles));
    }
    case MathKindTag::Number:
      return element("mn", MathContext::body_text(ctx.style_depth, std::get<ir::NumberKind>(c.kind).text.view(),
                                                  c.props.span, c.styles));
    case MathKindTag::Glyph: {
      const ir::GlyphItem& glyph = *c.get<ir::GlyphItem>();
      std::string_view text = glyph.text.view();
      if (std::optional<MoRequest> r = glyph_mo_request(glyph, c.props.class_)) {
        // glyph_mo_request knows only the glyph and its class, so the place in the row is added
        // here.
        r->hint = hint;
        return make_mo(text, c.props.span, ctx, c.props, *r, c.styles);
      }
      HtmlElem mi = HtmlElem::make(mtag("mi"));
      // A lone plain letter would turn italic on its own; this one is upright.
      if (lanyx_assets::mathml::will_auto_transform(text))
        mi = std::move(mi).with_attr(mattr("mathvariant"), Str("normal"));
      return std::move(mi).with_body(MathContext::body_text(ctx.style_depth, text, c.props.span, c.styles)).pack();
    }
    case MathKindTag::Box:
      return *std::get<ir::BoxItem>(c.kind).content;
    case MathKindTag::External:
      return *std::get<ir::ExternalItem>(c.kind).content;
    case MathKindTag::Mathml:
      return convert_mathml(ctx, *c.get<ir::MathmlItem>());
  }
  // The switch has no default, so a compiler can warn about a new kind that is not handled. This
  // line is reached only by a tag that matches no case.
  lanyx_utils::panic("unknown math item kind");
}

SourceResult<void> handle_component(const ir::MathItem& item, const ir::Component& c, MathContext& ctx, OptHint hint) {
  // Everything that compares the item with its surroundings is worked out first, while the context
  // still describes them. The conversion below overwrites those fields with the item's own values.
  const ir::MathProperties& p = c.props;
  uint32_t level = level_of(p.size);
  bool display = p.size == MathSize::Display;

  std::optional<std::string> scriptlevel;
  // Item levels end at 2 while the context may count further. In a context at level 4 an item of
  // level 2 compares equal and writes nothing; an item of level 1 writes "1".
  if (level != std::min<uint32_t>(ctx.script_level, 2)) scriptlevel = std::to_string(level);
  std::optional<bool> displaystyle;
  // The two flags are opposites, so equal values mean a difference. A text size item in a display
  // context has display false and not_display false, and gets displaystyle "false".
  if (display == ctx.not_display) displaystyle = display;
  css::Properties shift;
  if (p.cramped != ctx.cramped) shift.push("math-shift", Str(p.cramped ? "compact" : "normal"));

  bool embellished = is_embellished_operator(item);
  if (embellished) {
    // A Text or Glyph is the core itself, and make_mo reads its own properties. For a wrapper,
    // such as scripts around an operator, spacing and hint are left for the core. The outermost
    // wrapper wins: inner ones find the field already filled.
    if (c.tag() != MathKindTag::Text && c.tag() != MathKindTag::Glyph && !ctx.pending_operator &&
        !p.lspace_suppressed) {
      ctx.pending_operator = PendingOperator{p.lspace, p.rspace, has_limits(item), hint};
    }
  } else if (p.lspace && !p.lspace_suppressed && p.lspace->get() != 0.0) {
    // An item that is no operator has no attribute for its spacing, so it gets mspace siblings
    // instead, this one before and another after the item.
    ctx.push(mspace(em_text(p.lspace->get()), scriptlevel));
  }

  // The lambda bounds the scope: the context is back to the surrounding values before the styles
  // are applied and the results pushed.
  SourceResult<Content> converted = [&] {
    ContextScope scope(ctx);
    ctx.script_level = level;
    ctx.not_display = !display;
    ctx.cramped = p.cramped;
    // Text inside adds only styles beyond this depth. If the surroundings are at 3 links and the
    // item has 5, its own text adds none, and links 4 and 5 are applied once, around the finished
    // element, in the styled_with_map call below.
    ctx.style_depth = c.styles.links();
    return convert_kind(ctx, item, c, hint);
  }();
  if (!converted) return diag::fail(std::move(converted).error());

  Content out = std::move(*converted);
  // Styles may wrap the element, and the attributes belong on the element itself. `inner` points
  // into `out`, so edits through it show up in `out`, which is moved only after the last of them.
  Content* inner = &out;
  while (inner->is<fnd::StyledElem>()) inner = &inner->payload_mut<fnd::StyledElem>().child;
  if (inner->is<HtmlElem>()) {
    HtmlElem& e = inner->payload_mut<HtmlElem>();
    if (scriptlevel || displaystyle) {
      // Starts from the attributes the conversion already set, such as a class or linethickness,
      // and appends to them.
      dom::HtmlAttrs attrs = e.attrs.is_set() ? *e.attrs.local() : dom::HtmlAttrs();
      if (scriptlevel) attrs.push(mattr("scriptlevel"), Str(*scriptlevel));
      if (displaystyle) attrs.push(mattr("displaystyle"), Str(*displaystyle ? "true" : "false"));
      e.attrs.set(std::move(attrs));
    }
    e.css.set(std::move(shift));
    ctx.push(fnd::content::styled_with_map(std::move(out), c.styles.suffix(ctx.style_depth)));
  } else {
    // Content that is not an HTML element has no place for the attributes and is passed on as it
    // is.
    ctx.push(std::move(out));
  }

  if (!embellished && p.rspace && p.rspace->get() != 0.0) ctx.push(mspace(em_text(p.rspace->get()), scriptlevel));
  return {};
}

SourceResult<void> handle_realized_here(const ir::MathItem& item, MathContext& ctx, OptHint hint) {
  if (const ir::SpacingItem* s = item.spacing()) {
    std::string width;
    lanyx_library::EngineWarningSink sink(ctx.engine, ctx.span);
    css::Writer w{width, sink};
    css::emit(w, s->amount);
    // A width CSS cannot express is left out, like any other CSS value.
    HtmlElem e = HtmlElem::make(mtag("mspace"));
    if (!w.failed) e = std::move(e).with_attr(mattr("width"), Str(width));
    ctx.push(std::move(e).pack());
    return {};
  }
  if (item.is_space()) {
    ctx.push(mspace("0.2222em", std::nullopt));
    return {};
  }
  if (item.is_tag()) {
    ctx.push(lanyx_library::introspection::TagElem::packed(std::get<ir::TagItem>(item.v).tag));
    return {};
  }
  // Spacing, spaces and tags have returned above, so the item must be a component here; the
  // pointer is dereferenced on that assumption.
  return handle_component(item, *item.component(), ctx, hint);
}

}  // namespace

Content MathContext::body_text(size_t depth, std::string_view text, Span span, const StyleChain& styles) {
  Content t = lanyx_library::text::TextElem::packed(text).spanned(span);
  return fnd::content::styled_with_map(std::move(t), styles.suffix(depth));
}

Content into_content(std::vector<Content> nodes) {
  if (nodes.size() == 1) return std::move(nodes.front());
  // An empty list gives an empty mrow, so there is exactly one content in each case. Elements with
  // a fixed number of children, such as mfrac, depend on that.
  return element("mrow", sequence_of(std::move(nodes)));
}

SourceResult<void> handle_realized(const ir::MathItem& item, MathContext& ctx, OptHint hint) {
  // Each nested item passes through here, which makes this the one place to watch the stack. The
  // callback returns nothing, so the result comes back through `out`.
  if (lanyx_utils::stack::has_headroom(kMathmlMinStackRoom)) return handle_realized_here(item, ctx, hint);
  SourceResult<void> out;
  lanyx_utils::stack::run_on_large_stack([&] { out = handle_realized_here(item, ctx, hint); }, kMathmlStackSegment);
  return out;
}

SourceResult<std::vector<Content>> MathContext::handle_into_nodes_with_only_form(const ir::MathItem& item,
                                                                                 OptHint hint) {
  // The context has a single output list. It is put aside here so that the nested conversion fills
  // an empty one and its nodes do not mix with those of the enclosing row.
  std::vector<Content> saved = std::exchange(nodes, {});
  struct Restore {
    MathContext& ctx;
    std::vector<Content>& saved;
    // Also runs when CV_TRY_VOID returns early; the nodes made up to the error are then dropped
    // and the enclosing list is back in place.
    ~Restore() { ctx.nodes = std::move(saved); }
  };
  std::vector<Content> produced;
  {
    Restore restore{*this, saved};
    auto run = [&](const ir::MathItem& child, OptHint h) -> SourceResult<void> {
      return handle_realized(child, *this, h);
    };
    const ir::Component* c = item.component();
    const auto* group = c ? std::get_if<ir::GroupKind>(&c->kind) : nullptr;
    if (!group) {
      CV_TRY_VOID(run(item, hint));
    } else if (group->items.size() == 1) {
      // A group of one is treated like its bare child, so a delimiter wrapped in a group still
      // gets the caller's hint.
      CV_TRY_VOID(run(group->items.front(), hint));
    } else {
      size_t n = group->items.size();
      for (size_t i = 0; i < n; ++i) {
        // With several children the caller's hint is not used. Two children get First and Last,
        // three get First, Middle and Last.
        FormHint h = i == 0 ? FormHint::First : i + 1 == n ? FormHint::Last : FormHint::Middle;
        CV_TRY_VOID(run(group->items[i], h));
      }
    }
    // Must happen inside the block: at its end Restore overwrites the context's list, and the
    // nodes produced here would be lost.
    produced = std::exchange(nodes, {});
  }
  return produced;
}

SourceResult<std::vector<Content>> MathContext::handle_into_nodes(const ir::MathItem& item) {
  return handle_into_nodes_with_only_form(item, std::nullopt);
}

SourceResult<Content> MathContext::handle_into_node(const ir::MathItem& item) {
  CV_TRY(std::vector<Content> out, handle_into_nodes(item));
  return into_content(std::move(out));
}

SourceResult<Content> ignored_math_item(MathContext& ctx, const ir::MathItem& part, Span span, std::string_view name) {
  // Only the warning is added; the part is still converted, so its text stays in the output.
  ctx.engine.warn(diag::SourceDiagnostic::warning(span, std::string(name) + " was ignored during MathML export"));
  return ctx.handle_into_node(part);
}

}  // namespace lanyx_html::mathml
