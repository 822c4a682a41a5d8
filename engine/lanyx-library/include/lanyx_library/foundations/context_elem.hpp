// `ContextElem`: a `context` expression, delayed until realization shows it.
//
// It holds the expression's function as an internal field (no public field),
// is locatable, and cannot be built by scripts.
#pragma once

#include "lanyx_library/foundations/element.hpp"

namespace lanyx_library::foundations {

struct ContextElem {
  Func func;
  static const ContentVtable VTABLE;
};



}  // namespace lanyx_library::foundations
