// The two structural elements: a sequence of content, and content with a
// style list attached (outermost entry first). Realization walks the first
// and pushes the second's styles onto the chain while it realizes the child.
#pragma once

#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/styles.hpp"
#include "lanyx_utils/slack_vec.hpp"

namespace lanyx_library::foundations {

struct SequenceElem {
  // With room at both ends: joining content in front of a long sequence held
  // alone costs what joining it behind does.
  lanyx_utils::SlackVec<Content> children;
  static const ContentVtable VTABLE;
};

// The children as a script sees them: an array of contents.
Value into_value(const lanyx_utils::SlackVec<Content>& children);

struct StyledElem {
  Content child;
  Styles styles;
  static const ContentVtable VTABLE;
};

}  // namespace lanyx_library::foundations
