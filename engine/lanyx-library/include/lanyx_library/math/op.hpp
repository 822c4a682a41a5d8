// Text operators: words set upright and treated as one operator, the
// predefined ones (`sin`, `lim`, ...) and the differentials `dif` and `Dif`.
#pragma once

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/foundations/scope.hpp"

namespace lanyx_library::math {

using foundations::Content;

#define LANYX_MATH_OP_FIELDS(F, E)                                 \
  F(E, REQUIRED, text, "text", Content, _, "The operator's text.") \
  F(E, SETTABLE, limits, "limits", bool, false,                    \
    "Whether the operator should show attachments as limits in display mode.")
struct OpElem {
  LANYX_ELEMENT_PAYLOAD(OpElem, LANYX_MATH_OP_FIELDS)
};

namespace op {
// Binds the predefined operators and the two differentials, in their order.
void define(foundations::Scope& scope);
}  // namespace op

}  // namespace lanyx_library::math
