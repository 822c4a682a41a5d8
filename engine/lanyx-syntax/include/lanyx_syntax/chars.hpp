// Character classes and line breaks shared by the lexer, the line index and
// the identifier checks of import paths and package names.
//
// Texts are UTF-8. Bytes that do not form a valid sequence are read as one
// character each (U+FFFD), so every function here accepts any byte string and
// never reads past its end. Pure functions: safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "lanyx_utils/str.hpp"

namespace lanyx_syntax {

// One decoded character and its length in bytes.
struct Decoded {
  char32_t c;
  size_t len;
};
// The character starting at byte `pos` (pos < text.size()).
Decoded decode_at(std::string_view text, size_t pos);
// The character ending at byte `pos` (pos > 0).
Decoded decode_before(std::string_view text, size_t pos);
// `pos` moved back to the start of the character that contains it (clamped).
size_t floor_char_boundary(std::string_view text, size_t pos);
bool is_char_boundary(std::string_view text, size_t pos);
using lanyx_utils::push_utf8;

// LF, VT, FF, CR, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR.
constexpr bool is_newline(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}
bool is_whitespace(char32_t c);  // Unicode White_Space
bool is_alphabetic(char32_t c);  // Unicode Alphabetic
bool is_numeric(char32_t c);     // general categories Nd, Nl, No
bool is_alphanumeric(char32_t c);
bool is_xid_start(char32_t c);
bool is_xid_continue(char32_t c);
bool is_id_start(char32_t c);     // XID_Start or `_`
bool is_id_continue(char32_t c);  // XID_Continue, `_` or `-`
bool is_math_id_start(char32_t c);
bool is_math_id_continue(char32_t c);  // XID_Continue except `_`
bool is_valid_in_label_literal(char32_t c);
// Alphanumeric and not of the Han, Hiragana, Katakana or Hangul script.
bool is_word_char(char32_t c);

// A non-empty identifier of the language: `is_id_start`, then `is_id_continue`.
bool is_ident(std::string_view text);

// The lines of a text, split at every `is_newline` character (CR LF is one
// break); the breaks belong to no line. Never empty.
std::vector<std::string_view> split_newlines(std::string_view text);

// Byte length of the first extended grapheme cluster of `text` (0 if empty).
size_t first_grapheme_len(std::string_view text);
// Whether `text` is exactly one extended grapheme cluster.
bool is_single_grapheme(std::string_view text);

}  // namespace lanyx_syntax
