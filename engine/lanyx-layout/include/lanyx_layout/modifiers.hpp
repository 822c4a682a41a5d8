// Frame modifiers: links and hiding, which have no layout of their own.
//
// The show rules of `link` and `hide` style their bodies; every layouter
// that finishes a frame for styled content reads the two properties once
// (`FrameModifiers::get_in`) and applies them (`modify_frame`). Nothing is
// done, and the frame's items are not copied, when neither is set.
#pragma once

#include <optional>

#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/layout/geom.hpp"
#include "lanyx_library/model/destination.hpp"

namespace lanyx_layout::modifiers {

struct FrameModifiers {
  std::optional<lanyx_library::model::Destination> dest;
  bool hidden = false;

  static FrameModifiers get_in(const lanyx_library::foundations::StyleChain& styles);
};

// Adds the link area (grown by `outset`) above everything, then hides.
void modify_frame(
    lanyx_library::layout::Frame& frame, const FrameModifiers& modifiers,
    const std::optional<lanyx_library::layout::Sides<lanyx_library::layout::Abs>>& outset);

// For text: the link area reaches half the leading above and below.
void modify_text(lanyx_library::layout::Frame& frame,
                 const lanyx_library::foundations::StyleChain& styles);

// The styles with the current link destination cleared, for bodies whose
// frame gets the link area already.
lanyx_library::foundations::Styles without_link();

}  // namespace lanyx_layout::modifiers
