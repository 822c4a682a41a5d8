// Attachments: a base with up to six attachments, the forced script and
// limit placements, runs of primes and stretched glyphs.
#pragma once

#include <cstdint>
#include <optional>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/math/math.hpp"

namespace lanyx_library::math {

using foundations::Content;

// The most primes one group holds; a larger count is refused before
// anything is built for it.
inline constexpr uint64_t kMaxPrimes = 4096;

// A prime count: zero up to `kMaxPrimes`.
struct PrimeCount {
  // Nothing in this struct compares the value with `kMaxPrimes`, so code that fills it directly
  // must itself keep to 0 through 4096.
  uint64_t v = 0;
  friend bool operator==(const PrimeCount&, const PrimeCount&) = default;
  // Feeds the one field that `==` compares, so equal counts hash alike. The defaulted `==` picks
  // up a new field by itself; this body does not.
  template <class H>
  void hash_into(H& h) const {
    h.write_u64(v);
  }
};
foundations::Value into_value(PrimeCount n);
std::string debug_text(PrimeCount n);

// `std::nullopt` means that nothing is attached at that position. `ScriptsItem` in the item tree
// has the same six optional slots, so a position added here also needs a slot there.
#define LANYX_MATH_ATTACH_FIELDS(F, E)                                                                         \
  F(E, REQUIRED, base, "base", Content, _, "The base to which things are attached.")                           \
  F(E, SETTABLE, t, "t", std::optional<Content>, std::nullopt, "The top attachment, smartly positioned.")      \
  F(E, SETTABLE, b, "b", std::optional<Content>, std::nullopt, "The bottom attachment, smartly positioned.")   \
  F(E, SETTABLE, tl, "tl", std::optional<Content>, std::nullopt, "The top-left attachment (before the base).") \
  F(E, SETTABLE, bl, "bl", std::optional<Content>, std::nullopt, "The bottom-left attachment (before base).")  \
  F(E, SETTABLE, tr, "tr", std::optional<Content>, std::nullopt, "The top-right attachment (after base).")     \
  F(E, SETTABLE, br, "br", std::optional<Content>, std::nullopt, "The bottom-right attachment (after base).")
struct AttachElem {
  LANYX_ELEMENT_PAYLOAD(AttachElem, LANYX_MATH_ATTACH_FIELDS)
};

#define LANYX_MATH_SCRIPTS_FIELDS(F, E) F(E, REQUIRED, body, "body", Content, _, "The base to attach the scripts to.")
struct ScriptsElem {
  LANYX_ELEMENT_PAYLOAD(ScriptsElem, LANYX_MATH_SCRIPTS_FIELDS)
};

// `inline` is a C++ keyword, hence the member name `inline_`; scripts still see "inline".
#define LANYX_MATH_LIMITS_FIELDS(F, E)                                          \
  F(E, REQUIRED, body, "body", Content, _, "The base to attach the limits to.") \
  F(E, SETTABLE, inline_, "inline", bool, true, "Whether to also force limits in inline equations.")
struct LimitsElem {
  LANYX_ELEMENT_PAYLOAD(LimitsElem, LANYX_MATH_LIMITS_FIELDS)
};

#define LANYX_MATH_PRIMES_FIELDS(F, E) \
  F(E, REQUIRED, count, "count", ::lanyx_library::math::PrimeCount, _, "The number of grouped primes.")
struct PrimesElem {
  LANYX_ELEMENT_PAYLOAD(PrimesElem, LANYX_MATH_PRIMES_FIELDS)
};

// `StretchInfo::requested` composes the sizes of nested `stretch` elements, so the size given here
// may be just one step of the final request.
#define LANYX_MATH_STRETCH_FIELDS(F, E)                                                           \
  F(E, REQUIRED, body, "body", Content, _, "The glyph to stretch.")                               \
  F(E, SETTABLE, size, "size", ::lanyx_library::math::MathRel, ::lanyx_library::math::full_rel(), \
    "The size to stretch to, relative to the maximum size of the glyph and its attachments.")
struct StretchElem {
  LANYX_ELEMENT_PAYLOAD(StretchElem, LANYX_MATH_STRETCH_FIELDS)
};

}  // namespace lanyx_library::math

namespace lanyx_library::foundations {
using math::debug_text;
using math::into_value;
// A using-declaration for a function brings in the overloads declared before it. The `PrimeCount`
// overloads of `into_value` and `debug_text` must therefore stay above this block to be reachable
// as members of `foundations`.
LANYX_DECLARE_CAST(math::PrimeCount);
}  // namespace lanyx_library::foundations
