// The paged rule table: every family in one place.
#include "lanyx_layout/rules.hpp"

#include "families.hpp"
#include "wrap.hpp"

namespace lanyx_layout::rules {

namespace lay = lanyx_library::layout;
using lanyx_library::foundations::Content;

// Element types get their paged rule only through their family's function called here, so a new
// family needs its own call as well as its declaration.
void register_rules(NativeRuleMap& map) {
  register_links(map);
  register_headings(map);
  register_quotes(map);
  register_outlines(map);
  register_images(map);
  register_text_styles(map);
  register_raw(map);
  register_forwarding(map);
  register_shapes(map);
  register_lists(map);
  register_grids(map);
  register_transforms(map);
  register_figures(map);
  register_bibliography(map);
  register_equations(map);
}

lay::BlockElem single_block(const Content& elem, SingleFn f) {
  lay::BlockElem block;
  block.body.set(lay::BlockBody{lay::BlockSingleCallback{elem, f}});
  block.breakable.set(false);
  return block;
}

// `single_block` returns a temporary, so it can be packed directly; the named block in
// `multi_wrapper` is moved first.
Content single_wrapper(const Content& elem, SingleFn f) { return single_block(elem, f).pack(); }

// The list rules put the element's span on the result themselves, while the columns rule returns
// it as it is.
Content multi_wrapper(const Content& elem, MultiFn f) {
  lay::BlockElem block;
  block.body.set(lay::BlockBody{lay::BlockMultiCallback{elem, f}});
  return std::move(block).pack();
}

}  // namespace lanyx_layout::rules
