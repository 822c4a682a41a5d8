#include "syntax.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace lanyx_pdf_writer::syn {

namespace {

// `a` (positive, finite) times 100000, rounded to an integer with ties to
// even: exactly what "%.5f" prints as digits, worked out from the binary
// value itself. False where `a` is too large for it.
bool scaled_fixed5(double a, uint64_t& n) {
  if (!(a < 1e9)) return false;
  uint64_t bits = 0;
  std::memcpy(&bits, &a, sizeof bits);
  int biased = static_cast<int>(bits >> 52) & 0x7FF;
  if (biased == 0) return false;
  // a = m / 2^shift, with m the 53-bit significand.
  uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
  int shift = 1075 - biased;
  if (shift <= 0 || shift >= 120) return false;
  unsigned __int128 p = static_cast<unsigned __int128>(m) * 100000u;
  unsigned __int128 q = p >> shift;
  unsigned __int128 rest = p - (q << shift);
  unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  n = static_cast<uint64_t>(q);
  return true;
}

}  // namespace

void real(std::string& o, double v) {
  // Most numbers of a transform are 0 or 1.
  if (v == 0 || v == 1) {
    o += v == 0 ? '0' : '1';
    return;
  }
  if (!std::isfinite(v)) {
    o += '0';
    return;
  }
  double r = std::round(v);
  if (std::fabs(v - r) < 0.000005 && std::fabs(r) < 1e15) {
    integer(o, static_cast<int64_t>(r));
    return;
  }
  // Content streams write several numbers a glyph: the digits of "%.5f" are
  // computed directly for the numbers of a page, and by to_chars (which
  // prints what "%.5f" prints) for the rest. The buffer holds the largest
  // double in fixed notation.
  char buf[340];
  ptrdiff_t n = 0;
  uint64_t scaled = 0;
  if (scaled_fixed5(std::fabs(v), scaled)) {
    if (v < 0) buf[n++] = '-';
    n = std::to_chars(buf + n, buf + sizeof buf, scaled / 100000).ptr - buf;
    buf[n++] = '.';
    uint64_t frac = scaled % 100000;
    for (int i = 4; i >= 0; --i) {
      buf[n + i] = static_cast<char>('0' + frac % 10);
      frac /= 10;
    }
    n += 5;
  } else {
    n = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 5).ptr - buf;
  }
  while (n > 0 && buf[n - 1] == '0') --n;
  if (n > 0 && buf[n - 1] == '.') {
    // Without its point a whole number this large reads as an integer, past
    // the range a reader holds one in: it stays a real.
    if (std::fabs(v) >= 1e15) {
      ++n;
    } else {
      --n;
    }
  }
  std::string_view s(buf, static_cast<size_t>(n));
  if (s == "-0") s = "0";
  o.append(s);
}

void integer(std::string& o, int64_t v) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  o.append(buf, res.ptr);
}

void name(std::string& o, std::string_view n) {
  static const char* hexd = "0123456789ABCDEF";
  o += '/';
  for (unsigned char c : n) {
    bool regular = c > 0x20 && c < 0x7f && c != '#' && c != '/' && c != '(' && c != ')' && c != '<' && c != '>' &&
                   c != '[' && c != ']' && c != '{' && c != '}' && c != '%';
    if (regular) {
      o += static_cast<char>(c);
    } else {
      o += '#';
      o += hexd[c >> 4];
      o += hexd[c & 15];
    }
  }
}

void literal(std::string& o, std::string_view bytes) {
  o += '(';
  for (unsigned char c : bytes) {
    switch (c) {
      case '(':
        o += "\\(";
        break;
      case ')':
        o += "\\)";
        break;
      case '\\':
        o += "\\\\";
        break;
      case '\n':
        o += "\\n";
        break;
      case '\r':
        o += "\\r";
        break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\%03o", c);
          o += buf;
        } else {
          o += static_cast<char>(c);
        }
    }
  }
  o += ')';
}

void hex(std::string& o, std::string_view bytes) {
  static const char* hexd = "0123456789ABCDEF";
  o += '<';
  for (unsigned char c : bytes) {
    o += hexd[c >> 4];
    o += hexd[c & 15];
  }
  o += '>';
}

std::u16string utf16(std::string_view s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 && i + 1 < s.size()) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      len = 2;
    } else if ((c >> 4) == 14 && i + 2 < s.size()) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
      len = 3;
    } else if ((c >> 3) == 30 && i + 3 < s.size()) {
      cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
      len = 4;
    }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

void text(std::string& o, std::string_view utf8) {
  bool ascii = true;
  for (unsigned char c : utf8) {
    if (c >= 0x7f || (c < 0x20 && c != '\n' && c != '\r' && c != '\t')) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    literal(o, utf8);
    return;
  }
  std::string bytes = "\xFE\xFF";
  for (char16_t u : utf16(utf8)) {
    bytes += static_cast<char>(u >> 8);
    bytes += static_cast<char>(u & 0xFF);
  }
  hex(o, bytes);
}

void ref(std::string& o, int id) {
  integer(o, id);
  o += " 0 R";
}

namespace {

// A date in one of the two forms PDF uses (the string form of dictionaries
// and the ISO form of XMP): the same fields, told apart only by their
// formats for the day, the time and the offset from UTC.
struct DateForms {
  const char* day;
  const char* time;
  const char* offset;
};

std::string format_date(const Date& d, const DateForms& f) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, f.day, d.year, d.month, d.day);
  std::string s(buf, static_cast<size_t>(n));
  if (d.hour) {
    n = std::snprintf(buf, sizeof buf, f.time, *d.hour, d.minute.value_or(0), d.second.value_or(0));
    s.append(buf, static_cast<size_t>(n));
    if (d.utc_offset_hour) {
      int h = *d.utc_offset_hour;
      if (h == 0 && d.utc_offset_minute == 0) {
        s += 'Z';
      } else {
        n = std::snprintf(buf, sizeof buf, f.offset, h < 0 ? '-' : '+', h < 0 ? -h : h, d.utc_offset_minute);
        s.append(buf, static_cast<size_t>(n));
      }
    }
  }
  return s;
}

}  // namespace

void date(std::string& o, const Date& d) {
  literal(o, format_date(d, {"D:%04u%02u%02u", "%02u%02u%02u", "%c%02d'%02u'"}));
}

std::string iso_date(const Date& d) { return format_date(d, {"%04u-%02u-%02u", "T%02u:%02u:%02u", "%c%02d:%02u"}); }

}  // namespace lanyx_pdf_writer::syn
