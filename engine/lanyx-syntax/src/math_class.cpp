/*
 * Answers three yes-or-no questions by comparing a character's default class with one fixed class
 * each, so at most one of them holds for a character.
 */
#include "math_class.hpp"

#include "lanyx_utils/math_class.hpp"

namespace lanyx_syntax::detail {
using lanyx_utils::math_class::default_math_class;
using lanyx_utils::math_class::MathClass;

bool math_class_is_opening(char32_t c) { return default_math_class(c) == MathClass::Opening; }
bool math_class_is_closing(char32_t c) { return default_math_class(c) == MathClass::Closing; }
bool math_class_is_alphabetic(char32_t c) { return default_math_class(c) == MathClass::Alphabetic; }

}  // namespace lanyx_syntax::detail
