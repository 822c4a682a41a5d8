// The `int` type: its constructor, string parsing, constants and methods.
#include <cmath>
#include <cstring>

#include "lanyx_library/foundations/numbers.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/native.hpp"

namespace lanyx_library::foundations {

// Converts script values to signed 64-bit integers and publishes the integer constants and
// methods. A constructor argument first passes through the ToInt cast, which either yields a
// finished number or marks text for later parsing. int_construct then settles the base, runs
// parse_int and turns an error code into a message placed at the argument's span. The bit and byte
// helpers work on plain int64_t values; INT_FN wraps them into function records, and int_scope
// registers those beside max and min.
CastInfo Cast<Endianness>::input() {
  return CastInfo::value(Value::str(Str("big")), "Big-endian byte order: the most significant byte first.") +
         CastInfo::value(Value::str(Str("little")), "Little-endian byte order: the least significant byte first.");
}
bool Cast<Endianness>::castable(const Value& v) {
  return v.is(Kind::Str) && (v.as_str() == "big" || v.as_str() == "little");
}
HintedResult<Endianness> Cast<Endianness>::from_value(Value v) {
  if (v.is(Kind::Str) && v.as_str() == "big") return Endianness::Big;
  if (v.is(Kind::Str) && v.as_str() == "little") return Endianness::Little;
  return input().error(v);
}

CastInfo Cast<ToInt>::input() {
  return CastInfo::type(types::kInt) + CastInfo::type(types::kBool) + CastInfo::type(types::kFloat) +
         CastInfo::type(types::kDecimal) + CastInfo::type(types::kStr);
}
bool Cast<ToInt>::castable(const Value& v) {
  switch (v.kind()) {
    case Kind::Int: case Kind::Bool: case Kind::Float: case Kind::Decimal: case Kind::Str: case Kind::Symbol:
      return true;
    default:
      return false;
  }
}
// Text is only tagged here, not parsed, because the base is a separate argument that this cast
// cannot see. The tag is_str later sends the value to parse_int.
HintedResult<ToInt> Cast<ToInt>::from_value(Value v) {
  switch (v.kind()) {
    case Kind::Bool: return ToInt{false, v.as_bool() ? 1 : 0, {}};
    case Kind::Int: return ToInt{false, v.as_int(), {}};
    case Kind::Float: {
      double f = v.as_float();
      // NaN has to be caught first: it compares false with the bound below and would reach the
      // integer conversion, which is undefined for it.
      if (std::isnan(f)) return ToInt{false, 0, {}};
      // The bound is 2^63, the first double above the int64_t range. Only the magnitude is
      // compared, so exactly -2^63 is refused as well.
      if (std::fabs(f) >= 9223372036854775808.0) return HintedString("number too large");
      // The conversion cuts toward zero: 2.7 gives 2 and -2.7 gives -2.
      return ToInt{false, int64_t(f), {}};
    }
    case Kind::Decimal: {
      auto t = v.as_decimal().trunc_to_i64();
      if (!t) return HintedString("number too large");
      return ToInt{false, *t, {}};
    }
    case Kind::Str: return ToInt{true, 0, v.as_str()};
    case Kind::Symbol: return ToInt{true, 0, v.as_symbol().get()};
    default: return input().error(v);
  }
}

namespace {
// The fallback 99 is above the largest base of 36, so the single test d >= base in parse_int
// rejects both foreign characters and digits too high for the base.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}
// This character takes three bytes in UTF-8, so parse_int compares and strips a whole prefix
// instead of one char.
constexpr std::string_view kMinus = "\u2212";
}  // namespace

// Expects a base from 2 to 36, which int_construct has checked. Digits are read left to right, so
// the first problem met decides the error: an overflow before a bad digit reports the overflow.
diag::Result<int64_t, IntParseError> parse_int(std::string_view s, uint32_t base) {
  bool negative = false;
  if (!s.empty() && s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  } else if (s.substr(0, kMinus.size()) == kMinus) {
    negative = true;
    s.remove_prefix(kMinus.size());
  }
  if (negative) {
    // A lone minus sign ends here as Empty, while a lone plus sign further down is InvalidDigit.
    // One plus after the minus is skipped, so "-+5" reads as -5.
    if (s.empty()) return IntParseError::Empty;
    if (s == "+" || s == "-") return IntParseError::InvalidDigit;
    if (s[0] == '+') s.remove_prefix(1);
    // The magnitude is gathered unsigned because INT64_MIN has magnitude 2^63, one more than
    // int64_t can hold.
    uint64_t mag = 0;
    for (char c : s) {
      int d = digit_value(c);
      if (d >= int(base)) return IntParseError::InvalidDigit;
      if (__builtin_mul_overflow(mag, uint64_t(base), &mag) || __builtin_add_overflow(mag, uint64_t(d), &mag)) {
        return IntParseError::TooSmall;
      }
    }
    if (mag > (uint64_t(1) << 63)) return IntParseError::TooSmall;
    // Magnitude 2^63 needs its own branch, since it has no positive int64_t counterpart to negate.
    return mag == (uint64_t(1) << 63) ? INT64_MIN : -int64_t(mag);
  }
  if (s.empty()) return IntParseError::Empty;
  if (s[0] == '+') {
    s.remove_prefix(1);
    if (s.empty()) return IntParseError::InvalidDigit;
  }
  // With "ff" in base 16 the value goes 0, 15, then 15 * 16 + 15 = 255.
  int64_t value = 0;
  for (char c : s) {
    int d = digit_value(c);
    if (d >= int(base)) return IntParseError::InvalidDigit;
    if (__builtin_mul_overflow(value, int64_t(base), &value) || __builtin_add_overflow(value, int64_t(d), &value)) {
      return IntParseError::TooLarge;
    }
  }
  return value;
}

HintedString parse_str_error(IntParseError kind, bool base_present, int64_t base) {
  switch (kind) {
    case IntParseError::Empty: return HintedString("string must not be empty");
    case IntParseError::InvalidDigit: {
      // The base appears in the message only when it differs from 10, so an explicit base of 10
      // reads the same as none.
      int64_t effective = base_present ? base : 10;
      if (effective == 10) return HintedString("string contains invalid digits");
      return HintedString("string contains invalid digits for a base " + std::to_string(effective) + " integer");
    }
    case IntParseError::TooLarge:
    case IntParseError::TooSmall: {
      HintedString h(kind == IntParseError::TooLarge ? "integer value is too large" : "integer value is too small");
      h.with_hint("value does not fit into a signed 64-bit integer");
      h.with_hint("try using a floating point number");
      return h;
    }
    default: return HintedString("invalid integer");
  }
}

SourceResult<int64_t> int_construct(Spanned<ToInt> value, std::optional<Spanned<int64_t>> base) {
  if (!value.v.is_str) {
    if (base) return diag::at(base->span, HintedString("base is only supported for strings"));
    return value.v.value;
  }
  int64_t b = base ? base->v : 10;
  // Dereferencing base is valid here because the default of 10 passes the range test; only a given
  // base can fail it.
  if (b < 2 || b > 36) return diag::at(base->span, HintedString("base must be between 2 and 36"));
  auto r = parse_int(value.v.text.view(), uint32_t(b));
  if (!r) return diag::at(value.span, parse_str_error(r.error(), base.has_value(), b));
  return *r;
}

namespace {

constexpr std::string_view kFile = "foundations/int";

// The parameter tables take these functions uncalled, which lets constexpr tables describe
// defaults without holding a Value.
Value little() { return Value::str(Str("little")); }
Value eight() { return Value::integer(8); }
Value yes() { return Value::boolean(true); }
Value no() { return Value::boolean(false); }
Value ten() { return Value::integer(10); }
CastInfo int_output() { return CastInfo::type(types::kInt); }
CastInfo bytes_output() { return CastInfo::type(types::kBytes); }

int64_t signum(int64_t self) { return self > 0 ? 1 : self < 0 ? -1 : 0; }
int64_t bit_not(int64_t self) { return ~self; }

// Op 0 is AND, 1 is OR and 2 is XOR. The records for bit-and, bit-or and bit-xor depend on this
// numbering.
template <int Op>
int64_t bit_binary(int64_t self, int64_t rhs) {
  return Op == 0 ? (self & rhs) : Op == 1 ? (self | rhs) : (self ^ rhs);
}

StrResult<int64_t> lshift(int64_t self, uint32_t shift) {
  // Shifting a 64-bit value by 64 or more is undefined, hence the error. Bits pushed out by
  // smaller shifts are dropped without one: INT64_MAX shifted by 1 gives -2.
  if (shift >= 64) return std::string("the result is too large");
  return int64_t(uint64_t(self) << shift);
}

// The plain shift copies the sign bit and the logical one fills with zeros: -8 shifted by 1 gives
// -4 or 9223372036854775804. Shifts beyond 63 give 0 when logical, otherwise 0 or -1 by sign.
int64_t rshift(int64_t self, uint32_t shift, bool logical) {
  if (logical) return shift > 63 ? 0 : int64_t(uint64_t(self) >> shift);
  return self >> (shift > 63 ? 63 : shift);
}

StrResult<int64_t> from_bytes(Bytes bytes, Endianness endian, bool is_signed) {
  auto b = bytes.view();
  size_t n = b.size();
  // Empty input must return before the top byte is read, as there is no b[n - 1] then.
  if (n == 0) return int64_t(0);
  if (n > 8) return std::string("too many bytes to convert to a 64 bit number");
  bool big = endian == Endianness::Big;
  uint8_t buf[8] = {};
  uint8_t top = big ? b[0] : b[n - 1];
  // The sign sits in the most significant byte given, not in byte 8. Little-endian fe ff fills up
  // with ff and gives -2 when signed, but 65534 when unsigned.
  bool extend = is_signed && (top & 0x80);
  // Assemble little-endian: low-order bytes first.
  for (size_t i = 0; i < n; ++i) buf[i] = big ? b[n - 1 - i] : b[i];
  for (size_t i = n; i < 8; ++i) buf[i] = extend ? 0xff : 0;
  uint64_t u = 0;
  for (size_t i = 0; i < 8; ++i) u |= uint64_t(buf[i]) << (8 * i);
  return int64_t(u);
}

// For 258 and size 4, little-endian gives 2, 1, 0, 0 and big-endian 0, 0, 1, 2. A size below 8
// drops the high bytes; bytes past the eighth stay zero, for negative numbers too.
SourceResult<Value> to_bytes(int64_t self, Endianness endian, std::optional<Spanned<uint64_t>> size_arg) {
  uint64_t size = size_arg ? size_arg->v : 8;
  // The size comes from the script: refuse what cannot sensibly be held
  // rather than fail the allocation.
  if (size > ops::kMaxRepeatBytes) return diag::at(size_arg->span, HintedString("size is too large"));
  std::vector<uint8_t> out(size, 0);
  uint64_t u = uint64_t(self);
  // At most eight bytes are written, since a larger index would shift u by 64 bits or more.
  size_t k = size < 8 ? size_t(size) : 8;
  if (endian == Endianness::Little) {
    for (size_t i = 0; i < k; ++i) out[i] = uint8_t(u >> (8 * i));
  } else {
    for (size_t i = 0; i < k; ++i) out[size - 1 - i] = uint8_t(u >> (8 * i));
  }
  return Value::bytes(Bytes::from(std::move(out)));
}

constexpr NativeParam kCtorParams[] = {
    native::required("value", "The value that should be converted to an integer."),
    native::named("base", "The base (radix) for parsing strings, between 2 and 36.", ten),
};
constexpr NativeParam kSelf[] = {native::required("self", "")};
constexpr NativeParam kSelfRhs[] = {
    native::required("self", ""),
    native::required("rhs", "The right-hand operand of the bitwise operation."),
};
constexpr NativeParam kShift[] = {
    native::required("self", ""),
    native::required("shift", "The amount of bits to shift. Can't be negative."),
};
constexpr NativeParam kRShift[] = {
    native::required("self", ""),
    native::required("shift", "The amount of bits to shift. Can't be negative."),
    native::named("logical", "Toggles whether a logical (unsigned) right shift should be performed instead.", no),
};
constexpr NativeParam kFromBytes[] = {
    native::required("bytes", "The bytes that should be converted to an integer."),
    native::named("endian", "The endianness of the conversion.", little),
    native::named("signed", "Whether the bytes should be treated as a signed integer.", yes),
};
constexpr NativeParam kToBytes[] = {
    native::required("self", ""),
    native::named("endian", "The endianness of the conversion.", little),
    native::named("size", "The size in bytes of the resulting bytes.", eight),
};

}  // namespace

#define INT_FN(id, fn, table, name_, title_, docs_, qual, out)                                                 \
  LANYX_NATIVE(id, fn, table, .file = kFile, .name = name_, .title = title_, .docs = docs_, .qualified_name = qual, \
               .build_returns = out)

namespace {
INT_FN(kConstruct, int_construct, kCtorParams, "int", "Construct", "Converts a value to an integer.", "i64::construct", int_output);
INT_FN(kSignum, signum, kSelf, "signum", "Signum", "Calculates the sign of an integer.", "i64::signum", int_output);
INT_FN(kBitNot, bit_not, kSelf, "bit-not", "Bitwise NOT", "Calculates the bitwise NOT of an integer.", "i64::bit_not", int_output);
INT_FN(kBitAnd, bit_binary<0>, kSelfRhs, "bit-and", "Bitwise AND", "Calculates the bitwise AND between two integers.", "i64::bit_and", int_output);
INT_FN(kBitOr, bit_binary<1>, kSelfRhs, "bit-or", "Bitwise OR", "Calculates the bitwise OR between two integers.", "i64::bit_or", int_output);
INT_FN(kBitXor, bit_binary<2>, kSelfRhs, "bit-xor", "Bitwise XOR", "Calculates the bitwise XOR between two integers.", "i64::bit_xor", int_output);
INT_FN(kLShift, lshift, kShift, "bit-lshift", "Bitwise Left Shift", "Shifts the operand's bits to the left by the specified amount.", "i64::bit_lshift", int_output);
INT_FN(kRShiftF, rshift, kRShift, "bit-rshift", "Bitwise Right Shift", "Shifts the operand's bits to the right by the specified amount.", "i64::bit_rshift", int_output);
INT_FN(kFromBytesF, from_bytes, kFromBytes, "from-bytes", "From Bytes", "Converts bytes to an integer.", "i64::from_bytes", int_output);
INT_FN(kToBytesF, to_bytes, kToBytes, "to-bytes", "To Bytes", "Converts an integer to bytes.", "i64::to_bytes", bytes_output);
}  // namespace
#undef INT_FN

// The constructor is handed out separately and is not among the members that int_scope defines.
const NativeFuncData* int_constructor() { return &kConstruct; }

void int_scope(Scope& s) {
  s.define("max", Value::integer(INT64_MAX));
  s.define("min", Value::integer(INT64_MIN));
  for (const NativeFuncData* f : {&kSignum, &kBitNot, &kBitAnd, &kBitOr, &kBitXor, &kLShift, &kRShiftF, &kFromBytesF,
                                  &kToBytesF}) {
    s.define(f);
  }
}

}  // namespace lanyx_library::foundations
