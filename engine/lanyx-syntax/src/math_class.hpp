// The three questions the syntax layer asks of a character's default math
// class. Local stand-in until the engine-wide math-class table is available:
// the fixed answers come first, then the Unicode general categories that the
// Opening and Closing classes coincide with (Ps, Pe) and the mathematical
// alphanumeric letters for Alphabetic.
#pragma once

namespace lanyx_syntax::detail {

bool math_class_is_opening(char32_t c);
bool math_class_is_closing(char32_t c);
bool math_class_is_alphabetic(char32_t c);

}  // namespace lanyx_syntax::detail
