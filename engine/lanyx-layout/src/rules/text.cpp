// The text style and decoration rules: strong, emph, smallcaps, sub, super,
// underline, overline, strike and highlight. None lays anything out: each
// returns its body styled with one internal property of the text element,
// which font selection, shaping and paragraph layout read later.
#include "common.hpp"
#include "families.hpp"
#include "lanyx_library/model/emph.hpp"
#include "lanyx_library/text/elem.hpp"

namespace lanyx_layout::rules {

namespace {

using diag::SourceResult;
using lanyx_library::foundations::Target;
namespace model = lanyx_library::model;
namespace tx = lanyx_library::text;

// Returns a reference into the element's payload, not a copy, so it must not outlive `elem`. `E`
// has to be the type the calling rule is registered for.
template <class E>
const Content& body_of(const Content& elem) {
  return elem.payload<E>().body;
}

// Styles the body alone and drops the element around it, so the result does not contain the
// element that the rule was run for.
template <class E>
Content with(const Content& elem, fnd::Styles styles) {
  return fnd::content::styled_with_map(body_of<E>(elem), std::move(styles));
}

SourceResult<Content> strong_rule(const Content& elem, Engine&, const StyleChain& styles) {
  fnd::Styles s;
  // What is stored is a difference in weight, not a final weight, so the rule need not know the
  // weight of the surrounding text.
  tx::TextElem::set_weight_delta(
      s, tx::WeightDelta{elem.payload<model::StrongElem>().get_delta(styles)});
  return with<model::StrongElem>(elem, std::move(s));
}

SourceResult<Content> emph_rule(const Content& elem, Engine&, const StyleChain&) {
  fnd::Styles s;
  tx::TextElem::set_italic_toggle(s, tx::ItalicToggle{true});
  return with<model::EmphElem>(elem, std::move(s));
}

SourceResult<Content> smallcaps_rule(const Content& elem, Engine&, const StyleChain& styles) {
  fnd::Styles s;
  tx::TextElem::set_small_capitals(s, elem.payload<tx::SmallcapsElem>().setting(styles));
  return with<tx::SmallcapsElem>(elem, std::move(s));
}

// Subscript and superscript share this code: `shift_settings_of` gets the whole element and works
// out the settings, while `E` only selects the payload that holds the body.
template <class E>
SourceResult<Content> script_rule(const Content& elem, Engine&, const StyleChain& styles) {
  fnd::Styles s;
  tx::TextElem::set_shift_settings(s, tx::shift_settings_of(elem, styles));
  return with<E>(elem, std::move(s));
}

// Serves the four line and highlight decorations. The result of `decoration_of` is dereferenced
// without a check, so register this only for element types that it yields a decoration for.
template <class E>
SourceResult<Content> deco_rule(const Content& elem, Engine&, const StyleChain& styles) {
  fnd::Styles s;
  tx::TextElem::set_decorations(s, tx::Decorations(*tx::decoration_of(elem, styles)));
  return with<E>(elem, std::move(s));
}

}  // namespace

void register_text_styles(NativeRuleMap& map) {
  map.add(Target::Paged, model::StrongElem::VTABLE, &strong_rule);
  map.add(Target::Paged, model::EmphElem::VTABLE, &emph_rule);
  map.add(Target::Paged, tx::SmallcapsElem::VTABLE, &smallcaps_rule);
  // The template argument must name the same type as the vtable beside it, because it decides how
  // the payload is read. The compiler cannot catch a mismatch: all instantiations have the same
  // function type.
  map.add(Target::Paged, tx::SubElem::VTABLE, &script_rule<tx::SubElem>);
  map.add(Target::Paged, tx::SuperElem::VTABLE, &script_rule<tx::SuperElem>);
  map.add(Target::Paged, tx::UnderlineElem::VTABLE, &deco_rule<tx::UnderlineElem>);
  map.add(Target::Paged, tx::OverlineElem::VTABLE, &deco_rule<tx::OverlineElem>);
  map.add(Target::Paged, tx::StrikeElem::VTABLE, &deco_rule<tx::StrikeElem>);
  map.add(Target::Paged, tx::HighlightElem::VTABLE, &deco_rule<tx::HighlightElem>);
}

}  // namespace lanyx_layout::rules
