// Text builders: number texts, lists and the one-line-or-indented layout.
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "lanyx_library/foundations/repr.hpp"
#include "repr_lines.hpp"
#include "lanyx_utils/numeric.hpp"

namespace lanyx_library::foundations {

// Splits the magnitude of x into digits and a decimal exponent so that the value is 0.DIGITS times
// 10 to that exponent: 1234.5 gives {"12345", 4} and 0.00123 gives {"123", -2}. The sign is
// dropped, so callers write it themselves. x must be finite, because the text of an infinity or
// NaN would be taken for digits.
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
  // Without a '.' the point lies after the last digit: "1e+20" has point 1 here and returns
  // exponent 21.
  if (point < 0) point = int(digits.size());
  // Strip leading zeros (moving the point) and trailing zeros.
  size_t lead = 0;
  while (lead + 1 < digits.size() && digits[lead] == '0') ++lead;
  digits.erase(0, lead);
  // Each stripped zero moves the point one place left: 0.00123 is read as "000123" with point 1,
  // and dropping three zeros leaves "123" with point -2. Trailing zeros need no such change.
  point -= int(lead);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, point + exp10};
}

// Writes a finite value without an exponent, however long that gets. Negative zero keeps its sign
// and gives "-0".
std::string plain_float(double v) {
  std::string out = std::signbit(v) ? "-" : "";
  if (v == 0.0) return out + "0";
  auto [d, k] = shortest_digits(v);
  int n = int(d.size());
  // With n digits and exponent k, the point falls before, inside or after the digits: "123" with
  // -2 gives 0.00123, "12345" with 4 gives 1234.5, and "1" with 21 gives a 1 and 20 zeros.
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
    // The exponent counts from a point before the first digit, but here one digit precedes the
    // point, hence k - 1: 1.5e20 has k = 21 and prints "1.5e20".
    out += "e" + std::to_string(k - 1);
    return out;
  }
  std::string p = plain_float(v);
  // Keeps a whole number recognisable as a float: 3 becomes "3.0".
  if (p.find('.') == std::string::npos) p += ".0";
  return p;
}

std::string format_float(double value, std::optional<uint8_t> precision, bool force_separator,
                         std::string_view suffix) {
  if (precision && std::isfinite(value)) {
    value = lanyx_utils::numeric::round_with_precision(value, int16_t(*precision));
  }
  // Only the non-finite texts use the connector. A suffix cannot be glued to a name, so infinity
  // with suffix "pt" becomes "float.inf * 1pt".
  std::string connector = suffix.empty() ? "" : " * 1";
  if (std::isnan(value)) return "float.nan" + connector + std::string(suffix);
  if (std::isinf(value)) return std::string(value < 0 ? "-" : "") + "float.inf" + connector + std::string(suffix);
  return (force_separator ? debug_float(value) : plain_float(value)) + std::string(suffix);
}

std::string display_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "\u2212\u221e" : "\u221e";
  if (value < 0) return "\u2212" + plain_float(-value);
  // Negative zero is not below 0, so it arrives here and fabs drops its sign.
  return plain_float(std::fabs(value));
}

// The base must lie in 2 to 36: base 1 would never shrink m, and digits above 35 have no letter.
std::string format_int_with_base(int64_t n, int64_t base) {
  if (n == 0) return "0";
  // Work on the non-positive value so that the most negative integer needs no
  // special case.
  int64_t m = n > 0 ? -n : n;
  std::string digits;
  while (m != 0) {
    // The remainder takes the sign of m, so negating it yields a digit from 0 to base - 1. Digits
    // come out lowest first and are reversed below.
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
  // From three items on, a comma also precedes the conjunction: "a, b, and c".
  std::string out;
  for (size_t i = 0; i + 1 < items.size(); ++i) out += items[i] + ", ";
  return out + std::string(conjunction) + " " + items.back();
}

namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
// True for an empty line too; the indent is not looked at, since it is whitespace anyway.
bool all_space(const ReprLines::Line& line) {
  for (char c : line.text)
    if (!is_space(c)) return false;
  return true;
}
}  // namespace

// Leading spaces stay in the text and every indent is 0. Empty input gives one empty line, and a
// final '\n' gives an empty last line, so flatten restores the input exactly.
ReprLines ReprLines::from(std::string_view text) {
  ReprLines out;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    out.lines.back().text.assign(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    out.lines.emplace_back();
    start = nl + 1;
  }
  return out;
}

size_t ReprLines::size() const {
  // One line break between each pair of neighbouring lines; the subtraction relies on there being
  // at least one line.
  size_t n = lines.size() - 1;
  for (const auto& l : lines) n += l.indent + l.text.size();
  return n;
}

void ReprLines::prepend(std::string_view s) {
  Line& first = lines.front();
  std::string text(first.indent, ' ');
  text += s;
  text += first.text;
  first.text = std::move(text);
  first.indent = 0;
}

void ReprLines::append(std::string_view s) {
  Line& last = lines.back();
  if (last.text.empty() && last.indent == 0) {
    last.text.assign(s);
    return;
  }
  last.text += s;
}

void ReprLines::append_lines(ReprLines&& more) {
  Line& last = lines.back();
  // An untouched last line can take over the whole incoming line, with its indent still held as a
  // count. Otherwise that indent lands in mid-line and has to become real spaces.
  if (last.text.empty() && last.indent == 0) {
    last = std::move(more.lines.front());
  } else {
    last.text.append(more.lines.front().indent, ' ');
    last.text += more.lines.front().text;
  }
  // The push_back calls may reallocate and leave `last` dangling, so the joining is finished
  // before them.
  for (size_t i = 1; i < more.lines.size(); ++i) lines.push_back(std::move(more.lines[i]));
}

// Drops blank lines at both ends, but keeps one line even if all are blank, then cuts the
// whitespace left on the outer lines.
void ReprLines::trim() {
  size_t skip = 0;
  while (skip + 1 < lines.size() && all_space(lines[skip])) ++skip;
  if (skip) lines.erase(lines.begin(), lines.begin() + long(skip));
  while (lines.size() > 1 && all_space(lines.back())) lines.pop_back();
  std::string& first = lines.front().text;
  size_t a = 0;
  while (a < first.size() && is_space(first[a])) ++a;
  first.erase(0, a);
  // The first line's indent is leading whitespace of the flat text, so it goes as well.
  lines.front().indent = 0;
  std::string& last = lines.back().text;
  while (!last.empty() && is_space(last.back())) last.pop_back();
  if (lines.size() == 1 && last.empty()) lines.back().indent = 0;
}

std::string ReprLines::flatten() const {
  std::string out;
  out.reserve(size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back('\n');
    out.append(lines[i].indent, ' ');
    out += lines[i].text;
  }
  return out;
}

ReprLines pretty_array_lines(std::vector<ReprLines> parts, bool trailing_comma) {
  ReprLines body;
  bool broken;
  if (parts.empty()) {
    if (trailing_comma) body.append(",");
    broken = false;
  } else {
    // Two characters for each ", " between parts, plus the full flat length of each part. Two
    // parts of 24 make 50 and stay joined; two of 25 make 52 and get a line each. The trailing
    // comma is not counted.
    size_t width = 2 * (parts.size() - 1);
    for (const auto& p : parts) width += p.size();
    if (width > 50) {
      for (auto& p : parts) {
        p.trim();
        p.append(",");
        body.append_lines(std::move(p));
        // Opens an empty line so that the next part is moved in with its indent count intact. The
        // one left after the last part is removed below.
        body.lines.emplace_back();
      }
    } else {
      for (size_t i = 0; i < parts.size(); ++i) {
        if (i) body.append(", ");
        body.append_lines(std::move(parts[i]));
      }
      if (trailing_comma) body.append(",");
    }
    // Short parts can still need the indented layout, when one of them contains a line break
    // itself.
    broken = body.lines.size() > 1;
  }
  if (!broken) {
    body.prepend("(");
    body.append(")");
    return body;
  }
  // A text that ended at a line break has no last line of its own.
  if (body.lines.back().indent == 0 && body.lines.back().text.empty()) body.lines.pop_back();
  ReprLines out;
  out.lines.front().text = "(";
  out.lines.reserve(body.lines.size() + 2);
  for (auto& line : body.lines) {
    // Splitting at '\n' leaves the '\r' of a CRLF ending on the line.
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    line.indent += 2;
    out.lines.push_back(std::move(line));
  }
  out.lines.push_back({0, ")"});
  return out;
}

std::string pretty_array_like(const std::vector<std::string>& parts, bool trailing_comma) {
  std::vector<ReprLines> lines;
  lines.reserve(parts.size());
  for (const auto& p : parts) lines.push_back(ReprLines::from(p));
  return pretty_array_lines(std::move(lines), trailing_comma).flatten();
}

}  // namespace lanyx_library::foundations
