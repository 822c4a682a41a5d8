// Exact decimal numbers: a sign, a scale of 0 to 28 digits after the point,
// and a 96-bit magnitude.
//
// The arithmetic is exact where the result fits and rounds once, half to
// even, where it does not; an operation whose result cannot be held at all
// gives no result (nullopt), and the caller words the error. The scale is part
// of the number (1.50 keeps two digits) but never of equality or order.
// Plain values, pure functions, any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanyx_library::foundations {

class Decimal {
 public:
  static constexpr uint32_t kMaxScale = 28;
  using u128 = unsigned __int128;
  static constexpr u128 kMaxMagnitude = (u128(1) << 96) - 1;

  constexpr Decimal() = default;
  // Refused (nullopt) when the magnitude exceeds 96 bits or the scale 28.
  static std::optional<Decimal> from_parts(bool negative, uint32_t scale, u128 magnitude);
  static Decimal from_i64(int64_t v);
  // Exact parse of [+-]digits[.digits] with '_' separators after the first digit.
  static std::optional<Decimal> parse(std::string_view text);
  // Keeps every binary digit that fits; nullopt for magnitudes of 2^96 or more.
  // The caller refuses NaN and infinities first.
  static std::optional<Decimal> from_f64(double x);

  bool is_negative() const { return (flags_ >> 31) != 0; }
  uint32_t scale() const { return (flags_ >> 16) & 0xff; }
  u128 magnitude() const { return (u128(hi_) << 64) | (u128(mid_) << 32) | lo_; }
  bool is_zero() const { return lo_ == 0 && mid_ == 0 && hi_ == 0; }
  // The words as the hash writes them: flags, low, middle, high.
  uint32_t flags_word() const { return flags_; }
  uint32_t lo() const { return lo_; }
  uint32_t mid() const { return mid_; }
  uint32_t hi() const { return hi_; }

  Decimal neg() const;
  Decimal abs() const;

  std::optional<Decimal> checked_add(const Decimal& o) const;
  std::optional<Decimal> checked_sub(const Decimal& o) const;
  std::optional<Decimal> checked_mul(const Decimal& o) const;
  std::optional<Decimal> checked_div(const Decimal& o) const;
  std::optional<Decimal> checked_rem(const Decimal& o) const;
  std::optional<Decimal> checked_div_euclid(const Decimal& o) const;
  std::optional<Decimal> checked_rem_euclid(const Decimal& o) const;
  // Integer power by repeated checked multiplication; negative n divides 1 by it.
  std::optional<Decimal> checked_powi(int64_t n) const;
  // Half away from zero at `digits` places (negative: tens, hundreds, ...).
  std::optional<Decimal> round(int32_t digits) const;
  Decimal trunc() const;
  Decimal floor() const;
  Decimal ceil() const;
  Decimal fract() const;
  double to_f64() const;
  // The signed integer value when the truncation fits in 64 bits.
  std::optional<int64_t> trunc_to_i64() const;

  std::strong_ordering cmp(const Decimal& o) const;
  friend bool operator==(const Decimal& a, const Decimal& b) { return a.cmp(b) == 0; }
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) { return a.cmp(b); }

  // Digits with the point, U+2212 for a negative sign ("−2.5", "0.00").
  std::string display() const;
  // The digits with an ASCII '-' ("-2.5", "-0").
  std::string digits() const;

 private:
  void set(bool negative, uint32_t scale, u128 magnitude);
  uint32_t flags_ = 0, lo_ = 0, mid_ = 0, hi_ = 0;
};

}  // namespace lanyx_library::foundations
