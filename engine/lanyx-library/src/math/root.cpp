// Roots.
#include "lanyx_library/math/root.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/math/math.hpp"

namespace lanyx_library::math {

// Registers the root element and a square root function that is a shorthand for it: `sqrt` fills
// in the radicand and packs a RootElem, so both forms end up as the same kind of element.
LANYX_ELEMENT_DEFINE(RootElem, LANYX_MATH_ROOT_FIELDS)
LANYX_ELEMENT_VTABLE(RootElem, .name = "root", .title = "Root", .docs = "A general root.", .file = __FILE__,
                     .type_name = "RootElem", .capabilities = kMathCaps);

namespace {
// The index stays unset, so a set rule for `root.index` reaches it.
Content sqrt(Content radicand) {
  RootElem r;
  r.radicand = std::move(radicand);
  return std::move(r).pack();
}
// One required parameter, matching the single argument of `sqrt`; the two must change together.
constexpr foundations::NativeParam kSqrtParams[] = {
    foundations::native::required("radicand", "The expression to take the square root of.")};
foundations::CastInfo content_type() { return foundations::CastInfo::type(foundations::types::kContent); }
}  // namespace

// The return type is given as a function, so the type information is built when asked for and the
// definition itself needs no ready CastInfo.
LANYX_NATIVE(kSqrt, sqrt, kSqrtParams, .file = "math/root", .name = "sqrt", .title = "Square Root",
             .docs = "A square root.\n\n$ sqrt(3 - 2 sqrt(2)) = sqrt(2) - 1 $", .qualified_name = "sqrt",
             .build_returns = content_type);

}  // namespace lanyx_library::math
