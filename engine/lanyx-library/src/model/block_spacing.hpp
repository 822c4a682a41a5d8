// Block spacing in em, shared by the show-set styles of the model's block
// elements.
#pragma once

#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/spacing.hpp"

namespace lanyx_library::model {

// Block spacing of `em` times the font size.
inline foundations::Smart<layout::Spacing> em_spacing(double em) {
  return foundations::Smart<layout::Spacing>::custom(
      layout::Spacing::rel(foundations::Rel{layout::Ratio::zero(), layout::Length::ems(em)}));
}
inline void set_block_spacing(foundations::Styles& s, double above, double below) {
  foundations::styles::set(s, layout::BlockElem::VTABLE, uint8_t(layout::BlockElem::Field::above),
                           em_spacing(above));
  foundations::styles::set(s, layout::BlockElem::VTABLE, uint8_t(layout::BlockElem::Field::below),
                           em_spacing(below));
}

}  // namespace lanyx_library::model
