// Roots: a radicand under a radical sign with an optional index.
#pragma once

#include <optional>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/foundations/func.hpp"

namespace lanyx_library::math {

using foundations::Content;

// An unset index is `nullopt`, distinct from an index whose content is empty; the radicand is
// required, so its default slot holds only `_`.
#define LANYX_MATH_ROOT_FIELDS(F, E)                                              \
  F(E, POSITIONAL_SETTABLE, index, "index", std::optional<Content>, std::nullopt, \
    "Which root of the radicand to take.")                                        \
  F(E, REQUIRED, radicand, "radicand", Content, _, "The expression to take the root of.")
// Its fields come from the list above; change them there.
struct RootElem {
  LANYX_ELEMENT_PAYLOAD(RootElem, LANYX_MATH_ROOT_FIELDS)
};

// `extern` gives the constant external linkage, so all includers share one object.
extern const foundations::NativeFuncData kSqrt;

}  // namespace lanyx_library::math
