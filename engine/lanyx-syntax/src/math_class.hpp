// The three questions the syntax layer asks of a character's default math
// class (the lexer: opening or closing delimiter; the math grammar: whether a
// one-character text is a letter).
#pragma once

namespace lanyx_syntax::detail {

bool math_class_is_opening(char32_t c);
bool math_class_is_closing(char32_t c);
bool math_class_is_alphabetic(char32_t c);

}  // namespace lanyx_syntax::detail
