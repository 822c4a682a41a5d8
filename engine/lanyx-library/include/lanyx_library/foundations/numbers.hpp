// The `int`, `float` and `decimal` types: constructors, parsing and methods.
//
// The constructors and methods are native functions in the types' scopes;
// the conversions behind them are also callable directly. Parse failures name
// exactly what was wrong ("string contains invalid digits for a base 2
// integer"); every failure is an error at the argument it concerns.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/func.hpp"

namespace lanyx_library::foundations {

enum class Endianness : uint8_t { Big, Little };

template <>
struct Cast<Endianness> {
  static CastInfo input();
  static bool castable(const Value& v);
  static HintedResult<Endianness> from_value(Value v);
};

// The constructor inputs.
struct ToInt {
  bool is_str = false;
  int64_t value = 0;
  Str text;
};
struct ToFloat {
  double value = 0;
};
struct ToDecimal {
  enum class Tag : uint8_t { Decimal, Str, Int, Float } tag = Tag::Int;
  Decimal dec;
  Str text;
  int64_t i = 0;
  double f = 0;
};

template <>
struct Cast<ToInt> {
  static CastInfo input();
  static bool castable(const Value& v);
  static HintedResult<ToInt> from_value(Value v);
};
template <>
struct Cast<ToFloat> {
  static CastInfo input();
  static bool castable(const Value& v);
  static HintedResult<ToFloat> from_value(Value v);
};
template <>
struct Cast<ToDecimal> {
  static CastInfo input();
  static bool castable(const Value& v);
  static HintedResult<ToDecimal> from_value(Value v);
};

enum class IntParseError : uint8_t { Empty, InvalidDigit, TooLarge, TooSmall, Zero };

// Parses an integer in base 2 to 36 (a leading '-' or U+2212, then one '+').
diag::Result<int64_t, IntParseError> parse_int(std::string_view text, uint32_t base);
HintedString parse_str_error(IntParseError kind, bool base_present, int64_t base);
// The float literal grammar; nullopt when the text does not match it.
std::optional<double> parse_float_literal(std::string_view text);

// The constructors' bodies.
SourceResult<int64_t> int_construct(Spanned<ToInt> value, std::optional<Spanned<int64_t>> base);
SourceResult<Decimal> decimal_construct(Engine& engine, Spanned<ToDecimal> value);

const NativeFuncData* int_constructor();
const NativeFuncData* float_constructor();
const NativeFuncData* decimal_constructor();

}  // namespace lanyx_library::foundations
