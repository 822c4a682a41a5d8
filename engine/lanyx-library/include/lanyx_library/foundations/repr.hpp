// Source-like text of values and the text builders shared by every type's
// representation and by messages.
//
// Two number texts exist side by side: representations write negative
// numbers with '-' and floats in their debug form (1.0, 1e20); text placed
// into a document uses the minus sign U+2212 and the plain form
// (`display_float`, `format_int_with_base`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lanyx_utils/str.hpp"

namespace lanyx_library::foundations {

// The float with an optional number of decimal places (rounded half away
// from zero), in debug form when `force_separator` (1.0, 1e20), else in plain
// form, followed by `suffix`; NaN and infinities read float.nan and float.inf
// (with " * 1" before a non-empty suffix).
std::string format_float(double value, std::optional<uint8_t> precision, bool force_separator,
                         std::string_view suffix);
// A float as placed into a document: plain form, U+2212, "NaN", "∞".
std::string display_float(double value);
// The integer's digits in `base` (2 to 36, checked by the caller), U+2212 first
// for a negative number.
std::string format_int_with_base(int64_t n, int64_t base);
// "a", "a or b", "a, b, or c".
std::string separated_list(const std::vector<std::string>& items, std::string_view conjunction);
// "(a, b)" on one line up to 50 bytes, else one indented part a line.
std::string pretty_array_like(const std::vector<std::string>& parts, bool trailing_comma);

// Shortest round-trip digits and the decimal exponent k (0.d1..dn x 10^k).
struct ShortestDigits {
  std::string digits;
  int exponent;
};
ShortestDigits shortest_digits(double finite_nonzero);
// The plain and debug forms of a finite double.
std::string plain_float(double v);
std::string debug_float(double v);

// A string as a double-quoted literal with escapes.
std::string repr_str(std::string_view s);

}  // namespace lanyx_library::foundations
