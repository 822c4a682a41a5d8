// Composition, inversion and application of transforms.
#include "lanyx_library/layout/transform.hpp"

#include <cmath>

namespace lanyx_library::layout {

namespace {
// A ratio times a length; a length that is not finite contributes nothing.
Abs times(Ratio r, Abs a) { return a.is_finite() ? a * r.get() : Abs::zero(); }
Ratio mul(Ratio a, Ratio b) { return Ratio::of(a.get() * b.get()); }
}  // namespace

// The members are ordered sx, ky, kx, sy, tx, ty. At 90deg the point (1pt, 0pt) moves to (0pt,
// 1pt).
Transform Transform::rotate(Angle a) {
  Ratio c = Ratio::of(a.cos()), s = Ratio::of(a.sin());
  return {c, s, -s, c, {}, {}};
}

Transform Transform::skew(Angle ax, Angle ay) {
  return {Ratio::one(), Ratio::of(ay.tan()), Ratio::of(ax.tan()), Ratio::one(), {}, {}};
}

// Read from the right: the point (x, y) moves to the origin, the rotation happens there, and the
// last step moves it back, so (x, y) itself stays fixed.
Transform Transform::rotate_at(Angle a, Abs x, Abs y) {
  return translate(x, y).pre_concat(rotate(a)).pre_concat(translate(-x, -y));
}

// The argument acts first and this transform second. A 10pt shift in x with a doubling
// pre-concatenated maps x to 2x + 10pt; swapping the two gives 2x + 20pt.
Transform Transform::pre_concat(const Transform& p) const {
  return {
      mul(sx, p.sx) + mul(kx, p.ky),
      mul(ky, p.sx) + mul(sy, p.ky),
      mul(sx, p.kx) + mul(kx, p.sy),
      mul(ky, p.kx) + mul(sy, p.sy),
      times(sx, p.tx) + times(kx, p.ty) + tx,
      times(ky, p.tx) + times(sy, p.ty) + ty,
  };
}

bool Transform::is_identity() const { return *this == identity(); }

std::optional<Transform> Transform::invert() const {
  if (is_identity()) return *this;
  if (kx.is_zero() && ky.is_zero()) {
    if (sx.is_zero() || sy.is_zero()) return translate(-tx, -ty);
    // Without skew each axis inverts alone: x doubled and shifted by 10pt is undone by a factor of
    // 0.5 and a shift of -5pt.
    Ratio isx = Ratio::of(1.0 / sx.get()), isy = Ratio::of(1.0 / sy.get());
    return Transform{isx, {}, {}, isy, times(isx, -tx), times(isy, -ty)};
  }
  double det = sx.get() * sy.get() - kx.get() * ky.get();
  // A determinant this close to zero has no usable inverse, and dividing by it would blow up the
  // entries.
  if (std::abs(det) < 1e-12) return std::nullopt;
  double inv = 1.0 / det;
  double txp = tx.to_pt(), typ = ty.to_pt();
  return Transform{
      Ratio::of(sy.get() * inv),
      Ratio::of(-ky.get() * inv),
      Ratio::of(-kx.get() * inv),
      Ratio::of(sx.get() * inv),
      Abs::pt(Scalar(Scalar(kx.get() * typ).get() - Scalar(sy.get() * txp).get()).get() * inv),
      Abs::pt(Scalar(Scalar(ky.get() * txp).get() - Scalar(sx.get() * typ).get()).get() * inv),
  };
}

Point transform(Point p, const Transform& t) {
  return {times(t.sx, p.x) + times(t.kx, p.y) + t.tx, times(t.ky, p.x) + times(t.sy, p.y) + t.ty};
}

std::string debug(const Transform& t) {
  return "Transform { sx: " + debug(t.sx) + ", ky: " + debug(t.ky) + ", kx: " + debug(t.kx) + ", sy: " +
         debug(t.sy) + ", tx: " + debug(t.tx) + ", ty: " + debug(t.ty) + " }";
}

}  // namespace lanyx_library::layout
