// Affine transforms of the plane.
//
// A point (x, y) maps to (sx·x + kx·y + tx, ky·x + sy·y + ty). The linear
// entries are ratios, the translation is a length; like every unit, no entry
// ever holds NaN, and a ratio times a length that is not finite counts as 0.
// Since y grows downwards, a positive rotation turns clockwise on the page.
// A plain value of six numbers, hashed in field order; any thread.
#pragma once

#include <optional>

#include "lanyx_library/layout/geom.hpp"

namespace lanyx_library::layout {

struct Transform {
  Ratio sx = Ratio::one();
  Ratio ky = Ratio::zero();
  Ratio kx = Ratio::zero();
  Ratio sy = Ratio::one();
  Abs tx = Abs::zero();
  Abs ty = Abs::zero();

  static constexpr Transform identity() { return {}; }
  static constexpr Transform translate(Abs dx, Abs dy) { return {Ratio::one(), {}, {}, Ratio::one(), dx, dy}; }
  static constexpr Transform scale(Ratio fx, Ratio fy) { return {fx, {}, {}, fy, {}, {}}; }
  static Transform rotate(Angle a);
  static Transform skew(Angle ax, Angle ay);
  // Rotation by `a` about the point (x, y).
  static Transform rotate_at(Angle a, Abs x, Abs y);

  // Applies `prev` first, then this.
  Transform pre_concat(const Transform& prev) const;
  bool is_identity() const;
  // None when (nearly) singular; a scale-only transform with a zero scale
  // inverts to the pure reverse translation.
  std::optional<Transform> invert() const;

  friend constexpr bool operator==(const Transform&, const Transform&) = default;
  template <class H>
  void hash_into(H& h) const {
    sx.hash_into(h);
    ky.hash_into(h);
    kx.hash_into(h);
    sy.hash_into(h);
    tx.hash_into(h);
    ty.hash_into(h);
  }
};

// The image of a point.
Point transform(Point p, const Transform& t);

std::string debug(const Transform& t);

}  // namespace lanyx_library::layout
