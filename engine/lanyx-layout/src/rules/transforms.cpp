// The paged rules of the elements laid out by one layouter each with no
// logic of their own: the transforms, each in a single-region block, and
// columns, in a breakable block.
#include "lanyx_layout/transforms.hpp"

#include "common.hpp"
#include "families.hpp"
#include "lanyx_layout/flow.hpp"
#include "lanyx_library/layout/columns.hpp"
#include "lanyx_library/layout/transform_elems.hpp"
#include "wrap.hpp"

namespace lanyx_layout::rules {

namespace {

using diag::SourceResult;
using lanyx_library::foundations::Target;

template <SingleFn F>
SourceResult<Content> single_rule(const Content& elem, Engine&, const StyleChain&) {
  return single_wrapper(elem, F);
}

SourceResult<Content> columns_rule(const Content& elem, Engine&, const StyleChain&) {
  return multi_wrapper(elem, &flow::layout_columns);
}

}  // namespace

void register_transforms(NativeRuleMap& map) {
  map.add(Target::Paged, lay::MoveElem::VTABLE, &single_rule<&transforms::layout_move>);
  map.add(Target::Paged, lay::RotateElem::VTABLE, &single_rule<&transforms::layout_rotate>);
  map.add(Target::Paged, lay::ScaleElem::VTABLE, &single_rule<&transforms::layout_scale>);
  map.add(Target::Paged, lay::SkewElem::VTABLE, &single_rule<&transforms::layout_skew>);
  map.add(Target::Paged, lay::ColumnsElem::VTABLE, &columns_rule);
}

}  // namespace lanyx_layout::rules
