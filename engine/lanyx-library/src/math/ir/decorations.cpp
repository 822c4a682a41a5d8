// Roots, accents, cancel lines, underlines, and the stretched braces,
// brackets, parentheses and shells over or under a body.
#include <unicode/uchar.h>

#include "constructs.hpp"
#include "lanyx_library/math/accent.hpp"
#include "lanyx_library/math/cancel.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/root.hpp"
#include "lanyx_library/math/style.hpp"
#include "lanyx_library/math/underover.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/settings.hpp"

namespace lanyx_library::math::ir::resolve {

namespace {

// The new list holds one property and is chained onto `styles`, so the rest of the surrounding
// style still applies. It is moved into the resolver's store because callers keep using the
// returned reference after the local `s` is gone.
const StyleChain& cramped(MathResolver& r, const StyleChain& styles) {
  foundations::Styles s;
  EquationElem::set_cramped(s, true);
  return r.store_styles(std::move(s), styles);
}

// A glyph that spans its base horizontally.
void stretch_across(MathItem& item, Ratio ratio, Abs abs, Em short_fall) {
  // An item that is not a glyph is left as it is. The vertical request is cleared, so a glyph that
  // passes through here is stretched along one axis.
  if (GlyphItem* g = item.get<GlyphItem>()) {
    g->stretch_y.reset();
    g->stretch_x = StretchInfo::make(ratio, abs, short_fall, true);
  }
}

void set_class(MathItem& item, MathClass k) {
  if (Component* c = item.component()) c->props.class_ = class_id(k);
}

// The four listed characters are the bottom bracket, parenthesis, brace and shell. They are not
// combining marks, so the class test alone would miss them. 220 is the Unicode combining class of
// marks placed below, such as the dot below, U+0323.
bool is_bottom_accent(char32_t c) {
  return c == U'\u23B5' || c == U'\u23DD' || c == U'\u23DF' || c == U'\u23E1' || u_getCombiningClass(UChar32(c)) == 220;
}

}  // namespace

SourceResult<void> resolve_root(const RootElem& elem, Span span, MathResolver& r, const StyleChain& styles) {
  const StyleChain& radicand_styles = cramped(r, styles);
  CV_TRY(MathItem radicand, r.resolve_into_item(elem.radicand, radicand_styles));
  // A radicand of several lines is flagged while it is still a local item, since it is moved into
  // the RadicalItem at the end.
  if (Component* c = radicand.component()) {
    if (auto* m = std::get_if<MultilineItem>(&c->kind)) m->axis_centred = true;
  }
  std::optional<MathItem> index;
  // The index style is chained onto the radicand style, not onto `styles`, so the index is cramped
  // as well as script-script sized.
  if (std::optional<Content> given = elem.get_index(styles)) {
    foundations::Styles s;
    EquationElem::set_size(s, MathSize::ScriptScript);
    const StyleChain& index_styles = r.store_styles(std::move(s), radicand_styles);
    CV_TRY(MathItem item, r.resolve_into_item(r.store(std::move(*given)), index_styles));
    index = std::move(item);
  }
  // The sign takes the surrounding style, not the cramped one of the radicand. Its request is
  // vertical only: the whole target with no short fall.
  CV_TRY(MathItem sign, r.resolve_into_item(symbol(r, U'\u221A', span), styles));
  if (GlyphItem* g = sign.get<GlyphItem>()) {
    g->stretch_x.reset();
    g->stretch_y = StretchInfo::make(Ratio::one(), Abs::zero(), Em::zero(), true);
  }
  r.push(make_boxed(RadicalItem{std::move(radicand), std::move(sign), std::move(index)}, styles, kUnsetClass, span));
  return {};
}

// The base is resolved before the accent, and the size is checked last, so an error in the base is
// the one reported when several parts are faulty.
SourceResult<void> resolve_accent(const AccentElem& elem, Span span, MathResolver& r, const StyleChain& styles) {
  char32_t c = elem.accent.c;
  bool bottom = is_bottom_accent(c);
  bool dotless = elem.get_dotless(styles);
  foundations::Styles base_list;
  // Only an accent above changes the style of its base. Under a bottom accent `base_list` stays
  // empty, so the base is neither cramped nor given dotless forms, even when `dotless` is true.
  if (!bottom) {
    EquationElem::set_cramped(base_list, true);
    if (dotless) {
      text::FontFeatures features;
      // "dtls" is the OpenType feature for dotless forms, which keeps the dot of an i or j from
      // running into the accent above it.
      features.pairs.emplace_back(text::Tag::of("dtls"), 1);
      foundations::styles::set(base_list, text::TextElem::VTABLE, uint8_t(text::TextElem::Field::features),
                               std::move(features));
    }
  }
  const StyleChain& base_styles = r.store_styles(std::move(base_list), styles);
  CV_TRY(MathItem base, r.resolve_into_item(elem.base, base_styles));
  CV_TRY(MathItem accent, r.resolve_into_item(symbol(r, c, span), styles));
  set_class(accent, MathClass::Diacritic);
  CV_TRY(Rel<Abs> size, resolve_finite(elem.get_size(styles).v, styles, span, "the accent size"));
  // The accent may end up to 0.5em short of its target width, unlike the spreaders of
  // resolve_underoverspreader, which pass a short fall of zero.
  stretch_across(accent, size.rel, size.abs, Em::of(0.5));
  r.push(AccentItem::create(std::move(base), std::move(accent), bottom, dotless, false, styles));
  return {};
}

SourceResult<void> resolve_cancel(const CancelElem& elem, Span span, MathResolver& r, const StyleChain& styles) {
  CV_TRY(MathItem body, r.resolve_into_item(elem.body, styles));
  CV_TRY(Rel<Abs> length, resolve_finite(elem.get_length(styles).v, styles, span, "the cancel length"));
  // The fallback supplies whatever the given stroke leaves unset; its paint follows the text fill,
  // so an unstyled line has the colour of the text it crosses.
  visualize::FixedStroke fallback;
  fallback.paint = text::TextElem::fill_in(styles).parent_relative();
  visualize::Stroke<Abs> stroke = visualize::resolve(elem.get_stroke(styles), text::resolved_size(styles));
  // Only a thickness the script gave can be non-finite here; an unset one comes from the fallback
  // and needs no check.
  if (stroke.thickness.is_custom() && !stroke.thickness.custom_value().is_finite()) {
    return diag::fail(
        diag::Diagnostics{diag::SourceDiagnostic::error(span, "the cancel stroke is too thick to be laid out")});
  }
  // A cross wins over inversion: with both set, `inverted` becomes false.
  bool cross = elem.get_cross(styles);
  bool inverted = !cross && elem.get_inverted(styles);
  // The class is read before `body` is moved into the CancelItem, so that the cancelled body keeps
  // the class it had without the line.
  uint8_t cls = body.inherited_class();
  r.push(make_boxed(CancelItem{std::move(body), visualize::unwrap_or(stroke, fallback), length, elem.get_angle(styles),
                               cross, inverted},
                    styles, cls, span));
  return {};
}

SourceResult<void> resolve_underline(const UnderlineElem& elem, Span span, MathResolver& r, const StyleChain& styles) {
  CV_TRY(MathItem body, r.resolve_into_item(elem.body, styles));
  r.push(LineItem::create(std::move(body), LinePosition::Under, styles, span));
  return {};
}

// The glyph is attached as an accent first; an annotation then turns that accent into the base of
// a scripts item. Without an annotation the accent is pushed alone.
SourceResult<void> resolve_underoverspreader(MathResolver& r, const StyleChain& styles, const Content& body,
                                             const std::optional<Content>& annotation, char32_t glyph, bool under,
                                             Span span) {
  CV_TRY(MathItem base, r.resolve_into_item(body, styles));
  CV_TRY(MathItem spreader, r.resolve_into_item(symbol(r, glyph, span), styles));
  set_class(spreader, MathClass::Diacritic);
  stretch_across(spreader, Ratio::one(), Abs::zero(), Em::zero());
  MathItem accent = AccentItem::create(std::move(base), std::move(spreader), under, false, true, styles);
  if (!annotation) {
    r.push(std::move(accent));
    return {};
  }
  // A note above gets superscript style and a note below the same style cramped, which are the
  // styles resolve_inner_attach gives to top and bottom attachments.
  foundations::Styles s = style_for_superscript(styles);
  if (under) EquationElem::set_cramped(s, true);
  const StyleChain& annotation_styles = r.store_styles(std::move(s), styles);
  CV_TRY(MathItem note, r.resolve_into_item(r.store(*annotation), annotation_styles));
  // One of the two is filled, by `under`. The scripts item is built directly, without the limits
  // test of resolve_inner_attach, so the note stays above or below and does not move to the right.
  std::optional<MathItem> t, b;
  (under ? b : t) = std::move(note);
  r.push(ScriptsItem::create(std::move(accent), std::move(t), std::move(b), std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, styles));
  return {};
}

}  // namespace lanyx_library::math::ir::resolve
