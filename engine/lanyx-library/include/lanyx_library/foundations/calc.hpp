// The `calc` module: mathematical functions and constants.
//
// The functions take their numbers through four argument types: `Num` (an
// integer or a float), `DecNum` (keeps integers, floats and decimals apart),
// `AngleLike` (numbers as radians, or angles) and `ToAbs` (the argument of
// `abs`, already made absolute). A decimal never meets a float implicitly:
// such calls fail with `cant_apply_to_decimal_and_float`. Integer results are
// checked ("the result is too large"). Pure functions; any thread.
#pragma once

#include <compare>
#include <optional>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace lanyx_library::foundations::calc {

using diag::Diagnostics;
using diag::SourceResult;
using diag::StrResult;

struct Num {
  bool is_int = true;
  int64_t i = 0;
  double f = 0;
  double as_float() const { return is_int ? double(i) : f; }
};

struct DecNum {
  enum class Tag : uint8_t { Int, Float, Decimal } tag = Tag::Int;
  int64_t i = 0;
  double f = 0;
  Decimal d;
  static DecNum of_int(int64_t v) { return {Tag::Int, v, 0, {}}; }
  static DecNum of_float(double v) { return {Tag::Float, 0, v, {}}; }
  static DecNum of_decimal(Decimal v) { return {Tag::Decimal, 0, 0, v}; }
  bool is_zero() const;
  std::optional<double> as_float() const;
  Value into_value() const;
};

inline Value into_value(const DecNum& n) { return n.into_value(); }

struct AngleLike {
  enum class Tag : uint8_t { Int, Float, Angle } tag = Tag::Int;
  int64_t i = 0;
  double f = 0;
  double radians() const { return tag == Tag::Int ? double(i) : f; }
};

struct ToAbs {
  Value v;
};

HintedString cant_apply_to_decimal_and_float();

// The module with its 41 functions and 4 constants.
Module module();

// Native operations behind the call wrappers.
SourceResult<DecNum> pow(Span call, DecNum base, Spanned<Num> exponent);
SourceResult<double> exp(Span call, Spanned<Num> exponent);
SourceResult<double> root(double radicand, Spanned<int64_t> index);
SourceResult<Angle> asin(Spanned<Num> value);
SourceResult<Angle> acos(Spanned<Num> value);
SourceResult<double> acosh(Spanned<double> value);
SourceResult<double> atanh(Spanned<double> value);
SourceResult<double> log(Span call, Spanned<Num> value, Spanned<double> base);
SourceResult<double> ln(Span call, Spanned<Num> value);

StrResult<int64_t> lcm(int64_t a, int64_t b);
StrResult<int64_t> integral_to_int(DecNum n);
SourceResult<DecNum> rem(Span call, DecNum dividend, Spanned<DecNum> divisor);
SourceResult<DecNum> div_euclid(Span call, DecNum dividend, Spanned<DecNum> divisor);
SourceResult<DecNum> rem_euclid(Span call, DecNum dividend, Spanned<DecNum> divisor);
SourceResult<int64_t> quo(Span call, DecNum dividend, Spanned<DecNum> divisor);

StrResult<int64_t> floor(DecNum v);
StrResult<int64_t> ceil(DecNum v);
StrResult<int64_t> trunc(DecNum v);
StrResult<DecNum> round(DecNum v, int64_t digits);
SourceResult<DecNum> clamp(Span call, DecNum value, DecNum min, Spanned<DecNum> max);
SourceResult<Value> minmax(Span call, std::vector<Spanned<Value>> values, std::strong_ordering wanted);
SourceResult<double> norm(Span p_span, const std::vector<double>& values, double p);

}  // namespace lanyx_library::foundations::calc

namespace lanyx_library::foundations {
#define LANYX_CALC_CAST(T)                                 \
  template <>                                              \
  struct Cast<calc::T> {                                   \
    static CastInfo input();                               \
    static bool castable(const Value& v);                  \
    static HintedResult<calc::T> from_value(Value v);      \
  };
LANYX_CALC_CAST(Num)
LANYX_CALC_CAST(DecNum)
LANYX_CALC_CAST(AngleLike)
LANYX_CALC_CAST(ToAbs)
#undef LANYX_CALC_CAST
}  // namespace lanyx_library::foundations
