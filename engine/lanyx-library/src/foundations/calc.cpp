// The calc module's argument types and the computations behind its functions.
#include "lanyx_library/foundations/calc.hpp"

#include <cmath>
#include <cstring>

#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_utils/numeric.hpp"

namespace lanyx_library::foundations {

// The kinds listed here, in castable and in from_value have to agree: input also words the error
// for a value that from_value turns away.
CastInfo Cast<calc::Num>::input() { return CastInfo::type(types::kInt) + CastInfo::type(types::kFloat); }
bool Cast<calc::Num>::castable(const Value& v) { return v.is(Kind::Int) || v.is(Kind::Float); }
HintedResult<calc::Num> Cast<calc::Num>::from_value(Value v) {
  // The flag selects the live member: an integer keeps its exact 64-bit value in the second field,
  // and the float field is just filler.
  if (v.is(Kind::Int)) return calc::Num{true, v.as_int(), 0};
  if (v.is(Kind::Float)) return calc::Num{false, 0, v.as_float()};
  return input().error(v);
}

CastInfo Cast<calc::DecNum>::input() {
  return CastInfo::type(types::kInt) + CastInfo::type(types::kFloat) + CastInfo::type(types::kDecimal);
}
bool Cast<calc::DecNum>::castable(const Value& v) {
  return v.is(Kind::Int) || v.is(Kind::Float) || v.is(Kind::Decimal);
}
HintedResult<calc::DecNum> Cast<calc::DecNum>::from_value(Value v) {
  // Each kind keeps its own representation instead of being widened at once, so that later
  // arithmetic can stay exact for integers and decimals.
  if (v.is(Kind::Int)) return calc::DecNum::of_int(v.as_int());
  if (v.is(Kind::Float)) return calc::DecNum::of_float(v.as_float());
  if (v.is(Kind::Decimal)) return calc::DecNum::of_decimal(v.as_decimal());
  return input().error(v);
}

CastInfo Cast<calc::AngleLike>::input() {
  return CastInfo::type(types::kInt) + CastInfo::type(types::kFloat) + CastInfo::type(types::kAngle);
}
bool Cast<calc::AngleLike>::castable(const Value& v) {
  return v.is(Kind::Int) || v.is(Kind::Float) || v.is(Kind::Angle);
}
HintedResult<calc::AngleLike> Cast<calc::AngleLike>::from_value(Value v) {
  using T = calc::AngleLike::Tag;
  if (v.is(Kind::Int)) return calc::AngleLike{T::Int, v.as_int(), 0};
  if (v.is(Kind::Float)) return calc::AngleLike{T::Float, 0, v.as_float()};
  // An angle is reduced to its number in radians; the tag remembers that it came from an angle and
  // not from a plain float.
  if (v.is(Kind::Angle)) return calc::AngleLike{T::Angle, 0, v.as_angle().rad.get()};
  return input().error(v);
}

CastInfo Cast<calc::ToAbs>::input() {
  return CastInfo::type(types::kInt) + CastInfo::type(types::kFloat) + CastInfo::type(types::kLength) +
         CastInfo::type(types::kAngle) + CastInfo::type(types::kRatio) + CastInfo::type(types::kFraction) +
         CastInfo::type(types::kDecimal);
}
bool Cast<calc::ToAbs>::castable(const Value& v) {
  switch (v.kind()) {
    case Kind::Int: case Kind::Float: case Kind::Length: case Kind::Angle: case Kind::Ratio: case Kind::Fraction:
    case Kind::Decimal:
      return true;
    default:
      return false;
  }
}
HintedResult<calc::ToAbs> Cast<calc::ToAbs>::from_value(Value v) {
  switch (v.kind()) {
    case Kind::Int:
      // The range of int64_t is lopsided: negating INT64_MIN would give 2^63, which does not fit
      // and is undefined behaviour in C++.
      if (v.as_int() == INT64_MIN) return HintedString("the result is too large");
      return calc::ToAbs{Value::integer(v.as_int() < 0 ? -v.as_int() : v.as_int())};
    case Kind::Float: return calc::ToAbs{Value::float_(std::fabs(v.as_float()))};
    case Kind::Length: {
      const Length& l = v.as_length();
      // With both parts present the sign depends on the font size: -10pt + 1em is negative at 8pt
      // and positive at 12pt. With at most one nonzero part, taking the magnitude of each part is
      // exact.
      if (l.abs.get() != 0.0 && l.em.get() != 0.0) return HintedString("cannot take absolute value of this length");
      return calc::ToAbs{Value::length({Scalar(std::fabs(l.abs.get())), Scalar(std::fabs(l.em.get()))})};
    }
    case Kind::Angle: return calc::ToAbs{Value::angle({Scalar(std::fabs(v.as_angle().rad.get()))})};
    case Kind::Ratio: return calc::ToAbs{Value::ratio({Scalar(std::fabs(v.as_ratio().v.get()))})};
    case Kind::Fraction: return calc::ToAbs{Value::fraction({Scalar(std::fabs(v.as_fraction().v.get()))})};
    case Kind::Decimal: return calc::ToAbs{Value::decimal(v.as_decimal().abs())};
    default: return input().error(v);
  }
}

namespace calc {

namespace {
// Wraps a single error in the list form that SourceResult functions return on failure.
Diagnostics err(Span s, std::string msg) { return {diag::SourceDiagnostic::error(s, std::move(msg))}; }
// Returned as it stands from a StrResult function, this string becomes the error branch; with a
// span it goes through err.
const std::string kTooLarge = "the result is too large";

bool fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
bool zero_or_normal(double x) { return x == 0.0 || std::isnormal(x); }
}  // namespace

bool DecNum::is_zero() const {
  switch (tag) {
    case Tag::Int: return i == 0;
    // Negative zero compares equal to 0.0, so it counts as zero here and is refused as a divisor
    // too.
    case Tag::Float: return f == 0.0;
    case Tag::Decimal: return d.is_zero();
  }
  return false;
}

std::optional<double> DecNum::as_float() const {
  switch (tag) {
    case Tag::Int: return double(i);
    case Tag::Float: return f;
    // A decimal yields no value because the conversion could lose digits; users have to ask for it
    // with an explicit cast.
    default: return std::nullopt;
  }
}

Value DecNum::into_value() const {
  switch (tag) {
    case Tag::Int: return Value::integer(i);
    case Tag::Float: return Value::float_(f);
    case Tag::Decimal: return Value::decimal(d);
  }
  return Value();
}

HintedString cant_apply_to_decimal_and_float() {
  HintedString h("cannot apply this operation to a decimal and a float");
  h.with_hint("if loss of precision is acceptable, explicitly cast the decimal to a float with `float(value)`");
  return h;
}

// ---- Powers, roots, logarithms.

namespace {
constexpr double kE = 2.718281828459045;

std::optional<Diagnostics> check_exponent(const Spanned<Num>& e) {
  // The 32-bit limit makes the later narrowing to int32_t in pow lossless and keeps its squaring
  // loop to at most 31 rounds.
  if (e.v.is_int && !fits32(e.v.i)) return err(e.span, "exponent is too large");
  if (!e.v.is_int && !zero_or_normal(e.v.f)) return err(e.span, "exponent may not be infinite, subnormal, or NaN");
  return std::nullopt;
}
}  // namespace

SourceResult<DecNum> pow(Span call, DecNum base, Spanned<Num> exponent) {
  double x = exponent.v.as_float();
  // This test comes first so that 0 to the power of 0 is refused for all three kinds of base,
  // before the integer loop could answer 1.
  if (x == 0.0 && base.is_zero()) return err(call, "zero to the power of zero is undefined");
  if (auto e = check_exponent(exponent)) return *e;
  // Exact integer power by repeated squaring. For 3^5, n = 5 gives r = 3 and b = 9, n = 2 gives b
  // = 81, and n = 1 gives r = 243. A negative exponent leaves the integers and is handled as a
  // float below.
  if (base.tag == DecNum::Tag::Int && exponent.v.is_int && exponent.v.i >= 0) {
    int64_t r = 1, b = base.i;
    int64_t n = exponent.v.i;
    while (n > 0) {
      if (n & 1) {
        if (__builtin_mul_overflow(r, b, &r)) return err(call, kTooLarge);
      }
      n >>= 1;
      // The square is needed only while bits of n remain. 2^32 ends with b = 2^32, whose square
      // would overflow although the result fits.
      if (n > 0 && __builtin_mul_overflow(b, b, &b)) return err(call, kTooLarge);
    }
    return DecNum::of_int(r);
  }
  if (base.tag == DecNum::Tag::Decimal) {
    // A fractional power of a decimal would need floating-point arithmetic, so a float exponent is
    // refused even when its value is whole.
    if (!exponent.v.is_int) return diag::at(call, cant_apply_to_decimal_and_float());
    auto p = base.d.checked_powi(exponent.v.i);
    if (!p) return err(call, kTooLarge);
    return DecNum::of_decimal(*p);
  }
  double a = base.tag == DecNum::Tag::Int ? double(base.i) : base.f;
  double r;
  // The constants e and 2 have dedicated functions that avoid the rounding error of a general
  // power. The comparison is exact, so only the very double in kE takes this branch.
  if (a == kE) {
    r = std::exp(x);
  } else if (a == 2.0) {
    r = std::exp2(x);
  } else if (exponent.v.is_int) {
    r = Scalar(a).powi(int32_t(exponent.v.i)).get();
    // Repeated squaring on the scalar maps NaN to 0, as the base does.
  } else {
    r = std::pow(a, x);
  }
  // Reached for example by (-1.0)^0.5. An infinite result is not refused here and is returned as a
  // float.
  if (std::isnan(r)) return err(call, "the result is not a real number");
  return DecNum::of_float(r);
}

SourceResult<double> exp(Span call, Spanned<Num> exponent) {
  if (auto e = check_exponent(exponent)) return *e;
  double r = std::exp(exponent.v.as_float());
  if (std::isnan(r)) return err(call, "the result is not a real number");
  return r;
}

SourceResult<double> root(double r, Spanned<int64_t> index) {
  int64_t n = index.v;
  if (n == 0) return err(index.span, "cannot take the 0th root of a number");
  // Written as a negated comparison so that NaN also goes this way and passes through std::pow.
  if (!(r < 0.0)) return std::pow(r, 1.0 / double(n));
  // std::pow gives NaN for a negative base with a fractional exponent, so the odd root is taken of
  // the magnitude and the sign put back: r = -8 with n = 3 gives -2. Comparing with 0 instead of 1
  // also accepts negative odd n, whose remainder is -1.
  if (n % 2 != 0) return -std::pow(-r, 1.0 / double(n));
  return err(index.span, "negative numbers do not have a real nth root when n is even");
}

SourceResult<Angle> asin(Spanned<Num> value) {
  double v = value.v.as_float();
  if (std::fabs(v) > 1.0) return err(value.span, "value must be between -1 and 1");
  return Angle{Scalar(std::asin(v))};
}

SourceResult<Angle> acos(Spanned<Num> value) {
  double v = value.v.as_float();
  if (std::fabs(v) > 1.0) return err(value.span, "value must be between -1 and 1");
  return Angle{Scalar(std::acos(v))};
}

SourceResult<double> acosh(Spanned<double> value) {
  if (value.v < 1.0) return err(value.span, "value must be greater than or equal to 1");
  return std::acosh(value.v);
}

SourceResult<double> atanh(Spanned<double> value) {
  // Unlike in asin, the ends are excluded, because atanh is infinite at -1 and 1.
  if (std::fabs(value.v) >= 1.0) return err(value.span, "value must be between -1 and 1 (exclusive)");
  return std::atanh(value.v);
}

SourceResult<double> log(Span call, Spanned<Num> value, Spanned<double> base) {
  double v = value.v.as_float(), b = base.v;
  if (v <= 0.0) return err(value.span, "value must be strictly positive");
  if (!std::isnormal(b)) return err(base.span, "base may not be zero, NaN, infinite, or subnormal");
  // The dedicated functions are more accurate than the quotient: log10(1000) is 3, while ln(1000)
  // / ln(10) comes out slightly below 3 in doubles.
  double r = b == kE ? std::log(v) : b == 2.0 ? std::log2(v) : b == 10.0 ? std::log10(v) : std::log(v) / std::log(b);
  // Catches the bases that pass the test above but define no logarithm: base 1 divides by log(1) =
  // 0, and a negative base gives NaN.
  if (!std::isfinite(r)) return err(call, "the result is not a real number");
  return r;
}

SourceResult<double> ln(Span call, Spanned<Num> value) {
  double v = value.v.as_float();
  if (v <= 0.0) return err(value.span, "value must be strictly positive");
  double r = std::log(v);
  if (std::isinf(r)) return err(call, "result close to -inf");
  return r;
}

// ---- Integer functions and division.

StrResult<int64_t> lcm(int64_t a, int64_t b) {
  auto abs_checked = [](int64_t v) -> StrResult<int64_t> {
    if (v == INT64_MIN) return kTooLarge;
    return v < 0 ? -v : v;
  };
  if (a == b) return abs_checked(a);
  int64_t x = a, y = b;
  while (y != 0) {
    // INT64_MIN % -1 overflows in C++ and traps on common processors, so the pair must be caught
    // before the remainder is taken.
    if (x == INT64_MIN && y == -1) return kTooLarge;
    int64_t t = x % y;
    x = y;
    y = t;
  }
  auto g = abs_checked(x);
  if (!g) return g;
  if (*g == 0) return int64_t(0);
  int64_t p;
  // Dividing before multiplying keeps the intermediate small. For 4 and 6 the divisor is 2, so p =
  // 4 / 2 * 6 = 12. The sign of p is dropped in the last step.
  if (__builtin_mul_overflow(a / *g, b, &p)) return kTooLarge;
  return abs_checked(p);
}

StrResult<int64_t> integral_to_int(DecNum n) {
  switch (n.tag) {
    case DecNum::Tag::Int: return n.i;
    case DecNum::Tag::Float:
      // The constant is 2^63, the first double above the int64_t range; casting a float that does
      // not fit is undefined. NaN compares false here, which is why it has its own branch, giving
      // 0.
      if (std::fabs(n.f) >= 9223372036854775808.0) return kTooLarge;
      if (std::isnan(n.f)) return int64_t(0);
      // The cast drops a fraction toward zero, so callers that want another rounding must apply it
      // first, as floor, ceil and quo do.
      return int64_t(n.f);
    case DecNum::Tag::Decimal: {
      auto t = n.d.trunc_to_i64();
      if (!t) return kTooLarge;
      return *t;
    }
  }
  return kTooLarge;
}

namespace {

enum class Arith { Int, Float, Decimal, Refused };

// Picks the arithmetic for a pair: integers join whichever kind the other side has, and a float
// never meets a decimal. The result decides which of to_dec and to_f may be used.
Arith combine(const DecNum& a, const DecNum& b) {
  using T = DecNum::Tag;
  if (a.tag == T::Int && b.tag == T::Int) return Arith::Int;
  if ((a.tag == T::Float && b.tag == T::Decimal) || (a.tag == T::Decimal && b.tag == T::Float)) return Arith::Refused;
  if (a.tag == T::Decimal || b.tag == T::Decimal) return Arith::Decimal;
  return Arith::Float;
}

// Must not be given a float: it would read the unused integer field. to_f has the same restriction
// for decimals.
Decimal to_dec(const DecNum& n) { return n.tag == DecNum::Tag::Decimal ? n.d : Decimal::from_i64(n.i); }
double to_f(const DecNum& n) { return n.tag == DecNum::Tag::Int ? double(n.i) : n.f; }

// The shared start of the division functions: the zero test of the divisor
// comes before the kind test.
std::optional<Diagnostics> division_checks(Span call, const DecNum& a, const Spanned<DecNum>& b, Arith& arith) {
  if (b.v.is_zero()) return err(b.span, "divisor must not be zero");
  // arith is set only once the divisor has passed, so callers must look at the returned error
  // before they switch on it. As Refused ends in an error, their default branch means Decimal.
  arith = combine(a, b.v);
  if (arith == Arith::Refused) return diag::at(call, cant_apply_to_decimal_and_float());
  return std::nullopt;
}

}  // namespace

SourceResult<DecNum> rem(Span call, DecNum a, Spanned<DecNum> b) {
  Arith k;
  if (auto e = division_checks(call, a, b, k)) return *e;
  switch (k) {
    // Any integer is divisible by -1, so 0 is the exact answer and the overflowing INT64_MIN % -1
    // is avoided. Otherwise the sign follows the dividend: -7 and 3 give -1.
    case Arith::Int: return DecNum::of_int(b.v.i == -1 ? 0 : a.i % b.v.i);
    case Arith::Float: return DecNum::of_float(std::fmod(to_f(a), to_f(b.v)));
    default: {
      auto r = to_dec(a).checked_rem(to_dec(b.v));
      if (!r) return err(call, "dividend too small compared to divisor");
      return DecNum::of_decimal(*r);
    }
  }
}

SourceResult<DecNum> div_euclid(Span call, DecNum a, Spanned<DecNum> b) {
  Arith k;
  if (auto e = division_checks(call, a, b, k)) return *e;
  switch (k) {
    case Arith::Int: {
      int64_t x = a.i, y = b.v.i;
      if (x == INT64_MIN && y == -1) return err(call, kTooLarge);
      int64_t q = x / y, r = x % y;
      // C++ division truncates toward zero, while the Euclidean remainder must not be negative. -7
      // / 3 goes from -2 to -3 and -7 / -3 from 2 to 3; both then leave 2.
      if (r < 0) q = y > 0 ? q - 1 : q + 1;
      return DecNum::of_int(q);
    }
    case Arith::Float: {
      double x = to_f(a), y = to_f(b.v);
      double q = std::trunc(x / y);
      // The same correction as for integers, with the sign taken from fmod, whose result follows
      // the dividend.
      if (std::fmod(x, y) < 0.0) q = y > 0.0 ? q - 1.0 : q + 1.0;
      return DecNum::of_float(q);
    }
    default: {
      auto q = to_dec(a).checked_div_euclid(to_dec(b.v));
      if (!q) return err(call, kTooLarge);
      return DecNum::of_decimal(*q);
    }
  }
}

SourceResult<DecNum> rem_euclid(Span call, DecNum a, Spanned<DecNum> b) {
  Arith k;
  if (auto e = division_checks(call, a, b, k)) return *e;
  switch (k) {
    case Arith::Int: {
      int64_t x = a.i, y = b.v.i;
      if (y == -1) return DecNum::of_int(0);
      int64_t r = x % y;
      if (r < 0) {
        // Wrapping addition of |y| gives the exact answer even for the
        // most negative divisor.
        uint64_t mag = y < 0 ? uint64_t(0) - uint64_t(y) : uint64_t(y);
        // -7 and 3 give -1 + 3 = 2. For x = -1 and y = INT64_MIN, mag is 2^63 and the sum is
        // INT64_MAX.
        r = int64_t(uint64_t(r) + mag);
      }
      return DecNum::of_int(r);
    }
    case Arith::Float: {
      double x = to_f(a), y = to_f(b.v);
      double r = std::fmod(x, y);
      if (r < 0.0) r += std::fabs(y);
      return DecNum::of_float(r);
    }
    default: {
      auto r = to_dec(a).checked_rem_euclid(to_dec(b.v));
      if (!r) return err(call, "dividend too small compared to divisor");
      return DecNum::of_decimal(*r);
    }
  }
}

SourceResult<int64_t> quo(Span call, DecNum a, Spanned<DecNum> b) {
  Arith k;
  if (auto e = division_checks(call, a, b, k)) return *e;
  DecNum q;
  switch (k) {
    case Arith::Int: {
      int64_t x = a.i, y = b.v.i;
      if (x == INT64_MIN && y == -1) return err(call, kTooLarge);
      int64_t t = x / y;
      // Rounds toward negative infinity, so it steps down when the signs differ and something is
      // left over: -7 and 2 give -3, then -4.
      if ((x % y != 0) && ((x < 0) != (y < 0))) t -= 1;
      return t;
    }
    case Arith::Float: q = DecNum::of_float(std::floor(to_f(a) / to_f(b.v))); break;
    default: {
      auto d = to_dec(a).checked_div(to_dec(b.v));
      if (!d) return err(call, kTooLarge);
      q = DecNum::of_decimal(d->floor());
    }
  }
  // Only floats and decimals get here, already floored; what remains is the range check on the way
  // to int64_t.
  auto r = integral_to_int(q);
  if (!r) return err(call, r.error());
  return *r;
}

// ---- Rounding, extrema, norm.

StrResult<int64_t> floor(DecNum v) {
  // An integer matches neither test and passes through unchanged; ceil and trunc are built the
  // same way.
  if (v.tag == DecNum::Tag::Float) v.f = std::floor(v.f);
  if (v.tag == DecNum::Tag::Decimal) v.d = v.d.floor();
  return integral_to_int(v);
}
StrResult<int64_t> ceil(DecNum v) {
  if (v.tag == DecNum::Tag::Float) v.f = std::ceil(v.f);
  if (v.tag == DecNum::Tag::Decimal) v.d = v.d.ceil();
  return integral_to_int(v);
}
StrResult<int64_t> trunc(DecNum v) {
  if (v.tag == DecNum::Tag::Float) v.f = std::trunc(v.f);
  if (v.tag == DecNum::Tag::Decimal) v.d = v.d.trunc();
  return integral_to_int(v);
}

StrResult<DecNum> round(DecNum v, int64_t digits) {
  // Saturates instead of narrowing directly, which would wrap: 65536 digits would turn into 0 and
  // round away the whole fraction.
  auto clamp16 = [](int64_t d) { return int16_t(d < -32768 ? -32768 : d > 32767 ? 32767 : d); };
  switch (v.tag) {
    case DecNum::Tag::Float: {
      double x = v.f;
      int16_t n = clamp16(digits);
      // Guard what the shared rounding refuses: a product that is no longer
      // finite keeps the value as it was.
      if (n > 0 && n < 15 && std::isfinite(x) && !std::isfinite(x * std::pow(10.0, n))) return DecNum::of_float(x);
      return DecNum::of_float(lanyx_utils::numeric::round_with_precision(x, n));
    }
    case DecNum::Tag::Int: {
      auto r = lanyx_utils::numeric::round_int_with_precision(v.i, clamp16(digits));
      if (!r) return kTooLarge;
      return DecNum::of_int(*r);
    }
    case DecNum::Tag::Decimal: {
      int32_t d = int32_t(digits < INT32_MIN ? INT32_MIN : digits > INT32_MAX ? INT32_MAX : digits);
      auto r = v.d.round(d);
      if (!r) return kTooLarge;
      return DecNum::of_decimal(*r);
    }
  }
  return kTooLarge;
}

SourceResult<DecNum> clamp(Span call, DecNum value, DecNum min, Spanned<DecNum> max) {
  using T = DecNum::Tag;
  // The order of the bounds first (a float against a decimal is not compared).
  Arith bk = combine(min, max.v);
  // Stays false for a float against a decimal; that mix is then refused by the test over all three
  // operands.
  bool greater = false;
  if (bk == Arith::Int) greater = min.i > max.v.i;
  else if (bk == Arith::Float) greater = to_f(min) > to_f(max.v);
  else if (bk == Arith::Decimal) greater = to_dec(min).cmp(to_dec(max.v)) > 0;
  if (greater) return err(max.span, "max must be greater than or equal to min");
  // The kind is settled across all three operands, so one float bound makes the result a float:
  // clamping 5 between 0 and 10.0 gives 5.0.
  bool any_float = value.tag == T::Float || min.tag == T::Float || max.v.tag == T::Float;
  bool any_dec = value.tag == T::Decimal || min.tag == T::Decimal || max.v.tag == T::Decimal;
  if (any_float && any_dec) return diag::at(call, cant_apply_to_decimal_and_float());
  if (!any_float && !any_dec) {
    return DecNum::of_int(value.i < min.i ? min.i : value.i > max.v.i ? max.v.i : value.i);
  }
  if (any_dec) {
    Decimal v = to_dec(value), lo = to_dec(min), hi = to_dec(max.v);
    if (v.cmp(lo) < 0) return DecNum::of_decimal(lo);
    if (v.cmp(hi) > 0) return DecNum::of_decimal(hi);
    return DecNum::of_decimal(v);
  }
  double v = to_f(value), lo = to_f(min), hi = to_f(max.v);
  // A NaN bound has no meaningful clamp; refuse it rather than guess.
  if (std::isnan(lo) || std::isnan(hi)) return err(call, "min and max must not be NaN");
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return DecNum::of_float(v);
}

SourceResult<Value> minmax(Span call, std::vector<Spanned<Value>> values, std::strong_ordering wanted) {
  if (values.empty()) return err(call, "expected at least one value");
  Value best = std::move(values[0].v);
  for (size_t i = 1; i < values.size(); ++i) {
    auto c = ops::compare(values[i].v, best);
    if (!c) return err(values[i].span, c.error());
    // Only a strict win replaces best, so among equal values the first one is kept. A single value
    // is returned without any comparison.
    if (*c == wanted) best = std::move(values[i].v);
  }
  return best;
}

SourceResult<double> norm(Span p_span, const std::vector<double>& values, double p) {
  if (p <= 0.0) return err(p_span, "p must be greater than zero");
  if (values.empty()) return 0.0;
  double m = 0.0;
  uint64_t mb = 0;
  for (double x : values) {
    double a = std::fabs(x);
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    // For doubles with the sign bit cleared, the order of the bit patterns is the numeric order,
    // and NaN sorts above infinity. A NaN among the values therefore becomes m, where a plain
    // comparison would skip it.
    if (bits > mb) {
      mb = bits;
      m = a;
    }
  }
  if (std::isinf(p) && p > 0) return m;
  // With all values zero the scaling below would compute 0 / 0.
  if (m == 0.0) return 0.0;
  double s = -0.0;
  // Dividing by the largest magnitude keeps the powers within range for very large inputs. For 3
  // and 4 with p = 2, m is 4, s = 0.5625 + 1 = 1.5625, and 4 * 1.25 gives 5.
  for (double x : values) s += std::pow(std::fabs(x) / m, p);
  return m * std::pow(s, 1.0 / p);
}

}  // namespace calc
}  // namespace lanyx_library::foundations
