// The two structural elements: a sequence of content, and content with a
// style list attached (outermost entry first). Realization walks the first
// and pushes the second's styles onto the chain while it realizes the child.
#pragma once

#include <vector>

#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/styles.hpp"

namespace lanyx_library::foundations {

struct SequenceElem {
  std::vector<Content> children;
  static const ContentVtable VTABLE;
};

struct StyledElem {
  Content child;
  Styles styles;
  static const ContentVtable VTABLE;
};

}  // namespace lanyx_library::foundations
