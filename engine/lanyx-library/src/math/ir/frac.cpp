// Fractions (vertical, skewed, horizontal) and binomials.
#include "lanyx_library/math/frac.hpp"

#include "constructs.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/lr.hpp"
#include "lanyx_library/math/style.hpp"

namespace lanyx_library::math::ir::resolve {

namespace {

// The chain is kept in the resolver's store and returned by reference, so it is still there for
// the items resolved with it after this call ends.
const StyleChain& numerator_styles(MathResolver& r, const StyleChain& styles) {
  return r.store_styles(style_for_numerator(styles), styles);
}
const StyleChain& denominator_styles(MathResolver& r, const StyleChain& styles) {
  // Starts from the numerator's styles, so the two parts of a fraction differ only in that the
  // denominator is forced to be cramped.
  foundations::Styles s = style_for_numerator(styles);
  EquationElem::set_cramped(s, true);
  return r.store_styles(std::move(s), styles);
}

// A glyph asked to grow to the height of what it stands beside.
void stretch_beside(MathItem& item) {
  // Only a lone glyph is changed; if the symbol resolved to anything else, nothing is set to
  // stretch. The vertical target is 100% with no fixed part, and the short fall is 0.1em.
  if (GlyphItem* g = item.get<GlyphItem>()) {
    g->stretch_x.reset();
    g->stretch_y = StretchInfo::make(Ratio::one(), Abs::zero(), Em::of(0.1), true);
  }
}

// A part the parser took out of parentheses gets them back, stretching.
const Content& reparenthesized(MathResolver& r, const Content& part, bool deparenthesized, Span span) {
  if (!deparenthesized) return part;
  // The packed element is stored in the resolver, since a reference to it is returned and a local
  // would be gone by then. When nothing was taken off, the caller's own content comes back
  // untouched.
  LrElem lr;
  lr.body = foundations::content::sequence({symbol(r, U'(', span), part, symbol(r, U')', span)});
  return r.store(std::move(lr).pack());
}

}  // namespace

SourceResult<void> resolve_frac(const FracElem& elem, Span span, MathResolver& r, const StyleChain& styles) {
  switch (elem.get_style(styles)) {
    case FracStyle::Vertical:
      return resolve_vertical_frac_like(r, styles, elem.num, {elem.denom}, false, span);
    case FracStyle::Skewed: {
      CV_TRY(MathItem num, r.resolve_into_item(elem.num, numerator_styles(r, styles)));
      CV_TRY(MathItem denom, r.resolve_into_item(elem.denom, denominator_styles(r, styles)));
      CV_TRY(MathItem slash, r.resolve_into_item(symbol(r, U'\u2044', span), styles));
      stretch_beside(slash);
      r.push(make_boxed(SkewedFractionItem{std::move(num), std::move(denom), std::move(slash)}, styles, kUnsetClass,
                        span));
      return {};
    }
    case FracStyle::Horizontal: {
      const Content& num = reparenthesized(r, elem.num, elem.get_num_deparenthesized(styles), Span::detached());
      CV_TRY(MathItem n, r.resolve_into_item(num, styles));
      // Unlike the other two styles, this one leaves three separate neighbours on the resolver's
      // stack (numerator, slash, denominator), so the spacing pass of the surrounding run sees
      // each of them.
      r.push(std::move(n));
      CV_TRY(MathItem slash, r.resolve_into_item(symbol(r, U'/', span), styles));
      if (Component* c = slash.component()) {
        // Binary, so that a line may break after it, but without the space
        // a binary operator gets: set spaces are never overwritten.
        if (!c->props.lspace) c->props.lspace = Em::zero();
        if (!c->props.rspace) c->props.rspace = Em::zero();
        c->props.class_ = class_id(MathClass::Binary);
      }
      r.push(std::move(slash));
      // Both parts use the plain `styles`: nothing is switched to numerator size or cramped when
      // the fraction is written on one line.
      const Content& denom = reparenthesized(r, elem.denom, elem.get_denom_deparenthesized(styles), Span::detached());
      CV_TRY(MathItem d, r.resolve_into_item(denom, styles));
      r.push(std::move(d));
      return {};
    }
  }
  return {};
}

SourceResult<void> resolve_vertical_frac_like(MathResolver& r, const StyleChain& styles, const Content& num,
                                              const std::vector<Content>& denoms, bool binom, Span span) {
  CV_TRY(MathItem numerator, r.resolve_into_item(num, numerator_styles(r, styles)));
  std::vector<Content> pieces;
  pieces.reserve(denoms.size() * 2);
  for (const Content& d : denoms) {
    // A comma goes before each value but the first: two lower values a and b give a, comma, b,
    // which is three pieces within the reserved four.
    if (!pieces.empty()) pieces.push_back(symbol(r, U',', span));
    pieces.push_back(d);
  }
  // A single piece is used as it is, without a sequence around it; an empty list resolves as empty
  // content.
  Content denom_content = pieces.empty()       ? Content::empty()
                          : pieces.size() == 1 ? pieces.front()
                                               : Content::make(foundations::SequenceElem{std::move(pieces)});
  CV_TRY(MathItem denominator, r.resolve_into_item(r.store(std::move(denom_content)), denominator_styles(r, styles)));
  MathItem fraction = make_boxed(FractionItem{std::move(numerator), std::move(denominator), Em::of(0.1), !binom},
                                 styles, kUnsetClass, span);
  // A plain fraction ends here. A binomial puts the same item between two stretching parentheses
  // and pushes one fenced item, which counts as opening towards its left neighbour and closing
  // towards its right one.
  if (!binom) {
    r.push(std::move(fraction));
    return {};
  }
  CV_TRY(MathItem open, r.resolve_into_item(symbol(r, U'(', span), styles));
  stretch_beside(open);
  CV_TRY(MathItem close, r.resolve_into_item(symbol(r, U')', span), styles));
  stretch_beside(close);
  r.push(FencedItem::create(std::move(open), std::move(close), FencedBody{std::move(fraction)}, false, styles, span));
  return {};
}

}  // namespace lanyx_library::math::ir::resolve
