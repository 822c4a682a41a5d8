// Directions: which way content runs along one axis.
//
// `LTR` and `TTB` point towards growing coordinates (positive), `RTL` and
// `BTT` against them. A plain value; scripts see it as the type "direction"
// (layout/values.hpp).
#pragma once

#include <cstdint>
#include <string_view>

#include "lanyx_library/layout/geom.hpp"

namespace lanyx_library::layout {

enum class Dir : uint8_t { LTR, RTL, TTB, BTT };

constexpr Axis axis(Dir d) { return d == Dir::LTR || d == Dir::RTL ? Axis::X : Axis::Y; }
constexpr bool is_positive(Dir d) { return d == Dir::LTR || d == Dir::TTB; }
constexpr int64_t sign(Dir d) { return is_positive(d) ? 1 : -1; }
constexpr Side start(Dir d) {
  switch (d) {
    case Dir::LTR: return Side::Left;
    case Dir::RTL: return Side::Right;
    case Dir::TTB: return Side::Top;
    default: return Side::Bottom;
  }
}
constexpr Side inv(Side s) {
  switch (s) {
    case Side::Left: return Side::Right;
    case Side::Right: return Side::Left;
    case Side::Top: return Side::Bottom;
    default: return Side::Top;
  }
}
constexpr Side end(Dir d) { return inv(start(d)); }
constexpr Dir inv(Dir d) {
  switch (d) {
    case Dir::LTR: return Dir::RTL;
    case Dir::RTL: return Dir::LTR;
    case Dir::TTB: return Dir::BTT;
    default: return Dir::TTB;
  }
}
// The direction that starts at a side (left gives ltr, bottom gives btt).
constexpr Dir dir_from(Side s) {
  switch (s) {
    case Side::Left: return Dir::LTR;
    case Side::Top: return Dir::TTB;
    case Side::Right: return Dir::RTL;
    default: return Dir::BTT;
  }
}
// The direction that ends at a side (left gives rtl, bottom gives ttb).
constexpr Dir dir_to(Side s) { return inv(dir_from(s)); }

// "ltr", "rtl", "ttb", "btt".
std::string_view repr(Dir d);
// "LTR", "RTL", "TTB", "BTT".
std::string_view debug(Dir d);

}  // namespace lanyx_library::layout
