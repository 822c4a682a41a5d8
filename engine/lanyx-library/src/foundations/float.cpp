// The `float` type: its conversions, literal parsing, constants and methods.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "call.hpp"
#include "lanyx_base/number_text.hpp"
#include "lanyx_library/foundations/numbers.hpp"

namespace lanyx_library::foundations {

namespace {
std::string replace_minus(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s.substr(i, 3) == "\u2212") {
      out.push_back('-');
      i += 3;
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}
}  // namespace

std::optional<double> parse_float_literal(std::string_view s) {
  // Locale-free, with out-of-range magnitudes as infinity or zero.
  return lanyx_base::parse_double(s);
}

CastInfo Cast<ToFloat>::input() {
  return CastInfo::type(types::kFloat) + CastInfo::type(types::kBool) + CastInfo::type(types::kInt) +
         CastInfo::type(types::kDecimal) + CastInfo::type(types::kRatio) + CastInfo::type(types::kStr);
}
bool Cast<ToFloat>::castable(const Value& v) {
  switch (v.kind()) {
    case Kind::Int: case Kind::Float: case Kind::Bool: case Kind::Ratio: case Kind::Decimal: case Kind::Str:
    case Kind::Symbol:
      return true;
    default:
      return false;
  }
}
HintedResult<ToFloat> Cast<ToFloat>::from_value(Value v) {
  switch (v.kind()) {
    case Kind::Int: return ToFloat{double(v.as_int())};
    case Kind::Float: return ToFloat{v.as_float()};
    case Kind::Bool: return ToFloat{v.as_bool() ? 1.0 : 0.0};
    case Kind::Ratio: return ToFloat{v.as_ratio().v.get()};
    case Kind::Decimal: return ToFloat{v.as_decimal().to_f64()};
    case Kind::Str:
    case Kind::Symbol: {
      Str text = v.is(Kind::Str) ? v.as_str() : v.as_symbol().get();
      auto f = parse_float_literal(replace_minus(text.view()));
      if (!f) return HintedString("invalid float: " + text.to_string());
      return ToFloat{*f};
    }
    default: return input().error(v);
  }
}

namespace {

CastInfo float_input() { return CastInfo::type(types::kFloat); }
CastInfo tofloat_input() { return Cast<ToFloat>::input(); }
CastInfo int_input() { return CastInfo::type(types::kInt); }
CastInfo bytes_input() { return CastInfo::type(types::kBytes); }
CastInfo endian_input() { return Cast<Endianness>::input(); }
CastInfo float_output() { return CastInfo::type(types::kFloat); }
CastInfo bool_output() { return CastInfo::type(types::kBool); }
CastInfo bytes_output() { return CastInfo::type(types::kBytes); }
Value little() { return Value::str(Str("little")); }
Value eight() { return Value::integer(8); }

constexpr uint64_t kQuietNan = 0x7FF8000000000000ULL;

SourceResult<Value> construct_call(Engine&, Args& a) {
  LANYX_TRY_ARG(value, args::expect<ToFloat>(a, "value"));
  LANYX_FINISH(a);
  return Value::float_(value.value);
}

SourceResult<Value> is_nan_call(Engine&, Args& a) {
  LANYX_TRY_ARG(self, args::expect<double>(a, "self"));
  LANYX_FINISH(a);
  return Value::boolean(self != self);
}

SourceResult<Value> is_infinite_call(Engine&, Args& a) {
  LANYX_TRY_ARG(self, args::expect<double>(a, "self"));
  LANYX_FINISH(a);
  return Value::boolean(std::isinf(self));
}

SourceResult<Value> signum_call(Engine&, Args& a) {
  LANYX_TRY_ARG(self, args::expect<double>(a, "self"));
  LANYX_FINISH(a);
  if (self != self) return Value::float_(std::bit_cast<double>(kQuietNan));
  return Value::float_(std::copysign(1.0, self));
}

SourceResult<Value> from_bytes_call(Engine&, Args& a) {
  auto bytes = args::eat<Bytes>(a);
  if (!bytes) return diag::fail(std::move(bytes).error());
  LANYX_TRY_ARG(endian, args::named<Endianness>(a, "endian"));
  if (!*bytes) return args::missing_argument(a, "bytes");
  LANYX_FINISH(a);
  auto b = (*bytes)->view();
  bool big = endian.value_or(Endianness::Little) == Endianness::Big;
  auto read = [&](size_t n) {
    uint64_t u = 0;
    for (size_t i = 0; i < n; ++i) u |= uint64_t(big ? b[n - 1 - i] : b[i]) << (8 * i);
    return u;
  };
  if (b.size() == 8) return Value::float_(std::bit_cast<double>(read(8)));
  if (b.size() == 4) return Value::float_(double(std::bit_cast<float>(uint32_t(read(4)))));
  return diag::at(a.span, HintedString("bytes must have a length of 4 or 8"));
}

SourceResult<Value> to_bytes_call(Engine&, Args& a) {
  LANYX_TRY_ARG(self, args::expect<double>(a, "self"));
  LANYX_TRY_ARG(endian, args::named<Endianness>(a, "endian"));
  LANYX_TRY_ARG(size, args::named<uint32_t>(a, "size"));
  LANYX_FINISH(a);
  uint32_t n = size.value_or(8);
  uint64_t u;
  if (n == 4) {
    u = std::bit_cast<uint32_t>(float(self));
  } else if (n == 8) {
    u = std::bit_cast<uint64_t>(self);
  } else {
    return diag::at(a.span, HintedString("size must be either 4 or 8"));
  }
  bool big = endian.value_or(Endianness::Little) == Endianness::Big;
  std::vector<uint8_t> out(n);
  for (uint32_t i = 0; i < n; ++i) out[big ? n - 1 - i : i] = uint8_t(u >> (8 * i));
  return Value::bytes(Bytes::from(std::move(out)));
}

constexpr NativeParamInfo kCtorParams[] = {
    {"value", "The value that should be converted to a float.", tofloat_input, nullptr, true, false, false, true, false},
};
constexpr NativeParamInfo kSelf[] = {{"self", "", float_input, nullptr, true, false, false, true, false}};
constexpr NativeParamInfo kFromBytes[] = {
    {"bytes", "The bytes that should be converted to a float. Must have a length of 4 or 8, selecting IEEE 754 binary32 or binary64.",
     bytes_input, nullptr, true, false, false, true, false},
    {"endian", "The endianness of the conversion.", endian_input, little, false, true, false, false, false},
};
constexpr NativeParamInfo kToBytes[] = {
    {"self", "", float_input, nullptr, true, false, false, true, false},
    {"endian", "The endianness of the conversion.", endian_input, little, false, true, false, false, false},
    {"size", "The size of the resulting bytes. Must be 4 or 8, selecting IEEE 754 binary32 (single precision) or binary64 (double precision).",
     int_input, eight, false, true, false, false, false},
};

const NativeFuncData kConstruct{construct_call, "float", "Construct", "Converts a value to a float.", {}, kCtorParams, float_output};
const NativeFuncData kIsNan{is_nan_call, "is-nan", "Is Nan", "Checks if a float is not a number.", {}, kSelf, bool_output};
const NativeFuncData kIsInfinite{is_infinite_call, "is-infinite", "Is Infinite", "Checks if a float is infinite.", {}, kSelf, bool_output};
const NativeFuncData kSignum{signum_call, "signum", "Signum", "Calculates the sign of a floating point number.", {}, kSelf, float_output};
const NativeFuncData kFromBytesF{from_bytes_call, "from-bytes", "From Bytes", "Interprets bytes as a float.", {}, kFromBytes, float_output};
const NativeFuncData kToBytesF{to_bytes_call, "to-bytes", "To Bytes", "Converts a float to bytes.", {}, kToBytes, bytes_output};

}  // namespace

const NativeFuncData* float_constructor() { return &kConstruct; }

void float_scope(Scope& s) {
  s.bind_value(Str("inf"), Value::float_(HUGE_VAL));
  s.bind_value(Str("nan"), Value::float_(std::bit_cast<double>(kQuietNan)));
  for (const NativeFuncData* f : {&kIsNan, &kIsInfinite, &kSignum, &kFromBytesF, &kToBytesF}) s.define(f);
}

namespace {
CastInfo angle_input() { return CastInfo::type(types::kAngle); }
constexpr NativeParamInfo kAngleSelf[] = {{"self", "", angle_input, nullptr, true, false, false, true, false}};
SourceResult<Value> rad_call(Engine&, Args& a) {
  LANYX_TRY_ARG(self, args::expect<Angle>(a, "self"));
  LANYX_FINISH(a);
  return Value::float_(self.rad.get());
}
SourceResult<Value> deg_call(Engine&, Args& a) {
  LANYX_TRY_ARG(self, args::expect<Angle>(a, "self"));
  LANYX_FINISH(a);
  return Value::float_(self.rad.get() / 0.017453292519943295);
}
const NativeFuncData kRad{rad_call, "rad", "Radians", "Converts this angle to radians.", {}, kAngleSelf, float_output};
const NativeFuncData kDeg{deg_call, "deg", "Degrees", "Converts this angle to degrees.", {}, kAngleSelf, float_output};
}  // namespace

void angle_scope(Scope& s) {
  s.define(&kRad);
  s.define(&kDeg);
}

}  // namespace lanyx_library::foundations
