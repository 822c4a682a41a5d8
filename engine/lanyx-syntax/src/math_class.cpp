#include "math_class.hpp"

#include <unicode/uchar.h>

namespace lanyx_syntax::detail {

bool math_class_is_opening(char32_t c) {
  if (c == 0x23B0 || c == 0x27C5) return true;
  if (c == 0x23B1 || c == 0x27C6) return false;
  return u_charType(UChar32(c)) == U_START_PUNCTUATION;
}

bool math_class_is_closing(char32_t c) {
  if (c == 0x23B1 || c == 0x27C6) return true;
  if (c == 0x23B0 || c == 0x27C5) return false;
  return u_charType(UChar32(c)) == U_END_PUNCTUATION;
}

bool math_class_is_alphabetic(char32_t c) {
  // Mathematical Alphanumeric Symbols and the letterlike symbols used as
  // variables (ℎ, ℓ, ℘, ...), which are not all Alphabetic in Unicode.
  if (c >= 0x1D400 && c <= 0x1D7FF) return true;
  if (c >= 0x2100 && c <= 0x214F) return u_charType(UChar32(c)) != U_OTHER_SYMBOL;
  return false;
}

}  // namespace lanyx_syntax::detail
