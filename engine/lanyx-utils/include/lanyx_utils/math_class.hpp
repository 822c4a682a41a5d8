// The default math class of a character, as the lexer and parser of math mode
// classify symbols. The table is generated from unicode-math's symbol list by
// tools/gen-math-class.py (see there), with a few fixed overrides applied on
// top in math_class.cpp. Pure lookups, thread-safe.
#pragma once

#include <cstdint>
#include <optional>

namespace lanyx_utils::math_class {

enum class MathClass : uint8_t {
  Normal,
  Alphabetic,
  Binary,
  Closing,
  Diacritic,
  Fence,
  GlyphPart,
  Large,
  Opening,
  Punctuation,
  Relation,
  Space,
  Unary,
  Vary,
  Special,
};

// None for characters the table does not list.
std::optional<MathClass> default_math_class(char32_t c);

}  // namespace lanyx_utils::math_class
