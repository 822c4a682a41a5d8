// The calc module: call wrappers, parameter records and the module itself.
#include <cmath>

#include "call.hpp"
#include "lanyx_library/foundations/calc.hpp"
#include "lanyx_library/foundations/ty.hpp"

namespace lanyx_library::foundations::calc {
namespace {

CastInfo num_in() { return Cast<Num>::input(); }
CastInfo decnum_in() { return Cast<DecNum>::input(); }
CastInfo angle_in() { return Cast<AngleLike>::input(); }
CastInfo float_in() { return CastInfo::type(types::kFloat); }
CastInfo int_in() { return CastInfo::type(types::kInt); }
CastInfo abs_in() { return Cast<ToAbs>::input(); }
CastInfo any_in() { return CastInfo::any(); }
CastInfo float_out() { return CastInfo::type(types::kFloat); }
CastInfo int_out() { return CastInfo::type(types::kInt); }
CastInfo bool_out() { return CastInfo::type(types::kBool); }
CastInfo angle_out() { return CastInfo::type(types::kAngle); }
CastInfo decnum_out() { return Cast<DecNum>::input(); }
Value ten() { return Value::float_(10.0); }
Value two() { return Value::float_(2.0); }
Value zero() { return Value::integer(0); }

SourceResult<Value> wrap(SourceResult<double> r) {
  if (!r) return diag::fail(std::move(r).error());
  return Value::float_(*r);
}
SourceResult<Value> wrap(SourceResult<DecNum> r) {
  if (!r) return diag::fail(std::move(r).error());
  return r->into_value();
}
SourceResult<Value> wrap(SourceResult<Angle> r) {
  if (!r) return diag::fail(std::move(r).error());
  return Value::angle(*r);
}
SourceResult<Value> wrap(SourceResult<int64_t> r) {
  if (!r) return diag::fail(std::move(r).error());
  return Value::integer(*r);
}
SourceResult<Value> at_call(Span call, StrResult<int64_t> r) {
  if (!r) return Diagnostics{diag::SourceDiagnostic::error(call, r.error())};
  return Value::integer(*r);
}

#define PARAM(n, doc, in) {n, doc, in, nullptr, true, false, false, true, false}

// ---- abs

SourceResult<Value> abs_call(Engine&, Args& a) {
  LANYX_TRY_ARG(v, args::expect<ToAbs>(a, "value"));
  LANYX_FINISH(a);
  return std::move(v.v);
}

// ---- powers and logarithms

SourceResult<Value> pow_call(Engine&, Args& a) {
  LANYX_TRY_ARG(base, args::expect<DecNum>(a, "base"));
  LANYX_TRY_ARG(exponent, args::expect_spanned<Num>(a, "exponent"));
  LANYX_FINISH(a);
  return wrap(pow(a.span, base, exponent));
}
SourceResult<Value> exp_call(Engine&, Args& a) {
  LANYX_TRY_ARG(e, args::expect_spanned<Num>(a, "exponent"));
  LANYX_FINISH(a);
  return wrap(exp(a.span, e));
}
SourceResult<Value> sqrt_call(Engine&, Args& a) {
  LANYX_TRY_ARG(v, args::expect_spanned<Num>(a, "value"));
  LANYX_FINISH(a);
  double x = v.v.as_float();
  if (x < 0.0) return Diagnostics{diag::SourceDiagnostic::error(v.span, "cannot take square root of negative number")};
  return Value::float_(std::sqrt(x));
}
SourceResult<Value> root_call(Engine&, Args& a) {
  LANYX_TRY_ARG(r, args::expect<double>(a, "radicand"));
  LANYX_TRY_ARG(n, args::expect_spanned<int64_t>(a, "index"));
  LANYX_FINISH(a);
  return wrap(root(r, n));
}

template <double (*F)(double)>
SourceResult<Value> trig_call(Engine&, Args& a) {
  LANYX_TRY_ARG(v, args::expect<AngleLike>(a, "angle"));
  LANYX_FINISH(a);
  return Value::float_(F(v.radians()));
}
double sin_f(double x) { return std::sin(x); }
double cos_f(double x) { return std::cos(x); }
double tan_f(double x) { return std::tan(x); }

SourceResult<Value> asin_call(Engine&, Args& a) {
  LANYX_TRY_ARG(v, args::expect_spanned<Num>(a, "value"));
  LANYX_FINISH(a);
  return wrap(asin(v));
}
SourceResult<Value> acos_call(Engine&, Args& a) {
  LANYX_TRY_ARG(v, args::expect_spanned<Num>(a, "value"));
  LANYX_FINISH(a);
  return wrap(acos(v));
}
SourceResult<Value> atan_call(Engine&, Args& a) {
  LANYX_TRY_ARG(v, args::expect<Num>(a, "value"));
  LANYX_FINISH(a);
  return Value::angle({Scalar(std::atan(v.as_float()))});
}
SourceResult<Value> atan2_call(Engine&, Args& a) {
  LANYX_TRY_ARG(x, args::expect<Num>(a, "x"));
  LANYX_TRY_ARG(y, args::expect<Num>(a, "y"));
  LANYX_FINISH(a);
  return Value::angle({Scalar(std::atan2(y.as_float(), x.as_float()))});
}

template <double (*F)(double)>
SourceResult<Value> float_fn_call(Engine&, Args& a) {
  LANYX_TRY_ARG(v, args::expect<double>(a, "value"));
  LANYX_FINISH(a);
  return Value::float_(F(v));
}
double sinh_f(double x) { return std::sinh(x); }
double cosh_f(double x) { return std::cosh(x); }
double tanh_f(double x) { return std::tanh(x); }
double asinh_f(double x) { return std::asinh(x); }
double erf_f(double x) { return std::erf(x); }

SourceResult<Value> acosh_call(Engine&, Args& a) {
  LANYX_TRY_ARG(v, args::expect_spanned<double>(a, "value"));
  LANYX_FINISH(a);
  return wrap(acosh(v));
}
SourceResult<Value> atanh_call(Engine&, Args& a) {
  LANYX_TRY_ARG(v, args::expect_spanned<double>(a, "value"));
  LANYX_FINISH(a);
  return wrap(atanh(v));
}
SourceResult<Value> log_call(Engine&, Args& a) {
  LANYX_TRY_ARG(v, args::expect_spanned<Num>(a, "value"));
  LANYX_TRY_ARG(base, args::named_spanned<double>(a, "base"));
  LANYX_FINISH(a);
  return wrap(log(a.span, v, base.value_or(Spanned<double>{10.0, Span::detached()})));
}
SourceResult<Value> ln_call(Engine&, Args& a) {
  LANYX_TRY_ARG(v, args::expect_spanned<Num>(a, "value"));
  LANYX_FINISH(a);
  return wrap(ln(a.span, v));
}

// ---- integer functions

StrResult<int64_t> checked_signed(uint64_t v) {
  if (v > uint64_t(INT64_MAX)) return std::string("the result is too large");
  return int64_t(v);
}

SourceResult<Value> fact_call(Engine&, Args& a) {
  LANYX_TRY_ARG(n, args::expect<uint64_t>(a, "number"));
  LANYX_FINISH(a);
  uint64_t r = 1;
  for (uint64_t i = 2; i <= n; ++i) {
    if (__builtin_mul_overflow(r, i, &r)) return at_call(a.span, std::string("the result is too large"));
  }
  return at_call(a.span, checked_signed(r));
}
SourceResult<Value> perm_call(Engine&, Args& a) {
  LANYX_TRY_ARG(n, args::expect<uint64_t>(a, "base"));
  LANYX_TRY_ARG(k, args::expect<uint64_t>(a, "numbers"));
  LANYX_FINISH(a);
  if (k > n) return Value::integer(0);
  uint64_t r = 1;
  for (uint64_t i = n - k + 1; i <= n && k > 0; ++i) {
    if (__builtin_mul_overflow(r, i, &r)) return at_call(a.span, std::string("the result is too large"));
    if (i == UINT64_MAX) break;
  }
  return at_call(a.span, checked_signed(r));
}
SourceResult<Value> binom_call(Engine&, Args& a) {
  LANYX_TRY_ARG(n, args::expect<uint64_t>(a, "n"));
  LANYX_TRY_ARG(k, args::expect<uint64_t>(a, "k"));
  LANYX_FINISH(a);
  if (k > n) return Value::integer(0);
  uint64_t kk = std::min(k, n - k);
  uint64_t r = 1, m = n;
  for (uint64_t i = 1; i <= kk; ++i) {
    if (__builtin_mul_overflow(r, m, &r)) return at_call(a.span, std::string("the result is too large"));
    r /= i;
    --m;
  }
  return at_call(a.span, checked_signed(r));
}

SourceResult<Value> read_two_ints(Args& a, int64_t& x, int64_t& y) {
  LANYX_TRY_ARG(first, args::eat<int64_t>(a));
  if (!first) return args::missing_argument(a, "a");
  LANYX_TRY_ARG(second, args::eat<int64_t>(a));
  if (!second) return args::missing_argument(a, "b");
  LANYX_FINISH(a);
  x = *first;
  y = *second;
  return Value();
}

SourceResult<Value> gcd_call(Engine&, Args& a) {
  int64_t x = 0, y = 0;
  auto read = read_two_ints(a, x, y);
  if (!read) return read;
  while (y != 0) {
    if (x == INT64_MIN && y == -1) return at_call(a.span, std::string("the result is too large"));
    int64_t t = x % y;
    x = y;
    y = t;
  }
  if (x == INT64_MIN) return at_call(a.span, std::string("the result is too large"));
  return Value::integer(x < 0 ? -x : x);
}
SourceResult<Value> lcm_call(Engine&, Args& a) {
  int64_t x = 0, y = 0;
  auto read = read_two_ints(a, x, y);
  if (!read) return read;
  return at_call(a.span, lcm(x, y));
}

template <bool Even>
SourceResult<Value> parity_call(Engine&, Args& a) {
  LANYX_TRY_ARG(v, args::eat<int64_t>(a));
  if (!v) return args::missing_argument(a, "value");
  LANYX_FINISH(a);
  bool even = (uint64_t(*v) & 1) == 0;
  return Value::boolean(Even ? even : !even);
}

template <SourceResult<DecNum> (*F)(Span, DecNum, Spanned<DecNum>)>
SourceResult<Value> division_call(Engine&, Args& a) {
  LANYX_TRY_ARG(x, args::expect<DecNum>(a, "dividend"));
  LANYX_TRY_ARG(y, args::expect_spanned<DecNum>(a, "divisor"));
  LANYX_FINISH(a);
  return wrap(F(a.span, x, y));
}
SourceResult<Value> quo_call(Engine&, Args& a) {
  LANYX_TRY_ARG(x, args::expect<DecNum>(a, "dividend"));
  LANYX_TRY_ARG(y, args::expect_spanned<DecNum>(a, "divisor"));
  LANYX_FINISH(a);
  return wrap(quo(a.span, x, y));
}

// ---- rounding, extrema, norm

template <StrResult<int64_t> (*F)(DecNum)>
SourceResult<Value> to_int_call(Engine&, Args& a) {
  LANYX_TRY_ARG(v, args::expect<DecNum>(a, "value"));
  LANYX_FINISH(a);
  return at_call(a.span, F(v));
}
SourceResult<Value> fract_call(Engine&, Args& a) {
  LANYX_TRY_ARG(v, args::expect<DecNum>(a, "value"));
  LANYX_FINISH(a);
  switch (v.tag) {
    case DecNum::Tag::Int: return Value::integer(0);
    case DecNum::Tag::Float: return Value::float_(v.f - std::trunc(v.f));
    case DecNum::Tag::Decimal: return Value::decimal(v.d.fract());
  }
  return Value();
}
SourceResult<Value> round_call(Engine&, Args& a) {
  LANYX_TRY_ARG(v, args::expect<DecNum>(a, "value"));
  LANYX_TRY_ARG(digits, args::named<int64_t>(a, "digits"));
  LANYX_FINISH(a);
  auto r = round(v, digits.value_or(0));
  if (!r) return Diagnostics{diag::SourceDiagnostic::error(a.span, r.error())};
  return r->into_value();
}
SourceResult<Value> clamp_call(Engine&, Args& a) {
  LANYX_TRY_ARG(v, args::expect<DecNum>(a, "value"));
  LANYX_TRY_ARG(lo, args::expect<DecNum>(a, "min"));
  LANYX_TRY_ARG(hi, args::expect_spanned<DecNum>(a, "max"));
  LANYX_FINISH(a);
  return wrap(clamp(a.span, v, lo, hi));
}
template <bool Min>
SourceResult<Value> minmax_call(Engine&, Args& a) {
  std::vector<Spanned<Value>> values;
  while (auto item = args::take_positional(a)) values.push_back({std::move(item->value), item->value_span});
  LANYX_FINISH(a);
  return minmax(a.span, std::move(values), Min ? std::strong_ordering::less : std::strong_ordering::greater);
}
SourceResult<Value> norm_call(Engine&, Args& a) {
  LANYX_TRY_ARG(p, args::named_spanned<double>(a, "p"));
  std::vector<double> values;
  Diagnostics errors;
  while (auto item = args::take_positional(a)) {
    auto f = Cast<double>::from_value(std::move(item->value));
    if (!f) {
      for (auto& d : diag::at(item->value_span, f.error())) errors.push_back(std::move(d));
    } else {
      values.push_back(*f);
    }
  }
  if (!errors.empty()) return errors;
  LANYX_FINISH(a);
  Spanned<double> pv = p.value_or(Spanned<double>{2.0, Span::detached()});
  return wrap(norm(pv.span, values, pv.v));
}

// ---- records

constexpr NativeParamInfo kAbsP[] = {PARAM("value", "The value whose absolute value to calculate.", abs_in)};
constexpr NativeParamInfo kPowP[] = {
    PARAM("base", "The base of the power.\n\nIf this is a decimal, the exponent can only be an integer.", decnum_in),
    PARAM("exponent", "The exponent of the power.", num_in)};
constexpr NativeParamInfo kExpP[] = {PARAM("exponent", "The exponent of the power.", num_in)};
constexpr NativeParamInfo kSqrtP[] = {PARAM("value", "The number whose square root to calculate. Must be non-negative.", num_in)};
constexpr NativeParamInfo kRootP[] = {PARAM("radicand", "The expression to take the root of.", float_in),
                                      PARAM("index", "The value of $n$.", int_in)};
constexpr NativeParamInfo kSinP[] = {PARAM("angle", "The angle whose sine to calculate.", angle_in)};
constexpr NativeParamInfo kCosP[] = {PARAM("angle", "The angle whose cosine to calculate.", angle_in)};
constexpr NativeParamInfo kTanP[] = {PARAM("angle", "The angle whose tangent to calculate.", angle_in)};
constexpr NativeParamInfo kAsinP[] = {PARAM("value", "The number whose arcsine to calculate. Must be between $-1$ and $1$.", num_in)};
constexpr NativeParamInfo kAcosP[] = {PARAM("value", "The number whose arccosine to calculate. Must be between $-1$ and $1$.", num_in)};
constexpr NativeParamInfo kAtanP[] = {PARAM("value", "The number whose arctangent to calculate.", num_in)};
constexpr NativeParamInfo kAtan2P[] = {PARAM("x", "The $x$ coordinate.", num_in), PARAM("y", "The $y$ coordinate.", num_in)};
constexpr NativeParamInfo kSinhP[] = {PARAM("value", "The hyperbolic angle whose hyperbolic sine to calculate.", float_in)};
constexpr NativeParamInfo kCoshP[] = {PARAM("value", "The hyperbolic angle whose hyperbolic cosine to calculate.", float_in)};
constexpr NativeParamInfo kTanhP[] = {PARAM("value", "The hyperbolic angle whose hyperbolic tangent to calculate.", float_in)};
constexpr NativeParamInfo kAsinhP[] = {PARAM("value", "The number whose inverse hyperbolic sine to calculate.", float_in)};
constexpr NativeParamInfo kAcoshP[] = {PARAM("value", "The number whose inverse hyperbolic cosine to calculate. Must be greater\nthan or equal to $1$.", float_in)};
constexpr NativeParamInfo kAtanhP[] = {PARAM("value", "The number whose inverse hyperbolic tangent to calculate. Must be\nbetween $-1$ and $1$ (exclusive).", float_in)};
constexpr NativeParamInfo kLogP[] = {
    PARAM("value", "The number whose logarithm to calculate. Must be strictly positive.", num_in),
    {"base", "The base of the logarithm. May not be zero.", float_in, ten, false, true, false, false, false}};
constexpr NativeParamInfo kLnP[] = {PARAM("value", "The number whose logarithm to calculate. Must be strictly positive.", num_in)};
constexpr NativeParamInfo kErfP[] = {PARAM("value", "The number at which to calculate the error function.", float_in)};
constexpr NativeParamInfo kFactP[] = {PARAM("number", "The number whose factorial to calculate. Must be non-negative.", int_in)};
constexpr NativeParamInfo kPermP[] = {
    PARAM("base", "The value of $n$: The number of items to choose from. Must be\nnon-negative.", int_in),
    PARAM("numbers", "The value of $k$: The number of items to choose. Must be non-negative.", int_in)};
constexpr NativeParamInfo kBinomP[] = {
    PARAM("n", "The value of $n$: The numbers of items to choose from. Must be\nnon-negative.", int_in),
    PARAM("k", "The value of $k$: The number of items to choose. Must be non-negative.", int_in)};
constexpr NativeParamInfo kGcdP[] = {PARAM("a", "The first integer.", int_in), PARAM("b", "The second integer.", int_in)};
constexpr NativeParamInfo kEvenP[] = {PARAM("value", "The number to check for evenness.", int_in)};
constexpr NativeParamInfo kOddP[] = {PARAM("value", "The number to check for oddness.", int_in)};
constexpr NativeParamInfo kFloorP[] = {PARAM("value", "The number to round down.", decnum_in)};
constexpr NativeParamInfo kCeilP[] = {PARAM("value", "The number to round up.", decnum_in)};
constexpr NativeParamInfo kTruncP[] = {PARAM("value", "The number to truncate.", decnum_in)};
constexpr NativeParamInfo kRoundP[] = {
    PARAM("value", "The number to round.", decnum_in),
    {"digits",
     "If positive, the number of decimal places.\n\nIf negative, the number of significant integer digits that should be\nremoved before the decimal point.",
     int_in, zero, false, true, false, false, false}};
constexpr NativeParamInfo kClampP[] = {PARAM("value", "The number to clamp.", decnum_in),
                                       PARAM("min", "The inclusive minimum value.", decnum_in),
                                       PARAM("max", "The inclusive maximum value.", decnum_in)};
constexpr NativeParamInfo kMinP[] = {{"values", "The sequence of values from which to extract the minimum. Must not be\nempty.", any_in, nullptr, true, false, true, true, false}};
constexpr NativeParamInfo kMaxP[] = {{"values", "The sequence of values from which to extract the maximum. Must not be\nempty.", any_in, nullptr, true, false, true, true, false}};
constexpr NativeParamInfo kRemP[] = {PARAM("dividend", "The dividend of the remainder.", decnum_in),
                                     PARAM("divisor", "The divisor of the remainder.", decnum_in)};
constexpr NativeParamInfo kDivP[] = {PARAM("dividend", "The dividend of the division.", decnum_in),
                                     PARAM("divisor", "The divisor of the division.", decnum_in)};
constexpr NativeParamInfo kQuoP[] = {PARAM("dividend", "The dividend of the quotient.", decnum_in),
                                     PARAM("divisor", "The divisor of the quotient.", decnum_in)};
constexpr NativeParamInfo kNormP[] = {
    {"p", "The value of $p$. Must be greater than zero.\n\nThe default value of `{2.0}` corresponds to the Euclidean norm:\n$ sqrt(sum_(i=1)^n x_i^2) $",
     float_in, two, false, true, false, false, false},
    {"values", "The sequence of values to calculate the $p$-norm of. Returns `{0.0}`\nif empty.", float_in, nullptr, true,
     false, true, true, false}};
constexpr std::string_view kRemEuclidKeywords[] = {"modulo", "modulus"};

#define FN(id, call, name, title, docs, params, out) \
  const NativeFuncData id{call, name, title, docs, {}, params, out};

FN(kAbs, abs_call, "abs", "Absolute", "Calculates the absolute value of a numeric value.", kAbsP, any_in)
FN(kPow, pow_call, "pow", "Power", "Raises a value to some exponent.", kPowP, decnum_out)
FN(kExp, exp_call, "exp", "Exponential", "Raises a value to some exponent of $e$.", kExpP, float_out)
FN(kSqrt, sqrt_call, "sqrt", "Square Root", "Calculates the square root of a number.", kSqrtP, float_out)
FN(kRoot, root_call, "root", "Root", "Calculates the real $n$#super[th] root of a number.", kRootP, float_out)
FN(kSin, trig_call<sin_f>, "sin", "Sine", "Calculates the sine of an angle.", kSinP, float_out)
FN(kCos, trig_call<cos_f>, "cos", "Cosine", "Calculates the cosine of an angle.", kCosP, float_out)
FN(kTan, trig_call<tan_f>, "tan", "Tangent", "Calculates the tangent of an angle.", kTanP, float_out)
FN(kAsin, asin_call, "asin", "Arcsine", "Calculates the arcsine of a number.", kAsinP, angle_out)
FN(kAcos, acos_call, "acos", "Arccosine", "Calculates the arccosine of a number.", kAcosP, angle_out)
FN(kAtan, atan_call, "atan", "Arctangent", "Calculates the arctangent of a number.", kAtanP, angle_out)
FN(kAtan2, atan2_call, "atan2", "Four-quadrant Arctangent", "Calculates the four-quadrant arctangent of a coordinate.", kAtan2P, angle_out)
FN(kSinh, float_fn_call<sinh_f>, "sinh", "Hyperbolic Sine", "Calculates the hyperbolic sine of a hyperbolic angle.", kSinhP, float_out)
FN(kCosh, float_fn_call<cosh_f>, "cosh", "Hyperbolic Cosine", "Calculates the hyperbolic cosine of a hyperbolic angle.", kCoshP, float_out)
FN(kTanh, float_fn_call<tanh_f>, "tanh", "Hyperbolic Tangent", "Calculates the hyperbolic tangent of a hyperbolic angle.", kTanhP, float_out)
FN(kAsinh, float_fn_call<asinh_f>, "asinh", "Inverse Hyperbolic Sine", "Calculates the inverse hyperbolic sine of a number.", kAsinhP, float_out)
FN(kAcosh, acosh_call, "acosh", "Inverse Hyperbolic Cosine", "Calculates the inverse hyperbolic cosine of a number.", kAcoshP, float_out)
FN(kAtanh, atanh_call, "atanh", "Inverse Hyperbolic Tangent", "Calculates the inverse hyperbolic tangent of a number.", kAtanhP, float_out)
FN(kLog, log_call, "log", "Logarithm", "Calculates the logarithm of a number.", kLogP, float_out)
FN(kLn, ln_call, "ln", "Natural Logarithm", "Calculates the natural logarithm of a number.", kLnP, float_out)
FN(kErf, float_fn_call<erf_f>, "erf", "Error Function", "Applies the error function to a number.", kErfP, float_out)
FN(kFact, fact_call, "fact", "Factorial", "Calculates the factorial of a number.", kFactP, int_out)
FN(kPerm, perm_call, "perm", "Permutation", "Calculates a permutation.", kPermP, int_out)
FN(kBinom, binom_call, "binom", "Binomial", "Calculates a binomial coefficient.", kBinomP, int_out)
FN(kGcd, gcd_call, "gcd", "Greatest Common Divisor", "Calculates the greatest common divisor of two integers.", kGcdP, int_out)
FN(kLcm, lcm_call, "lcm", "Least Common Multiple", "Calculates the least common multiple of two integers.", kGcdP, int_out)
FN(kFloor, to_int_call<floor>, "floor", "Floor", "Rounds a number down to the nearest integer.", kFloorP, int_out)
FN(kCeil, to_int_call<ceil>, "ceil", "Ceil", "Rounds a number up to the nearest integer.", kCeilP, int_out)
FN(kTrunc, to_int_call<trunc>, "trunc", "Truncate", "Returns the integer part of a number.", kTruncP, int_out)
FN(kFract, fract_call, "fract", "Fractional", "Returns the fractional part of a number.", kTruncP, decnum_out)
FN(kRound, round_call, "round", "Round", "Rounds a number to the nearest integer.\n\nHalf-integers are rounded away from zero.", kRoundP, decnum_out)
FN(kClamp, clamp_call, "clamp", "Clamp", "Clamps a number between a minimum and maximum value.", kClampP, decnum_out)
FN(kMin, minmax_call<true>, "min", "Minimum", "Determines the minimum of a sequence of values.", kMinP, any_in)
FN(kMax, minmax_call<false>, "max", "Maximum", "Determines the maximum of a sequence of values.", kMaxP, any_in)
FN(kEven, parity_call<true>, "even", "Even", "Determines whether an integer is even.", kEvenP, bool_out)
FN(kOdd, parity_call<false>, "odd", "Odd", "Determines whether an integer is odd.", kOddP, bool_out)
FN(kRem, division_call<rem>, "rem", "Remainder", "Calculates the remainder of two numbers.", kRemP, decnum_out)
FN(kDivEuclid, division_call<div_euclid>, "div-euclid", "Euclidean Division", "Performs euclidean division of two numbers.", kDivP, decnum_out)
const NativeFuncData kRemEuclid{division_call<rem_euclid>, "rem-euclid", "Euclidean Remainder",
                                "This calculates the least nonnegative remainder of a division.", kRemEuclidKeywords,
                                kRemP, decnum_out};
FN(kQuo, quo_call, "quo", "Quotient", "Calculates the quotient (floored division) of two numbers.", kQuoP, int_out)
FN(kNorm, norm_call, "norm", "\U0001D45D-Norm", "Calculates the $p$-norm of a sequence of values.", kNormP, float_out)
#undef FN

constexpr const NativeFuncData* kAll[] = {
    &kAbs, &kPow, &kExp, &kSqrt, &kRoot, &kSin, &kCos, &kTan, &kAsin, &kAcos, &kAtan, &kAtan2, &kSinh, &kCosh,
    &kTanh, &kAsinh, &kAcosh, &kAtanh, &kLog, &kLn, &kErf, &kFact, &kPerm, &kBinom, &kGcd, &kLcm, &kFloor, &kCeil,
    &kTrunc, &kFract, &kRound, &kClamp, &kMin, &kMax, &kEven, &kOdd, &kRem, &kDivEuclid, &kRemEuclid, &kQuo, &kNorm,
};
static_assert(sizeof(kAll) / sizeof(kAll[0]) == 41);

}  // namespace

Module module() {
  auto rec = Arc<ModuleRecord>::make();
  for (const NativeFuncData* f : kAll) rec->scope.define(f);
  rec->scope.bind_value(Str("inf"), Value::float_(HUGE_VAL));
  rec->scope.bind_value(Str("pi"), Value::float_(3.141592653589793));
  rec->scope.bind_value(Str("tau"), Value::float_(6.283185307179586));
  rec->scope.bind_value(Str("e"), Value::float_(2.718281828459045));
  return Module{Str("calc"), std::move(rec)};
}

}  // namespace lanyx_library::foundations::calc
