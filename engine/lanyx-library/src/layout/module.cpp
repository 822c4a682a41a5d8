// The layout library's global names, in binding order.
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_library/layout/columns.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/grid.hpp"
#include "lanyx_library/layout/hide.hpp"
#include "lanyx_library/layout/layout.hpp"
#include "lanyx_library/layout/measure.hpp"
#include "lanyx_library/layout/pad.hpp"
#include "lanyx_library/layout/page.hpp"
#include "lanyx_library/layout/place.hpp"
#include "lanyx_library/layout/repeat.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/layout/stack.hpp"
#include "lanyx_library/layout/transform_elems.hpp"

namespace lanyx_library::layout {

using foundations::DefinitionCategory;
using foundations::Func;
using foundations::Scope;
using foundations::Value;
namespace types = foundations::types;

namespace {
// Binds an element's constructor function under the name stored in its own vtable, so the global
// name and the element's name cannot drift apart. The function is built from the vtable's address,
// so the vtable must outlive the scope; the calls below pass static `VTABLE` members.
void define_elem(Scope& s, const foundations::ContentVtable& vt) {
  s.define(vt.name, Value::func(Func::element(&vt)));
}
}  // namespace

// The category is set before the first definition and cleared after the last, so a new layout
// definition belongs between those two calls.
void define(Scope& global) {
  global.set_category(DefinitionCategory::Layout);
  // Types go in by address and without a separate name argument, unlike the elements, which are
  // wrapped in a function first.
  for (const auto* t : {&types::kLength, &types::kAngle, &types::kRatio, &types::kRelative,
                        &types::kFraction, &types::kDirection, &types::kAlignment}) {
    global.define(t);
  }
  define_elem(global, PageElem::VTABLE);
  define_elem(global, PagebreakElem::VTABLE);
  define_elem(global, VElem::VTABLE);
  define_elem(global, HElem::VTABLE);
  define_elem(global, BoxElem::VTABLE);
  define_elem(global, BlockElem::VTABLE);
  define_elem(global, StackElem::VTABLE);
  define_elem(global, GridElem::VTABLE);
  define_elem(global, ColumnsElem::VTABLE);
  define_elem(global, ColbreakElem::VTABLE);
  define_elem(global, PlaceElem::VTABLE);
  define_elem(global, AlignElem::VTABLE);
  define_elem(global, PadElem::VTABLE);
  define_elem(global, RepeatElem::VTABLE);
  define_elem(global, MoveElem::VTABLE);
  define_elem(global, ScaleElem::VTABLE);
  define_elem(global, RotateElem::VTABLE);
  define_elem(global, SkewElem::VTABLE);
  define_elem(global, HideElem::VTABLE);
  // `measure` and `layout` are plain functions with no vtable to wrap, so they bypass
  // `define_elem`.
  global.define(measure_function());
  global.define(layout_function());
  // The category is state on the caller's scope and would otherwise outlast this call.
  global.clear_category();
}

}  // namespace lanyx_library::layout
