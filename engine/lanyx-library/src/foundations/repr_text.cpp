// Text builders: number texts, lists and the one-line-or-indented layout.
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_utils/numeric.hpp"

namespace lanyx_library::foundations {

ShortestDigits shortest_digits(double x) {
  // fmt's default format is the shortest text that reads back as the same
  // double; take its digits and exponent apart.
  std::string s = fmt::format("{}", std::fabs(x));
  std::string mantissa = s;
  int exp10 = 0;
  if (auto e = s.find_first_of("eE"); e != std::string::npos) {
    mantissa = s.substr(0, e);
    exp10 = std::atoi(s.c_str() + e + 1);
  }
  std::string digits;
  int point = -1;
  for (char c : mantissa) {
    if (c == '.') {
      point = int(digits.size());
    } else {
      digits.push_back(c);
    }
  }
  if (point < 0) point = int(digits.size());
  // Strip leading zeros (moving the point) and trailing zeros.
  size_t lead = 0;
  while (lead + 1 < digits.size() && digits[lead] == '0') ++lead;
  digits.erase(0, lead);
  point -= int(lead);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, point + exp10};
}

std::string plain_float(double v) {
  std::string out = std::signbit(v) ? "-" : "";
  if (v == 0.0) return out + "0";
  auto [d, k] = shortest_digits(v);
  int n = int(d.size());
  if (k <= 0) {
    out += "0.";
    out.append(size_t(-k), '0');
    out += d;
  } else if (k < n) {
    out += d.substr(0, size_t(k));
    out += ".";
    out += d.substr(size_t(k));
  } else {
    out += d;
    out.append(size_t(k - n), '0');
  }
  return out;
}

std::string debug_float(double v) {
  double a = std::fabs(v);
  if (a >= 1e16 || (a > 0.0 && a < 1e-4)) {
    std::string out = std::signbit(v) ? "-" : "";
    auto [d, k] = shortest_digits(v);
    out += d.substr(0, 1);
    if (d.size() > 1) out += "." + d.substr(1);
    out += "e" + std::to_string(k - 1);
    return out;
  }
  std::string p = plain_float(v);
  if (p.find('.') == std::string::npos) p += ".0";
  return p;
}

std::string format_float(double value, std::optional<uint8_t> precision, bool force_separator,
                         std::string_view suffix) {
  if (precision && std::isfinite(value)) {
    value = lanyx_utils::numeric::round_with_precision(value, int16_t(*precision));
  }
  std::string connector = suffix.empty() ? "" : " * 1";
  if (std::isnan(value)) return "float.nan" + connector + std::string(suffix);
  if (std::isinf(value)) return std::string(value < 0 ? "-" : "") + "float.inf" + connector + std::string(suffix);
  return (force_separator ? debug_float(value) : plain_float(value)) + std::string(suffix);
}

std::string display_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "\u2212\u221e" : "\u221e";
  if (value < 0) return "\u2212" + plain_float(-value);
  return plain_float(std::fabs(value));
}

std::string format_int_with_base(int64_t n, int64_t base) {
  if (n == 0) return "0";
  // Work on the non-positive value so that the most negative integer needs no
  // special case.
  int64_t m = n > 0 ? -n : n;
  std::string digits;
  while (m != 0) {
    int d = int(-(m % base));
    digits.push_back(char(d < 10 ? '0' + d : 'a' + d - 10));
    m /= base;
  }
  std::string out = n < 0 ? "\u2212" : "";
  out.append(digits.rbegin(), digits.rend());
  return out;
}

std::string separated_list(const std::vector<std::string>& items, std::string_view conjunction) {
  if (items.empty()) return "";
  if (items.size() == 1) return items[0];
  if (items.size() == 2) return items[0] + " " + std::string(conjunction) + " " + items[1];
  std::string out;
  for (size_t i = 0; i + 1 < items.size(); ++i) out += items[i] + ", ";
  return out + std::string(conjunction) + " " + items.back();
}

namespace {
std::string_view trim(std::string_view s) {
  const char* ws = " \t\n\r\v\f";
  size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(ws);
  return s.substr(a, b - a + 1);
}
}  // namespace

std::string pretty_array_like(const std::vector<std::string>& parts, bool trailing_comma) {
  std::string body;
  if (parts.empty()) {
    if (trailing_comma) body = ",";
  } else {
    size_t width = 2 * (parts.size() - 1);
    for (const auto& p : parts) width += p.size();
    if (width > 50) {
      for (const auto& p : parts) {
        body += trim(p);
        body += ",\n";
      }
    } else {
      for (size_t i = 0; i < parts.size(); ++i) {
        if (i) body += ", ";
        body += parts[i];
      }
      if (trailing_comma) body += ",";
    }
  }
  if (body.find('\n') == std::string::npos) return "(" + body + ")";
  std::string out = "(\n";
  size_t start = 0;
  bool first = true;
  while (start < body.size()) {
    size_t nl = body.find('\n', start);
    size_t end = nl == std::string::npos ? body.size() : nl;
    std::string_view line(body.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!first) out += "\n";
    out += "  ";
    out += line;
    first = false;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out + "\n)";
}

std::string repr_str(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\u{0}"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out.push_back(char(c));
        }
    }
  }
  return out + "\"";
}

}  // namespace lanyx_library::foundations
