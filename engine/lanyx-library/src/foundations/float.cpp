// The `float` type: its conversions, literal parsing, constants and methods.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lanyx_base/number_text.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/numbers.hpp"

namespace lanyx_library::foundations {

namespace {
// Works on bytes: U+2212 takes three bytes in UTF-8, so a match skips three and writes one, and
// that sign followed by "1.5" shrinks from six bytes to four. Near the end `substr` returns fewer
// than three bytes, which can't match.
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
// Decides by kind alone, so a string that isn't a number still counts as castable, and the failure
// comes from `from_value`.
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
    // A double holds integers exactly up to 2^53; beyond that the value may be rounded, so
    // 9007199254740993 becomes 9007199254740992.
    case Kind::Int: return ToFloat{double(v.as_int())};
    case Kind::Float: return ToFloat{v.as_float()};
    case Kind::Bool: return ToFloat{v.as_bool() ? 1.0 : 0.0};
    case Kind::Ratio: return ToFloat{v.as_ratio().v.get()};
    case Kind::Decimal: return ToFloat{v.as_decimal().to_f64()};
    case Kind::Str:
    case Kind::Symbol: {
      Str text = v.is(Kind::Str) ? v.as_str() : v.as_symbol().get();
      // The literal parser gets the text with U+2212 already turned into '-', while the error
      // below quotes the text as it was given.
      auto f = parse_float_literal(replace_minus(text.view()));
      if (!f) return HintedString("invalid float: " + text.to_string());
      return ToFloat{*f};
    }
    default: return input().error(v);
  }
}

namespace {

constexpr std::string_view kFile = "foundations/float";

CastInfo float_output() { return CastInfo::type(types::kFloat); }
CastInfo bool_output() { return CastInfo::type(types::kBool); }
CastInfo bytes_output() { return CastInfo::type(types::kBytes); }
// `little` and `eight` go into the parameter tables as functions, so the tables can be constexpr
// although the defaults are `Value` objects.
Value little() { return Value::str(Str("little")); }
Value eight() { return Value::integer(8); }

// All exponent bits and the top mantissa bit are set and the sign is clear. `signum` and the `nan`
// constant share this one pattern, which matters because float values are hashed by their bits:
// NaNs with different payloads would hash differently.
constexpr uint64_t kQuietNan = 0x7FF8000000000000ULL;

double construct(ToFloat value) { return value.value; }
// NaN is the one value that compares unequal to itself.
bool is_nan(double self) { return self != self; }
bool is_infinite(double self) { return std::isinf(self); }
double signum(double self) {
  // Has to come before `copysign`, which would read the sign bit of the NaN and answer 1 or -1.
  if (self != self) return std::bit_cast<double>(kQuietNan);
  // Zero has a sign too: 0.0 gives 1.0 and -0.0 gives -1.0, so the result is never zero.
  return std::copysign(1.0, self);
}

StrResult<double> from_bytes(Bytes bytes, Endianness endian) {
  auto b = bytes.view();
  bool big = endian == Endianness::Big;
  // Builds the integer from its least significant byte up, whichever end that byte sits at.
  // Little-endian 00 00 80 3F reads as 0x3F800000, which is 1.0 in binary32.
  auto read = [&](size_t n) {
    uint64_t u = 0;
    // The byte is widened before the shift; left as it is, it would promote to `int`, and shifts
    // of 32 and more would be undefined.
    for (size_t i = 0; i < n; ++i) u |= uint64_t(big ? b[n - 1 - i] : b[i]) << (8 * i);
    return u;
  };
  if (b.size() == 8) return std::bit_cast<double>(read(8));
  if (b.size() == 4) return double(std::bit_cast<float>(uint32_t(read(4))));
  return std::string("bytes must have a length of 4 or 8");
}

StrResult<Value> to_bytes(double self, Endianness endian, uint32_t n) {
  uint64_t u;
  if (n == 4) {
    // Rounds to single precision, so 0.1 written with size 4 and read back gives about
    // 0.10000000149.
    u = std::bit_cast<uint32_t>(float(self));
  } else if (n == 8) {
    u = std::bit_cast<uint64_t>(self);
  } else {
    return std::string("size must be either 4 or 8");
  }
  bool big = endian == Endianness::Big;
  std::vector<uint8_t> out(n);
  // Mirrors `read` in `from_bytes`: 1.0 with size 4 is 0x3F800000, stored as 00 00 80 3F, or as 3F
  // 80 00 00 when big-endian. Other sizes have returned by now, so `u` is set and `n` is 4 or 8.
  for (uint32_t i = 0; i < n; ++i) out[big ? n - 1 - i : i] = uint8_t(u >> (8 * i));
  return Value::bytes(Bytes::from(std::move(out)));
}

constexpr NativeParam kCtorParams[] = {native::required("value", "The value that should be converted to a float.")};
constexpr NativeParam kSelf[] = {native::required("self", "")};
constexpr NativeParam kFromBytes[] = {
    native::required("bytes",
                     "The bytes that should be converted to a float. Must have a length of 4 or 8, selecting IEEE 754 "
                     "binary32 or binary64."),
    native::named("endian", "The endianness of the conversion.", little),
};
constexpr NativeParam kToBytes[] = {
    native::required("self", ""),
    native::named("endian", "The endianness of the conversion.", little),
    native::named("size",
                  "The size of the resulting bytes. Must be 4 or 8, selecting IEEE 754 binary32 (single precision) or "
                  "binary64 (double precision).",
                  eight),
};

// The trailing underscores are needed: a macro parameter called `name` would also be replaced
// inside the designator `.name`. The angle functions below use the macro too, so the `#undef` has
// to follow them.
#define FLOAT_FN(id, fn, table, name_, title_, docs_, qual, out)                                                \
  LANYX_NATIVE(id, fn, table, .file = kFile, .name = name_, .title = title_, .docs = docs_, .qualified_name = qual, \
               .build_returns = out)

FLOAT_FN(kConstruct, construct, kCtorParams, "float", "Construct", "Converts a value to a float.", "f64::construct", float_output);
FLOAT_FN(kIsNan, is_nan, kSelf, "is-nan", "Is Nan", "Checks if a float is not a number.", "f64::is_nan", bool_output);
FLOAT_FN(kIsInfinite, is_infinite, kSelf, "is-infinite", "Is Infinite", "Checks if a float is infinite.", "f64::is_infinite", bool_output);
FLOAT_FN(kSignum, signum, kSelf, "signum", "Signum", "Calculates the sign of a floating point number.", "f64::signum", float_output);
FLOAT_FN(kFromBytesF, from_bytes, kFromBytes, "from-bytes", "From Bytes", "Interprets bytes as a float.", "f64::from_bytes", float_output);
FLOAT_FN(kToBytesF, to_bytes, kToBytes, "to-bytes", "To Bytes", "Converts a float to bytes.", "f64::to_bytes", bytes_output);

}  // namespace

const NativeFuncData* float_constructor() { return &kConstruct; }

// Holds the constants and methods only; the constructor is handed out separately by
// `float_constructor`.
void float_scope(Scope& s) {
  s.define("inf", Value::float_(HUGE_VAL));
  s.define("nan", Value::float_(std::bit_cast<double>(kQuietNan)));
  for (const NativeFuncData* f : {&kIsNan, &kIsInfinite, &kSignum, &kFromBytesF, &kToBytesF}) s.define(f);
}

namespace {
double rad(Angle self) { return self.rad.get(); }
// The divisor is one degree in radians, so an angle of 3.141592653589793 gives about 180.
double deg(Angle self) { return self.rad.get() / 0.017453292519943295; }
FLOAT_FN(kRad, rad, kSelf, "rad", "Radians", "Converts this angle to radians.", "Angle::rad", float_output);
FLOAT_FN(kDeg, deg, kSelf, "deg", "Degrees", "Converts this angle to degrees.", "Angle::deg", float_output);
}  // namespace
#undef FLOAT_FN

void angle_scope(Scope& s) {
  s.define(&kRad);
  s.define(&kDeg);
}

}  // namespace lanyx_library::foundations
