// The equation rule: a block equation goes to the flow as a breakable
// wrapper block, an inline one to the paragraph as an inline element.
#include "lanyx_layout/math/equation.hpp"

#include "common.hpp"
#include "families.hpp"
#include "lanyx_library/math/equation.hpp"
#include "wrap.hpp"

namespace lanyx_layout::rules {

namespace {

using diag::SourceResult;
using lanyx_library::foundations::Target;

SourceResult<Content> equation_rule(const Content& elem, Engine&, const StyleChain& styles) {
  if (elem.payload<lanyx_library::math::EquationElem>().get_block(styles)) {
    return multi_wrapper(elem, &math::layout_equation_block);
  }
  lay::InlineElem inline_elem;
  inline_elem.body = lay::InlineCallback{elem, &math::layout_equation_inline};
  return std::move(inline_elem).pack();
}

}  // namespace

void register_equations(NativeRuleMap& map) {
  map.add(Target::Paged, lanyx_library::math::EquationElem::VTABLE, &equation_rule);
}

}  // namespace lanyx_layout::rules
