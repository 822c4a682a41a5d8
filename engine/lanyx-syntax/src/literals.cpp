/*
 * Turns the source text of a string literal into its value in one left-to-right pass. Text without
 * a backslash is copied straight away, and otherwise each escape is either replaced or copied
 * unchanged.
 */
#include "literals.hpp"

#include <cctype>
#include <cstdint>

#include "lanyx_syntax/chars.hpp"

namespace lanyx_syntax::detail {

std::string resolve_string_literal(std::string_view text) {
  // The first and last byte are dropped without a check that they are quotes. Text under two bytes
  // gives an empty value.
  std::string_view body = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
  if (body.find('\\') == std::string_view::npos) return std::string(body);
  std::string out;
  out.reserve(body.size());
  size_t i = 0;
  while (i < body.size()) {
    if (body[i] != '\\') {
      size_t n = decode_at(body, i).len;
      out.append(body.substr(i, n));
      i += n;
      continue;
    }
    // The position of the backslash is kept so that an escape that fails can be copied whole.
    size_t start = i++;
    if (i >= body.size()) {
      out += '\\';
      break;
    }
    char c = body[i];
    switch (c) {
      case '\\': out += '\\'; i++; continue;
      case '"': out += '"'; i++; continue;
      case 'n': out += '\n'; i++; continue;
      case 'r': out += '\r'; i++; continue;
      case 't': out += '\t'; i++; continue;
      default: break;
    }
    if (c == 'u' && i + 1 < body.size() && body[i + 1] == '{') {
      i += 2;
      size_t digits = i;
      while (i < body.size() && std::isxdigit(static_cast<unsigned char>(body[i]))) i++;
      std::string_view hex = body.substr(digits, i - digits);
      if (i < body.size() && body[i] == '}') i++;
      bool ok = !hex.empty();
      uint64_t v = 0;
      // Stopping at the first value above 0x10FFFF also keeps v from overflowing on long digit
      // runs. For the digits 41, v goes 4, then 4 * 16 + 1 = 65, the letter A.
      for (char h : hex) {
        v = v * 16 + uint64_t(std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : std::tolower(h) - 'a' + 10);
        if (v > 0x10FFFF) ok = false;
        if (!ok) break;
      }
      // Surrogates are not characters and have no valid UTF-8 form, so they stay as written.
      if (ok && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        push_utf8(out, char32_t(v));
      } else {
        out.append(body.substr(start, i - start));
      }
      continue;
    }
    // Unknown escape: keep the backslash and the character after it.
    size_t n = decode_at(body, i).len;
    out.append(body.substr(start, i + n - start));
    i += n;
  }
  return out;
}

}  // namespace lanyx_syntax::detail
