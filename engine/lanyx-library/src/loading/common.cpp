// What the decoders and encoders share: positions, the UTF-8 check, the map
// rule, float texts and the walk that turns a value into data items.
#include "common.hpp"

#include <algorithm>
#include <cmath>

#include "lanyx_library/foundations/datetime.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/repr.hpp"

namespace lanyx_library::loading {

namespace {
// Saturates instead of wrapping, so a position beyond 32 bits stays at the maximum rather than
// pointing near the start.
uint32_t clamp32(size_t v) { return uint32_t(std::min<size_t>(v, 4294967295u)); }
}  // namespace

TextPos TextPos::range(size_t start, size_t end) {
  return {Kind::Range, clamp32(start), clamp32(end), 0, 0};
}
TextPos TextPos::line_col(size_t line, size_t col) { return {Kind::LineCol, 0, 0, clamp32(line), clamp32(col)}; }
TextPos TextPos::range_line_col(size_t start, size_t end, size_t line, size_t col) {
  return {Kind::RangeLineCol, clamp32(start), clamp32(end), clamp32(line), clamp32(col)};
}

// Returns the first invalid sequence, or nothing when all the data is valid. Empty input is valid.
std::optional<LoadError> utf8_error(std::span<const uint8_t> data) {
  size_t i = 0, n = data.size();
  while (i < n) {
    uint8_t b = data[i];
    size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    // The invalid sequence: the lead byte and the continuation bytes that
    // could still have belonged to it.
    auto bad = [&](size_t good) -> std::optional<LoadError> {
      return LoadError{"failed to convert to string (file is not valid UTF-8)", TextPos::range(i, i + good), {}};
    };
    // Refuses stray continuation bytes, the leads C0 and C1, which could only start overlong
    // forms, and leads above F4, which lie past U+10FFFF.
    if (len == 0 || (len == 2 && b < 0xC2) || (len == 4 && b > 0xF4)) return bad(1);
    for (size_t k = 1; k < len; ++k) {
      // The data ends inside a character. The range is empty and sits at the lead byte.
      if (i + k >= n) return LoadError{"failed to convert to string (file is not valid UTF-8)", TextPos::range(i, i), {}};
      uint8_t c = data[i + k];
      bool ok = (c & 0xC0) == 0x80;
      if (k == 1 && ok) {
        // The second byte is narrowed for four leads: E0 and F0 to exclude overlong forms, ED to
        // exclude surrogates, F4 to stay within U+10FFFF. ED A0 therefore fails with a range of
        // one byte.
        if (b == 0xE0) ok = c >= 0xA0;
        else if (b == 0xED) ok = c < 0xA0;
        else if (b == 0xF0) ok = c >= 0x90;
        else if (b == 0xF4) ok = c < 0x90;
      }
      if (!ok) return bad(k);
    }
    i += len;
  }
  return std::nullopt;
}

// A dictionary that from_toml_dict recognises becomes a datetime; any other is kept as it is.
Value finish_map(Dict d) {
  if (auto dt = foundations::datetime::from_toml_dict(d)) return Value::datetime(*dt);
  return Value::dict(std::move(d));
}

namespace {
// The shortest digits in decimal notation for exponents -5 to 15, else
// scientific with `plus` before a positive exponent.
std::string float_text(double v, bool plus) {
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
  auto [digits, k] = foundations::shortest_digits(std::fabs(v));
  // The decimal exponent of the first digit: 1500 has the digits "15" and e = 3.
  int e = k - 1;
  std::string out = std::signbit(v) ? "-" : "";
  if (e >= -5 && e <= 15) {
    if (e >= 0) {
      // Takes up to e + 1 digits and pads with zeros. 12.5 splits into "12" and "5"; 1500 pads
      // "15" to "1500" and gets the fraction "0", so the text still reads as a float.
      std::string whole = digits.substr(0, std::min<size_t>(digits.size(), size_t(e) + 1));
      whole.append(size_t(e) + 1 - whole.size(), '0');
      std::string frac = digits.size() > size_t(e) + 1 ? digits.substr(size_t(e) + 1) : "0";
      out += whole + "." + frac;
    } else {
      // For 0.00012 the digits are "12" and e is -4, so three zeros go between the point and the
      // digits.
      out += "0." + std::string(size_t(-e - 1), '0') + digits;
    }
    return out;
  }
  // 1e16 is the first power of ten to get here: "1e+16" with plus, "1e16" without.
  out += digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  out += "e";
  if (e < 0) out += "-";
  else if (plus) out += "+";
  out += std::to_string(std::abs(e));
  return out;
}
}  // namespace

std::string json_float(double v) {
  // JSON has no notation for infinities or NaN.
  if (!std::isfinite(v)) return "null";
  return float_text(v, true);
}

std::string yaml_float(double v) {
  if (std::isnan(v)) return ".nan";
  if (std::isinf(v)) return v > 0 ? ".inf" : "-.inf";
  return float_text(v, false);
}

void quoted_string(std::string& out, std::string_view s, bool toml) {
  static constexpr char kLower[] = "0123456789abcdef", kUpper[] = "0123456789ABCDEF";
  const char* hex = toml ? kUpper : kLower;
  out += '"';
  for (char ch : s) {
    auto c = uint8_t(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || (toml && c == 0x7F)) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

namespace {
using foundations::Kind;

// Walks a value depth first and drives the sink. A false result from item or map stops the walk at
// once, leaving sequences and maps in the sink unclosed.
struct Walk {
  ItemSink& sink;
  bool failed = false;

  bool item(const Value& v, size_t depth) {
    // The outermost value has depth 0, so a value at exactly kEncodeDepth is still written.
    if (depth > kEncodeDepth) return false;
    switch (v.kind()) {
      case Kind::None: sink.null(); return true;
      case Kind::Bool: sink.boolean(v.as_bool()); return true;
      case Kind::Int: sink.integer(v.as_int()); return true;
      case Kind::Float: sink.floating(v.as_float()); return true;
      case Kind::Str: sink.string(v.as_str().view()); return true;
      case Kind::Symbol: sink.string(v.as_symbol().get().view()); return true;
      case Kind::Bytes:
        if (sink.binary()) sink.bytes(v.as_bytes().view());
        else sink.string(v.repr().view());
        return true;
      case Kind::Array: {
        const auto& a = v.as_array();
        sink.begin_seq(a.size());
        for (const Value& x : a)
          if (!item(x, depth + 1)) return false;
        sink.end_seq();
        return true;
      }
      case Kind::Dict: return map(v.as_dict(), nullptr, depth);
      case Kind::Content: {
        const auto& c = v.as_content();
        Dict fields = foundations::content::fields(c);
        std::string_view name = c.elem().name();
        return map(fields, &name, depth);
      }
      default: sink.string(v.repr().view()); return true;
    }
  }

  bool map(const Dict& d, const std::string_view* func, size_t depth) {
    // The count must include the extra "func" entry, because a sink such as the CBOR writer puts
    // it in the head before any entry.
    sink.begin_map(d.size() + (func ? 1 : 0));
    if (func) {
      sink.key("func");
      sink.string(*func);
    }
    for (const auto& e : d) {
      sink.key(e.key.view());
      if (!item(e.value, depth + 1)) return false;
    }
    sink.end_map();
    return true;
  }
};
}  // namespace

diag::StrResult<std::monostate> write_items(const Value& v, ItemSink& sink) {
  Walk w{sink};
  // On failure the sink has already received part of the value, so the caller must discard what it
  // wrote.
  if (!w.item(v, 0)) return diag::fail_message(kEncodeDepthMessage);
  return std::monostate{};
}

}  // namespace lanyx_library::loading
