// The calc module: the functions, their records and the module itself.
#include <cmath>

#include "lanyx_library/foundations/calc.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/ty.hpp"

namespace lanyx_library::foundations::calc {
namespace {

constexpr std::string_view kFile = "foundations/calc";

// These small builders are handed to the records as functions, so a record stores just an address
// and the type description is made when it is called for.
CastInfo any_in() { return CastInfo::any(); }
CastInfo float_out() { return CastInfo::type(types::kFloat); }
CastInfo int_out() { return CastInfo::type(types::kInt); }
CastInfo bool_out() { return CastInfo::type(types::kBool); }
CastInfo angle_out() { return CastInfo::type(types::kAngle); }
// Reuses the argument cast's description, so a declared result of this kind lists integer, float
// and decimal in one place.
CastInfo decnum_out() { return Cast<DecNum>::input(); }
Value ten() { return Value::float_(10.0); }
Value two() { return Value::float_(2.0); }
// An integer, not a float, because round takes its digits as int64_t.
Value zero() { return Value::integer(0); }

Value angle_value(double rad) { return Value::angle({Scalar(rad)}); }
// Passes diagnostics on unchanged and turns a successful Angle into a Value, which is what the
// asin and acos records bind to.
SourceResult<Value> angle_result(SourceResult<Angle> r) {
  if (!r) return diag::fail(std::move(r).error());
  return Value::angle(*r);
}
// The constant of the same name in calc.cpp has internal linkage, so this translation unit needs
// its own.
const std::string kTooLarge = "the result is too large";

// ---- abs

Value abs_(ToAbs value) { return std::move(value.v); }

// ---- powers and logarithms

SourceResult<double> sqrt_(Spanned<Num> value) {
  double x = value.v.as_float();
  // The test is strict, so zero and negative zero are accepted. It works on the converted double,
  // for integers and floats alike.
  if (x < 0.0) return Diagnostics{diag::SourceDiagnostic::error(value.span, "cannot take square root of negative number")};
  return std::sqrt(x);
}

// Taking the function as a template argument turns each instantiation into an ordinary function
// with its own address, which a record can bind. The angle is brought to radians before F sees it.
template <double (*F)(double)>
double trig(AngleLike angle) {
  return F(angle.radians());
}
// The standard names are overloaded for several floating-point types; these wrappers offer exactly
// one double signature, which can serve as template argument.
double sin_f(double x) { return std::sin(x); }
double cos_f(double x) { return std::cos(x); }
double tan_f(double x) { return std::tan(x); }

// The trailing underscore separates the bound function from calc::asin, which does the range check
// and returns an Angle.
SourceResult<Value> asin_(Spanned<Num> value) { return angle_result(asin(value)); }
SourceResult<Value> acos_(Spanned<Num> value) { return angle_result(acos(value)); }
// No range check is needed: the arctangent is defined for every real number, so it cannot fail.
Value atan_(Num value) { return angle_value(std::atan(value.as_float())); }
// Users give x first, whereas std::atan2 expects y first, hence the swap. The point x = 0, y = 1
// gives a quarter turn, pi / 2.
Value atan2_(Num x, Num y) { return angle_value(std::atan2(y.as_float(), x.as_float())); }

// The counterpart of trig for plain numbers: no angle conversion and no failure case. Functions
// with a restricted domain, such as acosh and atanh, are bound directly because they must report
// errors.
template <double (*F)(double)>
double float_fn(double value) {
  return F(value);
}
double sinh_f(double x) { return std::sinh(x); }
double cosh_f(double x) { return std::cosh(x); }
double tanh_f(double x) { return std::tanh(x); }
double asinh_f(double x) { return std::asinh(x); }
double erf_f(double x) { return std::erf(x); }

// ---- integer functions

StrResult<int64_t> checked_signed(uint64_t v) {
  // The counting functions multiply in uint64_t, so a product may survive their overflow check and
  // still be too big for a signed result. This is the second half of the range check.
  if (v > uint64_t(INT64_MAX)) return kTooLarge;
  return int64_t(v);
}

StrResult<int64_t> fact(uint64_t n) {
  uint64_t r = 1;
  // The loop does not run for 0 and 1, which leaves 1. A huge n ends early: 20! still fits, while
  // multiplying by 21 overflows and returns.
  for (uint64_t i = 2; i <= n; ++i) {
    if (__builtin_mul_overflow(r, i, &r)) return kTooLarge;
  }
  return checked_signed(r);
}
StrResult<int64_t> perm(uint64_t n, uint64_t k) {
  // More items cannot be chosen than exist, so the count is 0. The test also keeps n - k from
  // wrapping below.
  if (k > n) return int64_t(0);
  uint64_t r = 1;
  // Multiplies the k largest factors of n!: n = 5 and k = 2 give 4 * 5 = 20. The test on k matters
  // when n is UINT64_MAX and k is 0, where the start wraps round to 0.
  for (uint64_t i = n - k + 1; i <= n && k > 0; ++i) {
    if (__builtin_mul_overflow(r, i, &r)) return kTooLarge;
    // Without this exit the increment would wrap to 0 and the condition i <= n would hold for
    // ever.
    if (i == UINT64_MAX) break;
  }
  return checked_signed(r);
}
StrResult<int64_t> binom(uint64_t n, uint64_t k) {
  if (k > n) return int64_t(0);
  // Choosing k items is the same as leaving out n - k, so the smaller count is used and the loop
  // stays short.
  uint64_t kk = std::min(k, n - k);
  uint64_t r = 1, m = n;
  for (uint64_t i = 1; i <= kk; ++i) {
    if (__builtin_mul_overflow(r, m, &r)) return kTooLarge;
    // The division is exact, because after step i the value is the number of ways to choose i of
    // n. For n = 5 and k = 3, kk is 2 and r goes 1, 5, then 5 * 4 / 2 = 10. Dividing before
    // multiplying would lose remainders.
    r /= i;
    --m;
  }
  return checked_signed(r);
}
StrResult<int64_t> gcd(int64_t x, int64_t y) {
  while (y != 0) {
    // The one pair whose remainder overflows; it has to be caught inside the loop because it can
    // also arise from the operands of a later round.
    if (x == INT64_MIN && y == -1) return kTooLarge;
    int64_t t = x % y;
    x = y;
    y = t;
  }
  // Remainders keep the sign of their dividend, so x may end up negative: -4 and 0 give 4.
  // INT64_MIN has no positive counterpart and is refused. Two zeros give 0.
  if (x == INT64_MIN) return kTooLarge;
  return x < 0 ? -x : x;
}

template <bool Even>
bool parity(int64_t value) {
  // The lowest bit decides for negative numbers too: -3 has it set and is odd. Testing value % 2
  // == 1 would fail there, since -3 % 2 is -1.
  bool even = (uint64_t(value) & 1) == 0;
  return Even ? even : !even;
}

// ---- rounding, extrema, norm

Value fract(DecNum v) {
  switch (v.tag) {
    case DecNum::Tag::Int: return Value::integer(0);
    // Subtracting the truncated part keeps the sign: -2.75 gives -0.75, so trunc and fract of a
    // value add up to it again.
    case DecNum::Tag::Float: return Value::float_(v.f - std::trunc(v.f));
    case DecNum::Tag::Decimal: return Value::decimal(v.d.fract());
  }
  return Value();
}
// The ordering passed on says when a later value replaces the best so far: less for the minimum,
// greater for the maximum.
template <bool Min>
SourceResult<Value> minmax_(Span call, std::vector<Spanned<Value>> values) {
  return minmax(call, std::move(values), Min ? std::strong_ordering::less : std::strong_ordering::greater);
}
// Puts p in front to agree with the order in kNormP and hands over its span, so that a refused p
// is marked at the argument itself.
SourceResult<double> norm_(Spanned<double> p, std::vector<double> values) { return norm(p.span, values, p.v); }

// ---- records

constexpr NativeParam kAbsP[] = {native::required("value", "The value whose absolute value to calculate.")};
// In this and the following tables the entries stand in the order of the C++ parameters, and a
// leading call span gets no entry. Reordering one side means reordering the other.
constexpr NativeParam kPowP[] = {
    native::required("base", "The base of the power.\n\nIf this is a decimal, the exponent can only be an integer."),
    native::required("exponent", "The exponent of the power.")};
constexpr NativeParam kExpP[] = {native::required("exponent", "The exponent of the power.")};
constexpr NativeParam kSqrtP[] = {native::required("value", "The number whose square root to calculate. Must be non-negative.")};
constexpr NativeParam kRootP[] = {native::required("radicand", "The expression to take the root of."),
                                      native::required("index", "The value of $n$.")};
constexpr NativeParam kSinP[] = {native::required("angle", "The angle whose sine to calculate.")};
constexpr NativeParam kCosP[] = {native::required("angle", "The angle whose cosine to calculate.")};
constexpr NativeParam kTanP[] = {native::required("angle", "The angle whose tangent to calculate.")};
constexpr NativeParam kAsinP[] = {native::required("value", "The number whose arcsine to calculate. Must be between $-1$ and $1$.")};
constexpr NativeParam kAcosP[] = {native::required("value", "The number whose arccosine to calculate. Must be between $-1$ and $1$.")};
constexpr NativeParam kAtanP[] = {native::required("value", "The number whose arctangent to calculate.")};
constexpr NativeParam kAtan2P[] = {native::required("x", "The $x$ coordinate."), native::required("y", "The $y$ coordinate.")};
constexpr NativeParam kSinhP[] = {native::required("value", "The hyperbolic angle whose hyperbolic sine to calculate.")};
constexpr NativeParam kCoshP[] = {native::required("value", "The hyperbolic angle whose hyperbolic cosine to calculate.")};
constexpr NativeParam kTanhP[] = {native::required("value", "The hyperbolic angle whose hyperbolic tangent to calculate.")};
constexpr NativeParam kAsinhP[] = {native::required("value", "The number whose inverse hyperbolic sine to calculate.")};
constexpr NativeParam kAcoshP[] = {native::required("value", "The number whose inverse hyperbolic cosine to calculate. Must be greater\nthan or equal to $1$.")};
constexpr NativeParam kAtanhP[] = {native::required("value", "The number whose inverse hyperbolic tangent to calculate. Must be\nbetween $-1$ and $1$ (exclusive).")};
// The text names only zero, but log also refuses an infinite, NaN or subnormal base.
constexpr NativeParam kLogP[] = {
    native::required("value", "The number whose logarithm to calculate. Must be strictly positive."),
    native::named("base", "The base of the logarithm. May not be zero.", ten)};
constexpr NativeParam kLnP[] = {native::required("value", "The number whose logarithm to calculate. Must be strictly positive.")};
constexpr NativeParam kErfP[] = {native::required("value", "The number at which to calculate the error function.")};
// fact, perm and binom take uint64_t, so the lower limit lies in the parameter type and their
// bodies have no test for it.
constexpr NativeParam kFactP[] = {native::required("number", "The number whose factorial to calculate. Must be non-negative.")};
constexpr NativeParam kPermP[] = {
    native::required("base", "The value of $n$: The number of items to choose from. Must be\nnon-negative."),
    native::required("numbers", "The value of $k$: The number of items to choose. Must be non-negative.")};
constexpr NativeParam kBinomP[] = {
    native::required("n", "The value of $n$: The numbers of items to choose from. Must be\nnon-negative."),
    native::required("k", "The value of $k$: The number of items to choose. Must be non-negative.")};
// Shared by the gcd and lcm records; a change to these names or texts shows up in both functions.
constexpr NativeParam kGcdP[] = {native::required("a", "The first integer."), native::required("b", "The second integer.")};
constexpr NativeParam kEvenP[] = {native::required("value", "The number to check for evenness.")};
constexpr NativeParam kOddP[] = {native::required("value", "The number to check for oddness.")};
constexpr NativeParam kFloorP[] = {native::required("value", "The number to round down.")};
constexpr NativeParam kCeilP[] = {native::required("value", "The number to round up.")};
// Also used by the fract record, so the description has to suit both functions.
constexpr NativeParam kTruncP[] = {native::required("value", "The number to truncate.")};
// A positive digits counts decimals and a negative one works left of the point; the default of 0
// rounds to whole numbers.
constexpr NativeParam kRoundP[] = {
    native::required("value", "The number to round."),
    native::named("digits",
     "If positive, the number of decimal places.\n\nIf negative, the number of significant integer digits that should be\nremoved before the decimal point.", zero)};
constexpr NativeParam kClampP[] = {native::required("value", "The number to clamp."),
                                       native::required("min", "The inclusive minimum value."),
                                       native::required("max", "The inclusive maximum value.")};
// The values are gathered into one vector. An empty one is turned away in minmax, with the error
// placed on the whole call.
constexpr NativeParam kMinP[] = {native::variadic("values", "The sequence of values from which to extract the minimum. Must not be\nempty.")};
constexpr NativeParam kMaxP[] = {native::variadic("values", "The sequence of values from which to extract the maximum. Must not be\nempty.")};
// Serves both rem and rem-euclid, which take the same operands and differ just in the sign of the
// result.
constexpr NativeParam kRemP[] = {native::required("dividend", "The dividend of the remainder."),
                                     native::required("divisor", "The divisor of the remainder.")};
constexpr NativeParam kDivP[] = {native::required("dividend", "The dividend of the division."),
                                     native::required("divisor", "The divisor of the division.")};
constexpr NativeParam kQuoP[] = {native::required("dividend", "The dividend of the quotient."),
                                     native::required("divisor", "The divisor of the quotient.")};
// An empty list is allowed here, unlike for min and max, because norm returns 0.0 for it. p is
// checked before that, so a bad p is reported even without values.
constexpr NativeParam kNormP[] = {
    native::named("p",
                  "The value of $p$. Must be greater than zero.\n\nThe default value of `{2.0}` corresponds to the "
                  "Euclidean norm:\n$ sqrt(sum_(i=1)^n x_i^2) $",
                  two),
    native::variadic("values", "The sequence of values to calculate the $p$-norm of. Returns `{0.0}`\nif empty.")};
constexpr std::string_view kRemEuclidKeywords[] = {"modulo", "modulus"};

// The records; a function template argument needs its own name here.
LANYX_NATIVE(kAbs, abs_, kAbsP, .file = kFile, .name = "abs", .title = "Absolute",
             .docs = "Calculates the absolute value of a numeric value.", .qualified_name = "abs", .build_returns = any_in);
// The unqualified name finds calc::pow before the global one from the math header, because the
// lookup ends at the nearest enclosing namespace that has it. The result may be of any numeric
// kind: 2 to the power of 3 is the integer 8, to the power of -1 the float 0.5.
LANYX_NATIVE(kPow, pow, kPowP, .file = kFile, .name = "pow", .title = "Power",
             .docs = "Raises a value to some exponent.", .qualified_name = "pow", .build_returns = decnum_out);
LANYX_NATIVE(kExp, exp, kExpP, .file = kFile, .name = "exp", .title = "Exponential",
             .docs = "Raises a value to some exponent of $e$.", .qualified_name = "exp", .build_returns = float_out);
LANYX_NATIVE(kSqrt, sqrt_, kSqrtP, .file = kFile, .name = "sqrt", .title = "Square Root",
             .docs = "Calculates the square root of a number.", .qualified_name = "sqrt", .build_returns = float_out);
LANYX_NATIVE(kRoot, root, kRootP, .file = kFile, .name = "root", .title = "Root",
             .docs = "Calculates the real $n$#super[th] root of a number.", .qualified_name = "root", .build_returns = float_out);
LANYX_NATIVE(kSin, trig<sin_f>, kSinP, .file = kFile, .name = "sin", .title = "Sine",
             .docs = "Calculates the sine of an angle.", .qualified_name = "sin", .build_returns = float_out);
LANYX_NATIVE(kCos, trig<cos_f>, kCosP, .file = kFile, .name = "cos", .title = "Cosine",
             .docs = "Calculates the cosine of an angle.", .qualified_name = "cos", .build_returns = float_out);
LANYX_NATIVE(kTan, trig<tan_f>, kTanP, .file = kFile, .name = "tan", .title = "Tangent",
             .docs = "Calculates the tangent of an angle.", .qualified_name = "tan", .build_returns = float_out);
// Bound to the wrapper, since the record declares an angle as result and asin_ already delivers it
// as a Value.
LANYX_NATIVE(kAsin, asin_, kAsinP, .file = kFile, .name = "asin", .title = "Arcsine",
             .docs = "Calculates the arcsine of a number.", .qualified_name = "asin", .build_returns = angle_out);
LANYX_NATIVE(kAcos, acos_, kAcosP, .file = kFile, .name = "acos", .title = "Arccosine",
             .docs = "Calculates the arccosine of a number.", .qualified_name = "acos", .build_returns = angle_out);
LANYX_NATIVE(kAtan, atan_, kAtanP, .file = kFile, .name = "atan", .title = "Arctangent",
             .docs = "Calculates the arctangent of a number.", .qualified_name = "atan", .build_returns = angle_out);
LANYX_NATIVE(kAtan2, atan2_, kAtan2P, .file = kFile, .name = "atan2", .title = "Four-quadrant Arctangent",
             .docs = "Calculates the four-quadrant arctangent of a coordinate.", .qualified_name = "atan2", .build_returns = angle_out);
LANYX_NATIVE(kSinh, float_fn<sinh_f>, kSinhP, .file = kFile, .name = "sinh", .title = "Hyperbolic Sine",
             .docs = "Calculates the hyperbolic sine of a hyperbolic angle.", .qualified_name = "sinh", .build_returns = float_out);
LANYX_NATIVE(kCosh, float_fn<cosh_f>, kCoshP, .file = kFile, .name = "cosh", .title = "Hyperbolic Cosine",
             .docs = "Calculates the hyperbolic cosine of a hyperbolic angle.", .qualified_name = "cosh", .build_returns = float_out);
LANYX_NATIVE(kTanh, float_fn<tanh_f>, kTanhP, .file = kFile, .name = "tanh", .title = "Hyperbolic Tangent",
             .docs = "Calculates the hyperbolic tangent of a hyperbolic angle.", .qualified_name = "tanh", .build_returns = float_out);
LANYX_NATIVE(kAsinh, float_fn<asinh_f>, kAsinhP, .file = kFile, .name = "asinh", .title = "Inverse Hyperbolic Sine",
             .docs = "Calculates the inverse hyperbolic sine of a number.", .qualified_name = "asinh", .build_returns = float_out);
LANYX_NATIVE(kAcosh, acosh, kAcoshP, .file = kFile, .name = "acosh", .title = "Inverse Hyperbolic Cosine",
             .docs = "Calculates the inverse hyperbolic cosine of a number.", .qualified_name = "acosh", .build_returns = float_out);
LANYX_NATIVE(kAtanh, atanh, kAtanhP, .file = kFile, .name = "atanh", .title = "Inverse Hyperbolic Tangent",
             .docs = "Calculates the inverse hyperbolic tangent of a number.", .qualified_name = "atanh", .build_returns = float_out);
LANYX_NATIVE(kLog, log, kLogP, .file = kFile, .name = "log", .title = "Logarithm",
             .docs = "Calculates the logarithm of a number.", .qualified_name = "log", .build_returns = float_out);
LANYX_NATIVE(kLn, ln, kLnP, .file = kFile, .name = "ln", .title = "Natural Logarithm",
             .docs = "Calculates the natural logarithm of a number.", .qualified_name = "ln", .build_returns = float_out);
LANYX_NATIVE(kErf, float_fn<erf_f>, kErfP, .file = kFile, .name = "erf", .title = "Error Function",
             .docs = "Applies the error function to a number.", .qualified_name = "erf", .build_returns = float_out);
LANYX_NATIVE(kFact, fact, kFactP, .file = kFile, .name = "fact", .title = "Factorial",
             .docs = "Calculates the factorial of a number.", .qualified_name = "fact", .build_returns = int_out);
LANYX_NATIVE(kPerm, perm, kPermP, .file = kFile, .name = "perm", .title = "Permutation",
             .docs = "Calculates a permutation.", .qualified_name = "perm", .build_returns = int_out);
LANYX_NATIVE(kBinom, binom, kBinomP, .file = kFile, .name = "binom", .title = "Binomial",
             .docs = "Calculates a binomial coefficient.", .qualified_name = "binom", .build_returns = int_out);
LANYX_NATIVE(kGcd, gcd, kGcdP, .file = kFile, .name = "gcd", .title = "Greatest Common Divisor",
             .docs = "Calculates the greatest common divisor of two integers.", .qualified_name = "gcd", .build_returns = int_out);
// gcd and lcm each run their own Euclidean loop, so a change to the overflow handling of one does
// not reach the other.
LANYX_NATIVE(kLcm, lcm, kGcdP, .file = kFile, .name = "lcm", .title = "Least Common Multiple",
             .docs = "Calculates the least common multiple of two integers.", .qualified_name = "lcm", .build_returns = int_out);
// The result is an integer for all inputs, so a float or decimal beyond the 64-bit range is an
// error here and for ceil and trunc.
LANYX_NATIVE(kFloor, floor, kFloorP, .file = kFile, .name = "floor", .title = "Floor",
             .docs = "Rounds a number down to the nearest integer.", .qualified_name = "floor", .build_returns = int_out);
LANYX_NATIVE(kCeil, ceil, kCeilP, .file = kFile, .name = "ceil", .title = "Ceil",
             .docs = "Rounds a number up to the nearest integer.", .qualified_name = "ceil", .build_returns = int_out);
LANYX_NATIVE(kTrunc, trunc, kTruncP, .file = kFile, .name = "trunc", .title = "Truncate",
             .docs = "Returns the integer part of a number.", .qualified_name = "trunc", .build_returns = int_out);
LANYX_NATIVE(kFract, fract, kTruncP, .file = kFile, .name = "fract", .title = "Fractional",
             .docs = "Returns the fractional part of a number.", .qualified_name = "fract", .build_returns = decnum_out);
// Unlike floor and ceil, the result keeps the kind of its input: 2.5 gives the float 3.0, not the
// integer 3. That is why the declared result covers all numeric kinds.
LANYX_NATIVE(kRound, round, kRoundP, .file = kFile, .name = "round", .title = "Round",
             .docs = "Rounds a number to the nearest integer.\n\nHalf-integers are rounded away from zero.", .qualified_name = "round", .build_returns = decnum_out);
LANYX_NATIVE(kClamp, clamp, kClampP, .file = kFile, .name = "clamp", .title = "Clamp",
             .docs = "Clamps a number between a minimum and maximum value.", .qualified_name = "clamp", .build_returns = decnum_out);
// Works on values of any kind that ops::compare can order, so the declared result is not limited
// to numbers.
LANYX_NATIVE(kMin, minmax_<true>, kMinP, .file = kFile, .name = "min", .title = "Minimum",
             .docs = "Determines the minimum of a sequence of values.", .qualified_name = "min", .build_returns = any_in);
LANYX_NATIVE(kMax, minmax_<false>, kMaxP, .file = kFile, .name = "max", .title = "Maximum",
             .docs = "Determines the maximum of a sequence of values.", .qualified_name = "max", .build_returns = any_in);
LANYX_NATIVE(kEven, parity<true>, kEvenP, .file = kFile, .name = "even", .title = "Even",
             .docs = "Determines whether an integer is even.", .qualified_name = "even", .build_returns = bool_out);
LANYX_NATIVE(kOdd, parity<false>, kOddP, .file = kFile, .name = "odd", .title = "Odd",
             .docs = "Determines whether an integer is odd.", .qualified_name = "odd", .build_returns = bool_out);
LANYX_NATIVE(kRem, rem, kRemP, .file = kFile, .name = "rem", .title = "Remainder",
             .docs = "Calculates the remainder of two numbers.", .qualified_name = "rem", .build_returns = decnum_out);
LANYX_NATIVE(kDivEuclid, div_euclid, kDivP, .file = kFile, .name = "div-euclid", .title = "Euclidean Division",
             .docs = "Performs euclidean division of two numbers.", .qualified_name = "div-euclid", .build_returns = decnum_out);
// Differs from div-euclid when the divisor is negative: 7 and -3 give -3 here by flooring, but -2
// there. The result is also an integer whatever the operands are, while div-euclid keeps their
// kind.
LANYX_NATIVE(kQuo, quo, kQuoP, .file = kFile, .name = "quo", .title = "Quotient",
             .docs = "Calculates the quotient (floored division) of two numbers.", .qualified_name = "quo", .build_returns = int_out);
LANYX_NATIVE(kNorm, norm_, kNormP, .file = kFile, .name = "norm", .title = "\U0001D45D-Norm",
             .docs = "Calculates the $p$-norm of a sequence of values.", .qualified_name = "norm", .build_returns = float_out);
// For -7 and 3 the answer is 2, where rem gives -1. The keywords supply further terms for this
// function; it is the one record here that has them.
LANYX_NATIVE(kRemEuclid, rem_euclid, kRemP, .file = kFile, .name = "rem-euclid", .title = "Euclidean Remainder",
             .docs = "This calculates the least nonnegative remainder of a division.", .keywords = kRemEuclidKeywords, .qualified_name = "rem-euclid", .build_returns = decnum_out);

// The module is filled from this table alone, so a record that is left out compiles but cannot be
// reached through the module.
constexpr const NativeFuncData* kAll[] = {
    &kAbs, &kPow, &kExp, &kSqrt, &kRoot, &kSin, &kCos, &kTan, &kAsin, &kAcos, &kAtan, &kAtan2, &kSinh, &kCosh,
    &kTanh, &kAsinh, &kAcosh, &kAtanh, &kLog, &kLn, &kErf, &kFact, &kPerm, &kBinom, &kGcd, &kLcm, &kFloor, &kCeil,
    &kTrunc, &kFract, &kRound, &kClamp, &kMin, &kMax, &kEven, &kOdd, &kRem, &kDivEuclid, &kRemEuclid, &kQuo, &kNorm,
};
// Stops the build when an entry is added or dropped without adjusting the count, which guards
// against losing a function by accident.
static_assert(sizeof(kAll) / sizeof(kAll[0]) == 41);

}  // namespace

Module module() {
  // Not a native scope: the module's own definitions carry no category.
  Scope s;
  // Each function is defined from its record alone, without a separate name, whereas the constants
  // below state theirs.
  for (const NativeFuncData* f : kAll) s.define(f);
  // HUGE_VAL is positive infinity on platforms with IEEE doubles.
  s.define("inf", Value::float_(HUGE_VAL));
  s.define("pi", Value::float_(3.141592653589793));
  s.define("tau", Value::float_(6.283185307179586));
  // Must stay the same double as kE in calc.cpp: pow and log compare with it exactly to choose
  // std::exp and std::log. A different last digit would silently send calls with this constant
  // down the general path.
  s.define("e", Value::float_(2.718281828459045));
  return Module(Str("calc"), std::move(s));
}

}  // namespace lanyx_library::foundations::calc
