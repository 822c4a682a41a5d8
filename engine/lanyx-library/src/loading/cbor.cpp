// CBOR through libcbor: its streaming decoder reports one item head at a
// time, and the value tree is built here on an explicit stack, so nesting
// is bounded by our limit rather than by the thread's stack. The encoder
// writes heads with libcbor's encoding functions.
#include <cbor.h>

#include <cmath>
#include <cstring>

#include "common.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/str.hpp"

namespace lanyx_library::loading {

namespace {

using foundations::Array;
using foundations::Bytes;
using lanyx_utils::Str;
using i128 = __int128;
using u128 = unsigned __int128;

// Builds the digits from the lowest up, putting each new one in front. Zero returns early because
// the loop would leave the string empty.
std::string u128_text(u128 v) {
  if (v == 0) return "0";
  std::string s;
  while (v) {
    s.insert(s.begin(), char('0' + int(v % 10)));
    v /= 10;
  }
  return s;
}
// -(v + 1) + 1 gives the magnitude without negating the most negative i128, which has no positive
// counterpart. For v = -5 it computes 4, then 5, and the text is "-5".
std::string i128_text(i128 v) { return v < 0 ? "-" + u128_text(u128(-(v + 1)) + 1) : u128_text(u128(v)); }

// Integers that do not fit int64_t become floats and may lose low digits: 2^63 - 1 stays an
// integer, 2^63 becomes a float.
Value int_value(i128 v) {
  if (v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max()) {
    return Value::integer(int64_t(v));
  }
  return Value::float_(double(v));
}

// One item that has begun but is not complete. The type decides which fields count: array for
// Array, map and key for Map, negative for Bignum, text for the two indefinite strings.
struct Frame {
  enum class Type : uint8_t { Array, Map, Bignum, IndefBytes, IndefText };
  Type type = Type::Array;
  // True when the head announced a count, so the last item closes the frame; false when a break
  // has to close it. Bignum frames are marked definite too and go away with their byte string.
  bool definite = true;
  // Starts at 1 or more in array and map frames, because collection() completes a count of zero
  // without pushing. The decrement in emit relies on this and would otherwise wrap around.
  uint64_t remaining = 0;  // items (arrays) or entries (maps) left, definite only
  bool negative = false;   // bignum: tag 3
  Array array;
  Dict map;
  // Set between a key and its value. While it is empty on the top Map frame, the next item has to
  // be a key or a break.
  std::optional<Str> key;
  std::string text;  // indefinite strings' chunks
};

// Turns the decoder's callbacks into a value. Open items wait on the stack, finished ones go
// through emit, and the decode loop ends once result or error is set. After an error the handlers
// ignore further items.
class Builder {
 public:
  std::vector<Frame> stack;
  std::optional<Value> result;
  std::optional<std::string> error;

  // The first error wins, so a later failure cannot hide the original cause.
  void fail(std::string e) {
    if (!error) error = std::move(e);
  }
  bool failed() const { return error.has_value(); }

  bool expecting_key() const {
    return !stack.empty() && stack.back().type == Frame::Type::Map && !stack.back().key;
  }
  // A map key must be a short definite text string; anything else is named.
  bool refuse_key(const std::string& found) {
    if (!expecting_key()) return false;
    fail("invalid type: " + found + ", expected str");
    return true;
  }
  // Any item but the chunk of an indefinite string breaks that string, and
  // any item but a byte string breaks a bignum tag.
  bool refuse_in_string() {
    if (stack.empty()) return false;
    auto t = stack.back().type;
    if (t == Frame::Type::IndefBytes || t == Frame::Type::IndefText) {
      fail("syntax error");
      return true;
    }
    if (t == Frame::Type::Bignum) {
      fail("invalid type: enum, expected a Lanyx value");
      return true;
    }
    return false;
  }
  // True means the scalar must be dropped, either because decoding has already failed or because
  // this call has just recorded why it cannot stand here. The text in found is used only where a
  // map key was due.
  bool scalar_guard(const std::string& found) {
    if (failed()) return true;
    if (refuse_in_string()) return true;
    return refuse_key(found);
  }

  // Gives a finished value to the innermost open frame. If that fills a definite frame, the frame
  // itself becomes the value and the loop carries on with its parent, without recursion. For the
  // bytes 81 81 01, the 1 fills the inner array, which fills the outer array, which becomes
  // result.
  void emit(Value v) {
    while (true) {
      if (stack.empty()) {
        result = std::move(v);
        return;
      }
      Frame& f = stack.back();
      if (f.type == Frame::Type::Array) {
        f.array.push_back(std::move(v));
        if (f.definite && --f.remaining == 0) {
          // The contents must be moved out before pop_back, since f refers to the frame being
          // destroyed.
          v = Value::array(std::move(f.array));
          stack.pop_back();
          continue;
        }
        return;
      }
      // A map waiting for the value of its key.
      f.map.insert(std::move(*f.key), std::move(v));
      // Moving the string out leaves the optional engaged, so only this reset makes
      // expecting_key() true again for the next entry.
      f.key.reset();
      if (f.definite && --f.remaining == 0) {
        v = finish_map(std::move(f.map));
        stack.pop_back();
        continue;
      }
      return;
    }
  }

  static Frame frame(Frame::Type type, bool definite, uint64_t remaining) {
    Frame f;
    f.type = type;
    f.definite = definite;
    f.remaining = remaining;
    return f;
  }
  void push(Frame f) {
    // Bignum tags and indefinite strings count as levels too, since they occupy frames like arrays
    // and maps do.
    if (stack.size() >= kCborDepth) {
      fail("recursion limit exceeded");
      return;
    }
    stack.push_back(std::move(f));
  }

  void unsigned_int(uint64_t v) {
    if (scalar_guard("integer `" + std::to_string(v) + "`")) return;
    emit(int_value(i128(v)));
  }
  void negative_int(uint64_t n) {
    // CBOR stores a negative integer as n, meaning -1 - n: n = 0 is -1. The largest n, 2^64 - 1,
    // gives -2^64, which is why 128 bits are needed.
    i128 v = -1 - i128(n);
    if (scalar_guard("integer `" + i128_text(v) + "`")) return;
    emit(int_value(v));
  }
  void floating(double v) {
    if (scalar_guard("floating point `" + foundations::debug_float(v) + "`")) return;
    emit(Value::float_(v));
  }

  void byte_string(const uint8_t* data, size_t len) {
    if (failed()) return;
    if (!stack.empty()) {
      Frame& f = stack.back();
      if (f.type == Frame::Type::IndefBytes) {
        f.text.append(reinterpret_cast<const char*>(data), len);
        return;
      }
      if (f.type == Frame::Type::IndefText) return fail("syntax error");
      if (f.type == Frame::Type::Bignum) {
        // Sixteen bytes fill a u128. Longer strings are refused by length alone, even if their
        // leading bytes are zero.
        if (len > 16) return fail("invalid type: enum, expected a Lanyx value");
        u128 n = 0;
        // The magnitude is big-endian, so the bytes 01 00 give 256. An empty string gives 0, which
        // is -1 under tag 3.
        for (size_t i = 0; i < len; ++i) n = (n << 8) | data[i];
        bool negative = f.negative;
        // The tag's frame has to go before emit runs, or emit would treat it as a map waiting for
        // a value. The sign is copied first because f dies with the frame.
        stack.pop_back();
        if (!negative) return emit(n <= u128(std::numeric_limits<int64_t>::max()) ? Value::integer(int64_t(n))
                                                                                   : Value::float_(double(n)));
        // With the top bit set, n does not fit i128 and -1 - n could not be formed.
        if (n >> 127) return fail("integer too large");
        return emit(int_value(-1 - i128(n)));
      }
    }
    if (refuse_key("bytes")) return;
    emit(Value::bytes(Bytes::from(std::vector<uint8_t>(data, data + len))));
  }
  void text_string(const uint8_t* data, size_t len) {
    if (failed()) return;
    std::string_view s(reinterpret_cast<const char*>(data), len);
    if (!stack.empty()) {
      Frame& f = stack.back();
      if (f.type == Frame::Type::IndefText) {
        f.text.append(s);
        return;
      }
      if (refuse_in_string()) return;
    }
    // Covers definite strings, keys included. Chunks of an indefinite string returned above
    // unchecked; brk() checks them once joined.
    if (!foundations::str::valid_utf8(s)) return fail("syntax error");
    if (expecting_key()) {
      // The limit is in bytes, not characters, and applies to keys only.
      if (len > kCborKeyLimit) return fail("invalid type: string, expected str");
      stack.back().key = Str(s);
      return;
    }
    emit(Value::str(Str(s)));
  }
  void indefinite_string(bool text) {
    if (failed() || refuse_in_string()) return;
    if (text ? refuse_key("string") : refuse_key("bytes")) return;
    push(frame(text ? Frame::Type::IndefText : Frame::Type::IndefBytes, false, 0));
  }
  void collection(bool map, std::optional<uint64_t> size) {
    if (failed() || refuse_in_string()) return;
    if (refuse_key(map ? "map" : "sequence")) return;
    // A frame closes only when an item is added to it, so one expecting zero items would never
    // finish. The empty value is emitted at once instead.
    if (size && *size == 0) {
      // An empty collection is a level of its own even though it never waits
      // for items.
      if (stack.size() >= kCborDepth) return fail("recursion limit exceeded");
      return emit(map ? Value::dict({}) : Value::array({}));
    }
    push(frame(map ? Frame::Type::Map : Frame::Type::Array, size.has_value(), size.value_or(0)));
  }
  void tag(uint64_t t) {
    if (failed() || refuse_in_string()) return;
    if (expecting_key()) return;  // tags in front of keys are skipped
    // Tag 2 marks a positive bignum and tag 3 a negative one. The frame pushed below waits for the
    // definite byte string that holds the magnitude.
    if (t != 2 && t != 3) return fail("invalid type: enum, expected a Lanyx value");
    Frame f = frame(Frame::Type::Bignum, true, 0);
    f.negative = t == 3;
    push(std::move(f));
  }
  void simple(Value v, const char* found) {
    if (scalar_guard(found)) return;
    emit(std::move(v));
  }
  void brk() {
    if (failed()) return;
    // A break can close only an indefinite frame. Elsewhere the error depends on the position:
    // inside a bignum tag, where a key was due, or anywhere else.
    if (stack.empty() || stack.back().definite || stack.back().type == Frame::Type::Bignum) {
      if (refuse_in_string()) return;
      if (refuse_key("break")) return;
      return fail("invalid type: break, expected non-break");
    }
    Frame& f = stack.back();
    switch (f.type) {
      case Frame::Type::IndefBytes: {
        std::string s = std::move(f.text);
        stack.pop_back();
        if (expecting_key()) return fail("invalid type: bytes, expected str");
        return emit(Value::bytes(Bytes::from(std::vector<uint8_t>(s.begin(), s.end()))));
      }
      case Frame::Type::IndefText: {
        std::string s = std::move(f.text);
        stack.pop_back();
        if (!foundations::str::valid_utf8(s)) return fail("syntax error");
        return emit(Value::str(Str(s)));
      }
      case Frame::Type::Array: {
        Value v = Value::array(std::move(f.array));
        stack.pop_back();
        return emit(std::move(v));
      }
      case Frame::Type::Map: {
        // A key is still waiting for its value, so the map was broken off in the middle of an
        // entry.
        if (f.key) return fail("syntax error");
        Value v = finish_map(std::move(f.map));
        stack.pop_back();
        return emit(std::move(v));
      }
      case Frame::Type::Bignum: return;
    }
  }
};

// The pointer is the context given to cbor_stream_decode, which cbor_decode sets to its Builder.
Builder& ctx(void* c) { return *static_cast<Builder*>(c); }

cbor_callbacks make_callbacks() {
  // Starts from libcbor's no-op set, so that no callback pointer is left unset.
  cbor_callbacks cb = cbor_empty_callbacks;
  cb.uint8 = [](void* c, uint8_t v) { ctx(c).unsigned_int(v); };
  cb.uint16 = [](void* c, uint16_t v) { ctx(c).unsigned_int(v); };
  cb.uint32 = [](void* c, uint32_t v) { ctx(c).unsigned_int(v); };
  cb.uint64 = [](void* c, uint64_t v) { ctx(c).unsigned_int(v); };
  // The negint callbacks receive the encoded n, not the negative number; negative_int does the
  // conversion.
  cb.negint8 = [](void* c, uint8_t v) { ctx(c).negative_int(v); };
  cb.negint16 = [](void* c, uint16_t v) { ctx(c).negative_int(v); };
  cb.negint32 = [](void* c, uint32_t v) { ctx(c).negative_int(v); };
  cb.negint64 = [](void* c, uint64_t v) { ctx(c).negative_int(v); };
  cb.byte_string = [](void* c, cbor_data d, uint64_t n) { ctx(c).byte_string(d, size_t(n)); };
  cb.byte_string_start = [](void* c) { ctx(c).indefinite_string(false); };
  cb.string = [](void* c, cbor_data d, uint64_t n) { ctx(c).text_string(d, size_t(n)); };
  cb.string_start = [](void* c) { ctx(c).indefinite_string(true); };
  cb.array_start = [](void* c, uint64_t n) { ctx(c).collection(false, n); };
  cb.indef_array_start = [](void* c) { ctx(c).collection(false, std::nullopt); };
  cb.map_start = [](void* c, uint64_t n) { ctx(c).collection(true, n); };
  cb.indef_map_start = [](void* c) { ctx(c).collection(true, std::nullopt); };
  cb.tag = [](void* c, uint64_t t) { ctx(c).tag(t); };
  cb.float2 = [](void* c, float v) { ctx(c).floating(v); };
  cb.float4 = [](void* c, float v) { ctx(c).floating(v); };
  cb.float8 = [](void* c, double v) { ctx(c).floating(v); };
  cb.undefined = [](void* c) { ctx(c).simple(Value(), "undefined"); };
  cb.null = [](void* c) { ctx(c).simple(Value(), "null"); };
  cb.boolean = [](void* c, bool b) {
    ctx(c).simple(Value::boolean(b), b ? "boolean `true`" : "boolean `false`");
  };
  cb.indef_break = [](void* c) { ctx(c).brk(); };
  return cb;
}

LoadError cbor_error(std::string detail) { return {"failed to parse CBOR (" + detail + ")", TextPos::none(), {}}; }

}  // namespace

// Consumes one item head per turn until the outermost value is complete. Bytes after that value
// are not looked at, and empty input fails on the first turn.
DecodeResult<Value> cbor_decode(std::span<const uint8_t> data) {
  // Shared by all calls, which works because the table holds no decoding state; that lives in b.
  static const cbor_callbacks callbacks = make_callbacks();
  Builder b;
  size_t pos = 0;
  while (!b.result) {
    if (pos >= data.size()) return diag::fail(cbor_error("IO error: unexpected end of data"));
    uint8_t head = data[pos];
    // Simple values other than false, true, null and undefined.
    if ((head >= 0xE0 && head <= 0xF3) || head == 0xF8) {
      // The guard goes first so that a simple value inside a string, under a bignum tag or in
      // place of a key gets the error for that position.
      if (b.scalar_guard("simple")) return diag::fail(cbor_error(*b.error));
      return diag::fail(cbor_error("invalid type: simple, expected known simple value"));
    }
    auto r = cbor_stream_decode(data.data() + pos, data.size() - pos, &callbacks, &b);
    if (r.status == CBOR_DECODER_NEDATA) return diag::fail(cbor_error("IO error: unexpected end of data"));
    if (r.status == CBOR_DECODER_ERROR) return diag::fail(cbor_error("syntax error"));
    // Callbacks return nothing, so a refusal shows up only in the builder and has to be checked
    // after each item.
    if (b.failed()) return diag::fail(cbor_error(*b.error));
    pos += r.read;
  }
  return std::move(*b.result);
}

namespace {

// The half-precision bits of a double, when half precision holds it exactly.
std::optional<uint16_t> exact_half(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  auto sign = uint16_t((bits >> 63) << 15);
  int exp = int((bits >> 52) & 0x7FF);
  uint64_t mant = bits & ((uint64_t(1) << 52) - 1);
  // A double has 52 mantissa bits and a half has 10, so the low 42 must be zero for an exact fit.
  constexpr uint64_t kLow42 = (uint64_t(1) << 42) - 1;
  if (exp == 0x7FF) {
    if (mant & kLow42) return std::nullopt;
    return uint16_t(sign | 0x7C00 | (mant >> 42));
  }
  // Keeps the sign of zero. Subnormal doubles lie far below the smallest half, 2^-24.
  if (exp == 0) return mant == 0 ? std::optional<uint16_t>(sign) : std::nullopt;
  int e = exp - 1023;
  if (e >= -14 && e <= 15) {
    if (mant & kLow42) return std::nullopt;
    // For 1.5, e is 0 and only the top mantissa bit is set: 15 << 10 is 0x3C00, plus 0x200 gives
    // 0x3E00.
    return uint16_t(sign | uint16_t((e + 15) << 10) | uint16_t(mant >> 42));
  }
  if (e >= -24 && e < -14) {
    uint64_t full = (uint64_t(1) << 52) | mant;
    // Subnormal halves count units of 2^-24, so the implicit leading bit is made explicit and
    // shifted down. For 2^-15 the shift is 43, and 2^52 >> 43 is 512 units.
    int shift = 52 - (e + 24);
    if (full & ((uint64_t(1) << shift) - 1)) return std::nullopt;
    return uint16_t(sign | uint16_t(full >> shift));
  }
  return std::nullopt;
}

bool exact_single(double v) {
  double back = double(float(v));
  // Compares bits because == would reject every NaN, even one that survives the round trip.
  return std::memcmp(&back, &v, 8) == 0;
}

class CborWriter final : public ItemSink {
 public:
  std::vector<uint8_t> out;
  bool binary() const override { return true; }
  void null() override { head(cbor_encode_null); }
  void boolean(bool b) override {
    unsigned char buf[1];
    add(buf, cbor_encode_bool(b, buf, 1));
  }
  void integer(int64_t v) override {
    unsigned char buf[9];
    if (v >= 0) add(buf, cbor_encode_uint(uint64_t(v), buf, 9));
    else add(buf, cbor_encode_negint(uint64_t(-(v + 1)), buf, 9));
  }
  void floating(double v) override {
    unsigned char buf[9];
    // Picks the narrowest width that loses nothing: 1.5 takes three bytes as a half, 100000.0 five
    // as a single, 0.1 nine as a double.
    if (auto h = exact_half(v)) {
      out.push_back(0xF9);
      out.push_back(uint8_t(*h >> 8));
      out.push_back(uint8_t(*h));
    } else if (exact_single(v)) {
      add(buf, cbor_encode_single(float(v), buf, 9));
    } else {
      add(buf, cbor_encode_double(v, buf, 9));
    }
  }
  void string(std::string_view s) override {
    unsigned char buf[9];
    add(buf, cbor_encode_string_start(s.size(), buf, 9));
    out.insert(out.end(), s.begin(), s.end());
  }
  void bytes(std::span<const uint8_t> b) override {
    unsigned char buf[9];
    add(buf, cbor_encode_bytestring_start(b.size(), buf, 9));
    out.insert(out.end(), b.begin(), b.end());
  }
  void begin_seq(size_t n) override {
    unsigned char buf[9];
    add(buf, cbor_encode_array_start(n, buf, 9));
  }
  // Nothing to close: the head already gave the count, so exactly that many items must have
  // followed begin_seq.
  void end_seq() override {}
  void begin_map(size_t n) override {
    unsigned char buf[9];
    add(buf, cbor_encode_map_start(n, buf, 9));
  }
  void key(std::string_view k) override { string(k); }
  void end_map() override {}

 private:
  void add(const unsigned char* buf, size_t n) { out.insert(out.end(), buf, buf + n); }
  void head(size_t (*f)(unsigned char*, size_t)) {
    unsigned char buf[1];
    add(buf, f(buf, 1));
  }
};

}  // namespace

diag::StrResult<std::vector<uint8_t>> cbor_encode(const Value& value) {
  CborWriter w;
  auto r = write_items(value, w);
  // Output written before the failure is discarded along with w.
  if (!r) return diag::fail_message(std::move(r).error());
  return std::move(w.out);
}

}  // namespace lanyx_library::loading
