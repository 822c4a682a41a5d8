// Spacing: the amount type of gaps (a relative length or a fraction of the
// free space) and the `h` and `v` elements that insert it.
//
// Paragraph layout places `h`, flow layout places `v`; relative amounts are
// resolved against the enclosing region, fractions share what is left. A `v`
// also carries the internal `attach` flag (style property 2, no script name):
// attached spacing survives realization only right after a paragraph. Scripts
// cannot make attached spacing: every constructed `v` and every set rule on
// `v` stores `attach` false. Immutable values; any thread.
#pragma once

#include <string>
#include <variant>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/units.hpp"

namespace lanyx_library::layout {

// `Rel` (a relative length) or `Fr` (a fraction), in that order.
struct Spacing {
  std::variant<Rel<Length>, Fr> v;

  static Spacing rel(Rel<Length> r) { return Spacing{r}; }
  static Spacing fr(Fr f) { return Spacing{f}; }
  bool is_fractional() const { return v.index() == 1; }
  const Rel<Length>* as_rel() const { return std::get_if<0>(&v); }
  const Fr* as_fr() const { return std::get_if<1>(&v); }
  bool is_zero() const { return as_rel() ? as_rel()->is_zero() : as_fr()->is_zero(); }

  friend bool operator==(const Spacing&, const Spacing&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(v.index());
    if (const auto* r = as_rel()) {
      r->hash_into(h);
    } else {
      as_fr()->hash_into(h);
    }
  }
};

// A length when the ratio part is zero, else a ratio when the length part is
// zero, else a relative length; a fraction for `Fr`.
foundations::Value into_value(const Spacing& s);
// "Rel(..)" or "Fr(2fr)".
std::string debug_text(const Spacing& s);

#define LANYX_H_ELEM_FIELDS(F, E)                                                              \
  F(E, REQUIRED, amount, "amount", ::lanyx_library::layout::Spacing, _,                        \
    "How much spacing to insert.")                                                             \
  F(E, SETTABLE, weak, "weak", bool, false,                                                    \
    "Whether the spacing collapses at the start or end of a paragraph and with adjacent weak " \
    "spacing.")
struct HElem {
  LANYX_ELEMENT_PAYLOAD(HElem, LANYX_H_ELEM_FIELDS)

  // The shared zero-width weak spacing that swallows markup spaces next to
  // it; every call hands out the same element.
  static foundations::Content hole();
};

#define LANYX_V_ELEM_FIELDS(F, E)                                       \
  F(E, REQUIRED, amount, "amount", ::lanyx_library::layout::Spacing, _, \
    "How much spacing to insert.")                                      \
  F(E, SETTABLE, weak, "weak", bool, false,                             \
    "Whether the spacing collapses at the start or end of a flow and with adjacent weak spacing.")
struct VElem {
  LANYX_ELEMENT_PAYLOAD(VElem, LANYX_V_ELEM_FIELDS)

  // Internal: whether the spacing belongs to a preceding paragraph.
  static constexpr uint8_t kAttach = 2;
  foundations::Settable<bool> attach;
  bool get_attach(const foundations::StyleChain& styles) const;
};

}  // namespace lanyx_library::layout

namespace lanyx_library::foundations {
LANYX_DECLARE_CAST(layout::Spacing);
// Element debug forms name this overload set.
inline std::string debug_text(const layout::Spacing& s) { return layout::debug_text(s); }
}  // namespace lanyx_library::foundations
