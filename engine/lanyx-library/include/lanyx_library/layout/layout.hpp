// The layout library's names in the global scope: the geometric types, the
// layout elements and the `measure` and `layout` functions, bound in the
// layout category in their documented order. The layout library has no
// module of its own; direction and alignment constants are bound by the
// library builder, `flush` in the scope of `place`.
#pragma once

#include "lanyx_library/foundations/scope.hpp"

namespace lanyx_library::layout {

// Binds the layout names into `global`, then clears its current category.
void define(foundations::Scope& global);

}  // namespace lanyx_library::layout
