// The equation resolver: realization in math mode, dispatch by element, and
// the elements resolved here (symbols, text, spaces, spacing, operators,
// overlines, tags, boxes, alignment points, line breaks, external content).
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "constructs.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/resolve.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/math/accent.hpp"
#include "lanyx_library/math/attach.hpp"
#include "lanyx_library/math/cancel.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/frac.hpp"
#include "lanyx_library/math/ir/process.hpp"
#include "lanyx_library/math/lr.hpp"
#include "lanyx_library/math/math.hpp"
#include "lanyx_library/math/matrix.hpp"
#include "lanyx_library/math/op.hpp"
#include "lanyx_library/math/root.hpp"
#include "lanyx_library/math/underover.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/linebreak.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_library/text/space.hpp"
#include "lanyx_syntax/chars.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/math_alphabet.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library::math::ir {

using foundations::Styles;
using foundations::SymbolElem;
using foundations::TextElem;

namespace {

// Characters that show nothing: a cluster made only of them gives no glyph.
bool is_default_ignorable(char32_t c) {
  return c == 0x00AD || c == 0x034F || c == 0x061C || (c >= 0x115F && c <= 0x1160) || (c >= 0x17B4 && c <= 0x17B5) ||
         (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
         (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
         (c >= 0xE0000 && c <= 0xE0FFF);
}

// Decodes the UTF-8 character at `i` and moves past it; text here is valid.
char32_t next_char(std::string_view s, size_t& i) {
  // The lead byte gives the length and the top bits, and each further byte adds six more. For the
  // two bytes 0xC3 0xA9, n is 2, c starts as 3, and (3 << 6) | 0x29 gives 0xE9.
  auto b = uint8_t(s[i]);
  size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (uint8_t(s[i + k]) & 0x3F);
  i += n;
  return c;
}

std::optional<lanyx_utils::math_alphabet::Variant> alphabet(std::optional<AlphabetVariant> v) {
  if (!v) return std::nullopt;
  // The two enumerations list the alphabets in one order.
  return lanyx_utils::math_alphabet::Variant(uint8_t(*v));
}

// The letter styling in force for one element. `italic` has three states: unset leaves the choice
// to the default, while either set value overrides it for all characters.
struct Styling {
  std::optional<lanyx_utils::math_alphabet::Variant> variant;
  bool bold = false;
  std::optional<bool> italic;

  static Styling of(const StyleChain& styles) {
    return {alphabet(EquationElem::variant_in(styles)), EquationElem::bold_in(styles), EquationElem::italic_in(styles)};
  }
  // Every character of `text` in the alphabet; letters without an italic
  // setting follow the default only where `auto_italic` (single symbols).
  std::string apply(std::string_view text, bool auto_italic) const {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
      char32_t c = next_char(text, i);
      // A set value wins. Otherwise `auto_italic` lets a single symbol such as `x` turn italic by
      // default, while running text stays upright.
      bool it = italic ? *italic : auto_italic && lanyx_utils::math_alphabet::default_italic(c, variant);
      lanyx_utils::math_alphabet::append_styled(out, c, variant, bold, it);
    }
    return out;
  }
};

bool is_integral(char32_t c) { return (c >= 0x222B && c <= 0x2233) || (c >= 0x2A0B && c <= 0x2A1C); }

// Decides from the default class whether attachments go above and below. A sum gets limits in
// display style only, an integral never, a relation always; a character without a known class
// compares unequal to both classes and gets `Never`.
Limits limits_for(std::optional<MathClass> cls, char32_t c) {
  if (cls == MathClass::Large) return is_integral(c) ? Limits::Never : Limits::Display;
  if (cls == MathClass::Relation) return Limits::Always;
  return Limits::Never;
}

// A glyph component for one styled cluster.
MathItem glyph_item(Str text, const StyleChain& styles, Span span) {
  // The first character is decoded before `text` is moved into the glyph. It is the styled one, so
  // class and limits follow the form that is shown.
  size_t i = 0;
  char32_t first = next_char(text.view(), i);
  std::optional<MathClass> cls = lanyx_utils::math_class::default_math_class(first);
  auto glyph = std::make_unique<GlyphItem>();
  glyph->text = std::move(text);
  // The two classes differ for a character that has none: the glyph records Normal, while the
  // properties stay unset, so later passes can tell that no class was given.
  glyph->char_class = class_id(cls.value_or(MathClass::Normal));
  MathProperties props = MathProperties::make(styles, cls ? class_id(*cls) : kUnsetClass, span);
  props.limits = limits_for(cls, first);
  if (props.size == MathSize::Display && cls == MathClass::Large) {
    glyph->stretch_y = StretchInfo::make(Ratio::one(), Abs::zero(), Em::zero(), false);
  }
  return Component{props, MathKind(std::move(glyph)), styles};
}

// Works one grapheme cluster at a time, so a base letter and its combining marks end up in one
// glyph item, and a symbol of several clusters pushes several items.
void resolve_symbol(MathResolver& r, const SymbolElem& elem, Span span, const StyleChain& styles) {
  Styling styling = Styling::of(styles);
  std::string_view text = elem.text.view();
  while (!text.empty()) {
    size_t len = std::max<size_t>(lanyx_syntax::first_grapheme_len(text), 1);
    std::string_view cluster = text.substr(0, len);
    text.remove_prefix(len);
    bool ignorable = true;
    for (size_t i = 0; i < cluster.size() && ignorable;) ignorable = is_default_ignorable(next_char(cluster, i));
    if (ignorable) continue;
    std::string styled = styling.apply(cluster, true);
    // A styled form that would not be one cluster keeps the plain one.
    if (lanyx_syntax::first_grapheme_len(styled) != styled.size()) styled = std::string(cluster);
    r.push(glyph_item(Str(styled), styles, span));
  }
}

// Built once, on first use, and kept for the rest of the program, so text lines can chain onto the
// same styles without storing their own. They make the text's edges follow the glyph bounds and
// switch overhang off.
const Styles& text_base_local_styles() {
  static const Styles kStyles = [] {
    Styles s;
    foundations::styles::set(s, TextElem::VTABLE, uint8_t(TextElem::Field::top_edge),
                             text::TopEdge{text::TopEdgeMetric::Bounds});
    foundations::styles::set(s, TextElem::VTABLE, uint8_t(TextElem::Field::bottom_edge),
                             text::BottomEdge{text::BottomEdgeMetric::Bounds});
    foundations::styles::set(s, TextElem::VTABLE, uint8_t(TextElem::Field::overhang), false);
    return s;
  }();
  return kStyles;
}

// True for `3.14`, `5.` and `.5`; false for a lone dot, an empty line, `1.2.3`, or anything with a
// sign or a comma.
bool is_number(std::string_view line) {
  size_t dots = 0, digits = 0;
  for (char c : line) {
    if (c == '.') {
      ++dots;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  return dots <= 1 && digits >= 1;
}

void resolve_text(MathResolver& r, const TextElem& elem, Span span, const StyleChain& styles) {
  Styling styling = Styling::of(styles);
  std::vector<std::string_view> lines = lanyx_syntax::split_newlines(elem.text.view());
  // A final newline ends the last line and does not start an empty one: `ab` plus a newline gives
  // one line and takes the single-item path.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  auto line_item = [&](std::string_view line) -> MathItem {
    Str styled(styling.apply(line, false));
    // Tested on the unstyled line, since styling can replace digits with other characters that
    // `is_number` would refuse. Numbers return before a locator is taken.
    if (is_number(line)) return make_component(NumberKind{std::move(styled)}, styles, kUnsetClass, span);
    introspection::Locator locator = r.locator().next(span);
    const StyleChain& text_styles = r.link(styles.chain(text_base_local_styles()));
    MathItem item =
        make_component(TextKind{locator, std::move(styled)}, text_styles, class_id(MathClass::Alphabetic), span);
    item.component()->props.spaced = true;
    return item;
  };
  if (lines.size() == 1) {
    r.push(line_item(lines.front()));
    return;
  }
  MultilineItem multi;
  multi.axis_centred = true;
  for (std::string_view line : lines) {
    multiline::AlignedRow row;
    row.segments.push_back(line_item(line));
    multi.rows.push_back(std::move(row));
  }
  r.push(make_component(std::move(multi), styles, kUnsetClass, Span::detached()));
}

}  // namespace

MathResolver::MathResolver(Engine& engine, const introspection::Locator& locator, realize::Arenas& arenas)
    : engine_(engine), locator_(locator.split()), arenas_(arenas) {}

// Takes what was pushed since `mark` off the stack. The erase is needed because moving leaves
// hollow entries behind, and `items_` must end at `mark` again for the outer caller.
std::vector<RawMathItem> MathResolver::drain_from(size_t mark) {
  std::vector<RawMathItem> out(std::make_move_iterator(items_.begin() + std::ptrdiff_t(mark)),
                               std::make_move_iterator(items_.end()));
  items_.erase(items_.begin() + std::ptrdiff_t(mark), items_.end());
  return out;
}

const StyleChain& MathResolver::store_styles(Styles styles, const StyleChain& outer) {
  // The styles go into the arena first, so that the chain built on them and returned by reference
  // does not depend on the local argument.
  const Styles& kept = arenas_.store(std::move(styles));
  return arenas_.link(outer.chain(kept));
}

diag::SourceResult<void> MathResolver::enter(Span span) {
  // The depth rises only on success, so `leave` must be paired with a successful `enter` and not
  // with a failed one. Nesting beyond the limit ends as an error at `span` before the recursion
  // can go deeper.
  if (depth_ >= kMaxEquationDepth) {
    return diag::fail(diag::Diagnostics{diag::SourceDiagnostic::error(
        span, fmt::format("equation is nested too deeply (the limit is {} levels)", kMaxEquationDepth))});
  }
  ++depth_;
  return {};
}

diag::SourceResult<MathItem> MathResolver::resolve_into_item(const Content& content, const StyleChain& styles) {
  // `items_` works as a stack: everything above `mark` belongs to this call. Nested calls do the
  // same and take their own items off again, so the entries below the mark stay untouched.
  size_t mark = items_.size();
  if (auto done = resolve_into_self(content, styles); !done) return diag::fail(std::move(done).error());
  // A lone item is returned as it is, with no group and no spacing pass. `item()` is null for an
  // alignment point or a line break, so a lone mark goes the long way.
  if (items_.size() == mark + 1 && items_.back().item()) {
    MathItem item = std::move(*items_.back().item());
    items_.pop_back();
    return item;
  }
  process::Preprocessed run = process::preprocess(drain_from(mark), false);
  if (run.row_breaks != 0) {
    // At least one break is left here, so there are two rows or more, and the division by
    // `rows.size()` below cannot be by zero.
    std::vector<multiline::AlignedRow> rows = process::split_rows(std::move(run.items), styles);
    size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.segments.size());
    // Padding every row to the widest must stay within what a matrix may
    // hold; counted before anything is allocated for it.
    if (width > kMaxMatrixCells / rows.size()) {
      // Reached when rows times width exceeds the limit, which is tested by division so that no
      // product can overflow. If the limit were 10 cells, 3 rows would allow 10 / 3 = 3 segments:
      // a width of 3 passes with 9 cells, and 4 fails with 12.
      return diag::fail(diag::Diagnostics{diag::SourceDiagnostic::error(
          content.span(),
          fmt::format("an equation can hold at most {} rows and alignment segments", kMaxMatrixCells))});
    }
    // A row of one segment among rows of three gets two empty groups, so that all rows end up with
    // the same number of segments.
    for (auto& row : rows) {
      while (row.segments.size() < width) row.segments.push_back(make_group({}, styles));
    }
    return make_component(MultilineItem{std::move(rows), false}, styles, kUnsetClass, Span::detached());
  }
  std::vector<MathItem> items;
  items.reserve(run.items.size());
  for (RawMathItem& raw : run.items) {
    // Without a second row there is nothing to align with, so the points vanish; spacing has
    // already been worked out across them.
    if (raw.is_align_point()) continue;
    // The pass keeps no line break when it counted none.
    if (raw.is_linebreak()) continue;
    items.push_back(std::move(*raw.item()));
  }
  // Dropping spaces and marks can leave a single item, which needs no group. A run with nothing
  // left gives an empty group, so the caller still receives an item.
  if (items.size() == 1) return std::move(items.front());
  return make_group(std::move(items), styles);
}

diag::SourceResult<void> MathResolver::resolve_into_self(const Content& content, const StyleChain& styles) {
  // Entered before realization, so each level of nested content is checked. `Leave` is built only
  // once this has succeeded and then runs on every way out, including the error returns below.
  if (auto entered = enter(content.span()); !entered) return entered;
  struct Leave {
    MathResolver* r;
    ~Leave() { r->leave(); }
  } leave_on_exit{this};
  const auto& routines = engine_.routines();
  if (!routines.realize) lanyx_utils::panic("math needs realization, which this engine's routines lack");
  auto pairs = routines.realize(realize::RealizeKind::math(), engine_, locator_, arenas_, content, styles);
  if (!pairs) return diag::fail(std::move(pairs).error());
  for (const realize::Pair& pair : *pairs) {
    if (auto done = dispatch(pair); !done) return done;
  }
  return {};
}

diag::SourceResult<void> MathResolver::dispatch(const realize::Pair& pair) {
  const Content& c = *pair.content;
  // Items keep their chain; neighbours in one style share one stable copy.
  if (!last_link_ || !(*last_link_ == pair.styles)) last_link_ = &link(pair.styles);
  // Bound to the linked chain itself and not to `last_link_`, because nested resolving in a branch
  // below may repoint that member while these styles are still in use.
  const StyleChain& styles = *last_link_;
  Span span = c.span();
  using namespace resolve;
  if (c.is<SymbolElem>()) {
    resolve_symbol(*this, c.payload<SymbolElem>(), span, styles);
  } else if (c.is<text::space::SpaceElem>()) {
    push(MathItem(SpaceItem{}));
  } else if (c.is<TextElem>()) {
    resolve_text(*this, c.payload<TextElem>(), span, styles);
  } else if (c.is<AttachElem>()) {
    return resolve_attach(c.payload<AttachElem>(), *this, styles);
  } else if (c.is<LrElem>()) {
    return resolve_lr(c.payload<LrElem>(), span, *this, styles);
  } else if (c.is<OpElem>()) {
    const OpElem& op = c.payload<OpElem>();
    auto item = resolve_into_item(op.text, styles);
    if (!item) return diag::fail(std::move(item).error());
    // Set after resolving, so that a whole name such as `sin` counts as one Large item and any
    // class its text brought along is overwritten. An item without a component has no properties
    // to set and is pushed as it is.
    if (Component* comp = item->component()) {
      comp->props.class_ = class_id(MathClass::Large);
      comp->props.limits = op.get_limits(styles) ? Limits::Display : Limits::Never;
    }
    push(std::move(*item));
  } else if (c.is<layout::HElem>()) {
    const layout::HElem& h = c.payload<layout::HElem>();
    const layout::Rel<Length>* rel = h.amount.as_rel();
    // A fractional amount, or one with a relative part that is not zero, adds no spacing, and that
    // is not reported as an error.
    if (!rel || !rel->rel.is_zero()) return {};
    // The font size travels with the amount, because `space_run` compares weak spacings by their
    // resolved size and has no styles at hand.
    push(MathItem(SpacingItem{rel->abs, text::resolved_size(styles), h.get_weak(styles)}));
  } else if (c.is<OverlineElem>()) {
    Styles cramped;
    EquationElem::set_cramped(cramped, true);
    // Only the body is cramped; the line item itself gets the outer styles.
    const StyleChain& inner = store_styles(std::move(cramped), styles);
    auto body = resolve_into_item(c.payload<OverlineElem>().body, inner);
    if (!body) return diag::fail(std::move(body).error());
    push(LineItem::create(std::move(*body), LinePosition::Over, styles, span));
  } else if (c.is<AlignPointElem>()) {
    push(RawMathItem(AlignPointMark{}));
  } else if (c.is<PrimesElem>()) {
    return resolve_primes(c.payload<PrimesElem>(), span, *this, styles);
  } else if (c.is<foundations::TagElem>()) {
    push(MathItem(TagItem{c.payload<foundations::TagElem>().tag}));
  } else if (c.is<ClassElem>()) {
    return resolve_class(c.payload<ClassElem>(), *this, styles);
  } else if (c.is<text::linebreak::LinebreakElem>()) {
    push(RawMathItem(LinebreakMark{}));
  } else if (c.is<FracElem>()) {
    return resolve_frac(c.payload<FracElem>(), span, *this, styles);
  } else if (c.is<AccentElem>()) {
    return resolve_accent(c.payload<AccentElem>(), span, *this, styles);
  } else if (c.is<LimitsElem>()) {
    return resolve_limits(c.payload<LimitsElem>(), *this, styles);
  } else if (c.is<StretchElem>()) {
    return resolve_stretch(c.payload<StretchElem>(), *this, styles);
  } else if (c.is<RootElem>()) {
    return resolve_root(c.payload<RootElem>(), span, *this, styles);
  } else if (c.is<layout::BoxElem>()) {
    push(BoxItem::create(c, styles, locator_.next(span)));
  } else if (c.is<MatElem>()) {
    return resolve_mat(c.payload<MatElem>(), span, *this, styles);
  } else if (c.is<MidElem>()) {
    return resolve_mid(c.payload<MidElem>(), *this, styles);
  } else if (c.is<UnderlineElem>()) {
    return resolve_underline(c.payload<UnderlineElem>(), span, *this, styles);
  } else if (c.is<CasesElem>()) {
    return resolve_cases(c.payload<CasesElem>(), span, *this, styles);
  } else if (c.is<UnderbraceElem>()) {
    // This branch and the seven like it differ only in the element type, the character to stretch,
    // and the flag that is true for the under forms.
    const auto& e = c.payload<UnderbraceElem>();
    return resolve_underoverspreader(*this, styles, e.body, e.get_annotation(styles), U'\u23DF', true, span);
  } else if (c.is<OverbraceElem>()) {
    const auto& e = c.payload<OverbraceElem>();
    return resolve_underoverspreader(*this, styles, e.body, e.get_annotation(styles), U'\u23DE', false, span);
  } else if (c.is<UnderbracketElem>()) {
    const auto& e = c.payload<UnderbracketElem>();
    return resolve_underoverspreader(*this, styles, e.body, e.get_annotation(styles), U'\u23B5', true, span);
  } else if (c.is<OverbracketElem>()) {
    const auto& e = c.payload<OverbracketElem>();
    return resolve_underoverspreader(*this, styles, e.body, e.get_annotation(styles), U'\u23B4', false, span);
  } else if (c.is<UnderparenElem>()) {
    const auto& e = c.payload<UnderparenElem>();
    return resolve_underoverspreader(*this, styles, e.body, e.get_annotation(styles), U'\u23DD', true, span);
  } else if (c.is<OverparenElem>()) {
    const auto& e = c.payload<OverparenElem>();
    return resolve_underoverspreader(*this, styles, e.body, e.get_annotation(styles), U'\u23DC', false, span);
  } else if (c.is<UndershellElem>()) {
    const auto& e = c.payload<UndershellElem>();
    return resolve_underoverspreader(*this, styles, e.body, e.get_annotation(styles), U'\u23E1', true, span);
  } else if (c.is<OvershellElem>()) {
    const auto& e = c.payload<OvershellElem>();
    return resolve_underoverspreader(*this, styles, e.body, e.get_annotation(styles), U'\u23E0', false, span);
  } else if (c.is<ScriptsElem>()) {
    return resolve_scripts(c.payload<ScriptsElem>(), *this, styles);
  } else if (c.is<CancelElem>()) {
    return resolve_cancel(c.payload<CancelElem>(), span, *this, styles);
  } else if (c.is<VecElem>()) {
    return resolve_vec(c.payload<VecElem>(), span, *this, styles);
  } else if (c.is<BinomElem>()) {
    const BinomElem& b = c.payload<BinomElem>();
    return resolve_vertical_frac_like(*this, styles, b.upper, b.lower, true, span);
  } else {
    const auto& routines = engine_.routines();
    if (routines.html_mathml_body) {
      // The outer optional says whether the routine takes the element, the inner one whether there
      // is a body, so an element without a body still goes to `resolve_mathml`. If the outer one
      // is empty, the element becomes an external item.
      if (std::optional<std::optional<Content>> body = routines.html_mathml_body(c, styles)) {
        return resolve_mathml(c, *body, *this, styles);
      }
    }
    push(ExternalItem::create(c, styles, locator_.next(span)));
  }
  return {};
}

diag::SourceResult<MathItem> resolve_equation(const Content& equation, Engine& engine,
                                              const introspection::Locator& locator, realize::Arenas& arenas,
                                              const StyleChain& styles) {
  auto timing = lanyx_timing::scope("math ir creation", equation.span().raw());
  MathResolver resolver(engine, locator, arenas);
  // The payload is read directly, so `equation` must hold an `EquationElem`. The arenas belong to
  // the caller, so styles stored while resolving outlive this local resolver and the returned item
  // can go on using them.
  return resolver.resolve_into_item(equation.payload<EquationElem>().body, resolver.link(styles));
}

}  // namespace lanyx_library::math::ir
