#include "lanyx_utils/numeric.hpp"

#include <fmt/format.h>

#include "lanyx_utils/panic.hpp"

namespace lanyx_utils::numeric {
namespace {

constexpr double kPow10[] = {1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5,
                             1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,  1e3,  1e4,  1e5,  1e6,
                             1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13, 1e14, 1e15};

// Exact table entries where they exist, the library power beyond.
double pow10(int n) {
  if (n >= -15 && n <= 15) return kPow10[n + 15];
  return std::pow(10.0, double(n));
}

// Halves away from zero: the largest double below 0.5 added with the sign of
// x, then truncation. Unlike adding 0.5 this never rounds 0.49999999999999994
// up.
double round_half_away(double x) { return std::trunc(x + std::copysign(0.49999999999999994, x)); }

}  // namespace

Scalar Scalar::powi(int32_t n) const noexcept {
  double x = v_;
  double r = (n % 2 != 0) ? x : 1.0;
  int32_t e = n;
  while (e != -1 && e != 0 && e != 1) {
    e /= 2;
    x *= x;
    if (e % 2 != 0) r *= x;
  }
  if (n < 0) r = 1.0 / r;
  return Scalar(r);
}

double round_with_precision(double value, int16_t digits) {
  if (std::isinf(value) || std::isnan(value)) return value;
  if (digits == 0) return round_half_away(value);
  if (digits > 0) {
    if (digits >= 15 || std::fabs(value) >= 9007199254740992.0) return value;
    double f = pow10(digits);
    double s = value * f;
    if (!std::isfinite(s)) panic(fmt::format("{} * {} is not finite!", value, f));
    return round_half_away(s) / f;
  }
  if (digits < -308) return std::copysign(0.0, value);
  double f = pow10(-digits);
  return round_half_away(value / f) * f;
}

std::optional<int64_t> round_int_with_precision(int64_t value, int16_t digits) {
  if (digits >= 0) return value;
  int n = -int(digits);
  // 10^(n-1), or 0 when that is beyond the 64-bit range.
  int64_t scale = 1;
  int64_t base = 10;
  for (int e = n - 1; e > 0;) {
    if (e & 1) {
      if (__builtin_mul_overflow(scale, base, &scale)) return 0;
    }
    e >>= 1;
    if (e > 0 && __builtin_mul_overflow(base, base, &base)) return 0;
  }
  int64_t q = value / scale;
  if (q == 0) return 0;
  int64_t r = q % 10;  // sign of q
  int64_t rounded;
  if (r >= -4 && r <= 4) {
    rounded = q - r;
  } else {
    int64_t step = (10 - (r < 0 ? -r : r)) * (q < 0 ? -1 : 1);
    if (__builtin_add_overflow(q, step, &rounded)) return std::nullopt;
  }
  int64_t result;
  if (__builtin_mul_overflow(rounded, scale, &result)) return std::nullopt;
  return result;
}

}  // namespace lanyx_utils::numeric
