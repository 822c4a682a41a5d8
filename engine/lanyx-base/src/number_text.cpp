/*
 * Converts between doubles and text with std::from_chars and std::to_chars, which ignore the
 * locale. The parser takes off the sign, handles the named values, and walks the rest by its own
 * grammar while noting where the first non-zero digit stands. Only then does from_chars compute
 * the value, and the noted place decides between infinity and zero when the result is out of
 * range.
 */
#include "lanyx_base/number_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace lanyx_base {
namespace {

// Folds ASCII capitals in `a` only, so `b` must be given in lower case.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<double> parse_double(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  double sign = negative ? -1.0 : 1.0;
  if (iequals(s, "inf") || iequals(s, "infinity")) return sign * std::numeric_limits<double>::infinity();
  // copysign, because multiplying a NaN by -1 need not set its sign.
  if (iequals(s, "nan")) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);

  // Check the grammar ourselves: from_chars would also take hexadecimal
  // digits and stop early without saying so.
  size_t i = 0, digits = 0;
  // Decimal exponent of the first non-zero digit, for out-of-range results.
  long long lead = 0;
  bool seen_nonzero = false;
  size_t int_digits = 0;
  while (i < s.size() && is_digit(s[i])) {
    if (s[i] != '0' && !seen_nonzero) seen_nonzero = true;
    if (seen_nonzero) ++int_digits;
    ++i, ++digits;
  }
  // Leading zeros do not count: "007" gives 0 and "123456.7" gives 5. For "0.00001" the loop below
  // gives -5.
  if (seen_nonzero) lead = (long long)int_digits - 1;
  if (i < s.size() && s[i] == '.') {
    ++i;
    long long position = 0;
    while (i < s.size() && is_digit(s[i])) {
      --position;
      if (!seen_nonzero && s[i] != '0') {
        seen_nonzero = true;
        lead = position;
      }
      ++i, ++digits;
    }
  }
  if (digits == 0) return std::nullopt;
  long long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
    size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) {
      // Saturate: beyond a few thousand the answer is infinity or zero anyway.
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
      ++i, ++exp_digits;
    }
    if (exp_digits == 0) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;
  // A zero stays zero whatever its exponent, and `lead` has no meaning without a non-zero digit.
  if (!seen_nonzero) return sign * 0.0;

  double value = 0;
  // `s` no longer has its sign, since from_chars does not accept a '+'.
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports overflow and underflow with the same code. "123456.7e305" has 5 + 305 =
    // 310 and becomes infinity; "2.5e-400" has 0 - 400 and becomes zero.
    value = lead + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != s.data() + s.size()) {
    return std::nullopt;
  }
  return sign * value;
}

std::string format_double(double value) {
  // The sign of a NaN is dropped.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[32];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;  // 32 bytes hold any shortest double text
  return std::string(buf, ptr);
}

}  // namespace lanyx_base
