// Frame modifiers.
#include "lanyx_layout/modifiers.hpp"

#include "common.hpp"
#include "lanyx_library/model/link.hpp"
#include "lanyx_library/layout/hide.hpp"

namespace lanyx_layout::modifiers {

using lanyx_library::model::LinkElem;
using lanyx_library::model::Destination;

FrameModifiers FrameModifiers::get_in(const StyleChain& styles) {
  FrameModifiers m;
  // The stored value is itself optional, so an entry can be found and still mean that there is no
  // link.
  if (const auto* d =
          styles.find_as<std::optional<Destination>>(LinkElem::elem(), LinkElem::kCurrent))
    m.dest = *d;
  m.hidden = lay::HideElem::hidden_in(styles);
  return m;
}

// The outset enlarges only the link's area, not the frame. A 10 by 8pt frame with 3pt above and
// below gets a 10 by 14pt area starting at y = -3pt. Hiding comes last and so acts on a frame that
// already holds the link.
void modify_frame(Frame& frame, const FrameModifiers& modifiers,
                  const std::optional<lay::Sides<Abs>>& outset) {
  if (modifiers.dest) {
    Point pos;
    Size size = frame.size();
    if (outset) {
      pos = Point{-outset->left, -outset->top};
      size = Size{size.x + outset->left + outset->right, size.y + outset->top + outset->bottom};
    }
    frame.push(pos, lay::LinkItem{*modifiers.dest, size});
  }
  if (modifiers.hidden) frame.hide();
}

void modify_text(Frame& frame, const StyleChain& styles) {
  FrameModifiers m = FrameModifiers::get_in(styles);
  if (!m.dest && !m.hidden) return;
  Abs leading = par_leading_in(styles);
  // Half the leading above and half below makes the link areas of neighbouring lines meet.
  Abs half = Abs::of(leading.get() / 2);
  modify_frame(frame, m, lay::Sides<Abs>{Abs(), half, Abs(), half});
}

// Sets an explicit empty destination, which get_in reads as no link.
fnd::Styles without_link() {
  fnd::Styles s;
  fnd::styles::set(s, LinkElem::elem(), LinkElem::kCurrent, std::optional<Destination>());
  return s;
}

}  // namespace lanyx_layout::modifiers
