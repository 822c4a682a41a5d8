// Numeric helpers: the NaN-free float `Scalar` and decimal rounding.
//
// `Scalar` is the 64-bit float under every unit type; it never holds NaN
// (making one from NaN, or any arithmetic result that is NaN, gives +0.0), so
// it is totally ordered and can key hashes. It hashes as its IEEE bit pattern.
//
// Rounding serves `calc.round` and the display of floats: halves round away
// from zero, and only the digit just below the rounding position decides.
// All functions are pure and thread-safe.
#pragma once

#include <cmath>
#include <compare>
#include <cstdint>
#include <cstring>
#include <optional>

namespace lanyx_utils::numeric {

class Scalar {
 public:
  constexpr Scalar() noexcept = default;
  constexpr explicit Scalar(double v) noexcept : v_(v != v ? 0.0 : v) {}

  constexpr double get() const noexcept { return v_; }

  friend constexpr Scalar operator+(Scalar a, Scalar b) noexcept { return Scalar(a.v_ + b.v_); }
  friend constexpr Scalar operator-(Scalar a, Scalar b) noexcept { return Scalar(a.v_ - b.v_); }
  friend constexpr Scalar operator*(Scalar a, Scalar b) noexcept { return Scalar(a.v_ * b.v_); }
  friend constexpr Scalar operator/(Scalar a, Scalar b) noexcept { return Scalar(a.v_ / b.v_); }
  constexpr Scalar operator-() const noexcept { return Scalar(-v_); }
  friend constexpr bool operator==(Scalar a, Scalar b) noexcept { return a.v_ == b.v_; }
  friend constexpr std::strong_ordering operator<=>(Scalar a, Scalar b) noexcept {
    return a.v_ < b.v_   ? std::strong_ordering::less
           : a.v_ > b.v_ ? std::strong_ordering::greater
                         : std::strong_ordering::equal;
  }

  // x to the power n by square-and-multiply over the exponent.
  Scalar powi(int32_t n) const noexcept;

  template <class H>
  void hash_into(H& h) const {
    uint64_t bits;
    std::memcpy(&bits, &v_, sizeof bits);
    h.write_u64(bits);
  }

 private:
  double v_ = 0.0;
};

// Rounds to `digits` decimal places (negative: to tens, hundreds, ...).
// Infinities and NaN pass through; 15 or more digits, or a magnitude of 2^53
// or more with positive digits, leave the value unchanged.
double round_with_precision(double value, int16_t digits);

// Rounds an integer at a decimal position above the units (digits < 0);
// digits >= 0 leave it unchanged. None when the result does not fit in 64 bits;
// 0 when the position lies beyond the integer range.
std::optional<int64_t> round_int_with_precision(int64_t value, int16_t digits);

}  // namespace lanyx_utils::numeric
