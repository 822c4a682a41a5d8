// Attachments.
#include "lanyx_library/math/attach.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/math/math.hpp"

namespace lanyx_library::math {

foundations::Value into_value(PrimeCount n) { return foundations::Value::integer(int64_t(n.v)); }
// Prints the bare number, without a type name around it.
std::string debug_text(PrimeCount n) { return std::to_string(n.v); }

// The elements below follow one pattern: DEFINE binds a class to its field list, and VTABLE gives
// its names, docs and the shared kMathCaps. The class name has to agree between the two.
LANYX_ELEMENT_DEFINE(AttachElem, LANYX_MATH_ATTACH_FIELDS)
LANYX_ELEMENT_VTABLE(AttachElem, .name = "attach", .title = "Attach", .docs = "A base with optional attachments.",
                     .file = __FILE__, .type_name = "AttachElem", .capabilities = kMathCaps);
LANYX_ELEMENT_DEFINE(ScriptsElem, LANYX_MATH_SCRIPTS_FIELDS)
LANYX_ELEMENT_VTABLE(ScriptsElem, .name = "scripts", .title = "Scripts",
                     .docs = "Forces a base to display attachments as scripts.", .file = __FILE__,
                     .type_name = "ScriptsElem", .capabilities = kMathCaps);
LANYX_ELEMENT_DEFINE(LimitsElem, LANYX_MATH_LIMITS_FIELDS)
LANYX_ELEMENT_VTABLE(LimitsElem, .name = "limits", .title = "Limits",
                     .docs = "Forces a base to display attachments as limits.", .file = __FILE__,
                     .type_name = "LimitsElem", .capabilities = kMathCaps);
LANYX_ELEMENT_DEFINE(PrimesElem, LANYX_MATH_PRIMES_FIELDS)
LANYX_ELEMENT_VTABLE(PrimesElem, .name = "primes", .title = "Primes", .docs = "Grouped primes.", .file = __FILE__,
                     .type_name = "PrimesElem", .capabilities = kMathCaps);
LANYX_ELEMENT_DEFINE(StretchElem, LANYX_MATH_STRETCH_FIELDS)
LANYX_ELEMENT_VTABLE(StretchElem, .name = "stretch", .title = "Stretch", .docs = "Stretches a glyph.", .file = __FILE__,
                     .type_name = "StretchElem", .capabilities = kMathCaps);

}  // namespace lanyx_library::math

namespace lanyx_library::foundations {

CastInfo Cast<math::PrimeCount>::input() { return Cast<int64_t>::input(); }
// Defers to the int64_t cast and does not look at kMaxPrimes, so a count over the limit is turned
// down later, in from_value.
bool Cast<math::PrimeCount>::castable(const Value& v) { return Cast<int64_t>::castable(v); }
HintedResult<math::PrimeCount> Cast<math::PrimeCount>::from_value(Value v) {
  // Read as unsigned, the count has no negative case left, and one comparison with the upper limit
  // is enough. A failed conversion passes on its own error.
  auto r = Cast<uint64_t>::from_value(std::move(v));
  if (!r) return std::move(r).error();
  // The limit is inclusive: kMaxPrimes itself is accepted, and one more gives the hint.
  if (*r > math::kMaxPrimes) {
    return HintedString("a group holds at most " + std::to_string(math::kMaxPrimes) + " primes");
  }
  return math::PrimeCount{*r};
}

}  // namespace lanyx_library::foundations
