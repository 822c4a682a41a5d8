// Mathematical alphanumeric styling: the form of a letter or digit in a math
// alphabet (bold, italic, script, fraktur, double-struck, sans-serif,
// monospace, and their combinations), as Unicode encodes them, the letterlike
// symbols that fill the holes of those alphabets included.
//
// The table is generated from UnicodeData.txt and StandardizedVariants.txt
// by tools/gen-math-alphabet.py. Pure lookups, thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lanyx_utils::math_alphabet {

// The alphabets, in the order of the math styles that select them.
enum class Variant : uint8_t { Serif, Fraktur, SansSerif, Monospace, DoubleStruck, Chancery, Roundhand };

// The encoded styles of the table.
enum class Style : uint8_t {
  Bold,
  Italic,
  BoldItalic,
  Script,
  BoldScript,
  Fraktur,
  BoldFraktur,
  DoubleStruck,
  DoubleStruckItalic,
  SansSerif,
  SansSerifBold,
  SansSerifItalic,
  SansSerifBoldItalic,
  Monospace,
};

// The form of `c` in `style`, or none when Unicode has none.
std::optional<char32_t> lookup(char32_t c, Style style);

// Whether a letter is set italic when no italic setting is given: Latin
// letters, the dotless i and j, lowercase Greek letters and their symbol
// forms, and the partial differential, in the serif alphabet only.
bool default_italic(char32_t c, std::optional<Variant> variant);

// Appends the styled form of `c` to `out` as UTF-8: the character of the
// closest style that Unicode encodes for it (a missing combination drops
// italic first, then bold), followed by the chancery or roundhand selector
// where the script form accepts one; `c` itself when no style applies.
void append_styled(std::string& out, char32_t c, std::optional<Variant> variant, bool bold, bool italic);

}  // namespace lanyx_utils::math_alphabet
