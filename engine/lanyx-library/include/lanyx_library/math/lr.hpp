// Left-right delimiters: `lr` scales its outer delimiters to what lies
// between them, `mid` scales to the surrounding group, and the wrapper
// functions put an expression between a fixed pair.
#pragma once

#include <optional>
#include <string_view>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/math/math.hpp"

namespace lanyx_library::math {

using foundations::Content;

#define LANYX_MATH_LR_FIELDS(F, E)                                                                \
  F(E, SETTABLE, size, "size", ::lanyx_library::math::MathRel, ::lanyx_library::math::full_rel(), \
    "The size of the brackets, relative to the height of the wrapped content.")                   \
  F(E, REQUIRED, body, "body", Content, _, "The delimited content, including the delimiters.")
struct LrElem {
  LANYX_ELEMENT_PAYLOAD(LrElem, LANYX_MATH_LR_FIELDS)
};

#define LANYX_MATH_MID_FIELDS(F, E) F(E, REQUIRED, body, "body", Content, _, "The content to be scaled.")
struct MidElem {
  LANYX_ELEMENT_PAYLOAD(MidElem, LANYX_MATH_MID_FIELDS)
};

extern const foundations::NativeFuncData kFloor, kCeil, kRound, kAbs, kNorm;

// The body between the two delimiters in an `lr`, spanned like the body;
// the size stays unset unless given.
Content delimited(Content body, char32_t left, char32_t right, std::optional<MathRel> size);

// The function a symbol with this text stands for when called: `floor` for
// U+230A, `ceil` for U+2308, the generated wrapper of a left bracket, none
// for anything else.
std::optional<foundations::Func> get_lr_wrapper_func(std::string_view text);

}  // namespace lanyx_library::math
