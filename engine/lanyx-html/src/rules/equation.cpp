// The equation rule: the equation's math item tree as a MathML `math`
// element, a block one wrapped in a block.
#include "lanyx_library/math/equation.hpp"

#include "../mathml/mathml.hpp"
#include "common.hpp"
#include "lanyx_library/arenas.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/math/ir/resolve.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_html::rules {

SourceResult<Content> equation_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  // The tree points into what the resolver keeps here; both go when the
  // rule returns, after the conversion copied what it needs.
  lanyx_library::realize::Arenas arenas;
  auto location = elem.location();
  if (!location) lanyx_utils::panic("an equation was shown without a location");
  lanyx_library::introspection::Locator locator(location->hash, nullptr);
  auto tree = lanyx_library::math::ir::resolve_equation(elem, engine, locator, arenas, styles);
  if (!tree) return lanyx_library::diag::fail(std::move(tree).error());
  bool block = elem.payload<lanyx_library::math::EquationElem>().get_block(styles);
  mathml::MathContext ctx(engine, !block, styles.links(), elem.span());
  auto nodes = ctx.handle_into_nodes(*tree);
  if (!nodes) return lanyx_library::diag::fail(std::move(nodes).error());
  HtmlElem math = HtmlElem::make(tag("math")).with_body(fnd::content::sequence(std::move(*nodes)));
  if (block) {
    math = std::move(math).with_attr(attr("display"), Str("block"));
    return html_block(std::move(math), elem.span());
  }
  return std::move(math).pack().spanned(elem.span());
}

}  // namespace lanyx_html::rules
