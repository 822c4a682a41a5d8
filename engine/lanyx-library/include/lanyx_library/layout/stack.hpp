// The `stack` element: children laid out one after another along a
// direction, with an optional gap between two adjacent content children.
// A child is explicit spacing or content; an `h` in a horizontal stack and a
// `v` in a vertical one count as spacing too. The stack layouter places
// them; this module stores them. Immutable values; any thread.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/dir.hpp"
#include "lanyx_library/layout/spacing.hpp"

namespace lanyx_library::layout {

// Spacing or content, in that order.
struct StackChild {
  std::variant<Spacing, foundations::Content> v;

  const Spacing* as_spacing() const { return std::get_if<0>(&v); }
  const foundations::Content* as_content() const { return std::get_if<1>(&v); }
  friend bool operator==(const StackChild&, const StackChild&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(v.index());
    std::visit([&](const auto& x) { lanyx_utils::hash::feed(h, x); }, v);
  }
};
foundations::Value into_value(const StackChild& c);
// An array of the children's values.
foundations::Value into_value(const std::vector<StackChild>& children);
std::string debug_text(const StackChild& c);
std::string debug_text(const std::vector<StackChild>& children);

#define LANYX_STACK_ELEM_FIELDS(F, E)                                                         \
  F(E, SETTABLE, dir, "dir", ::lanyx_library::layout::Dir, ::lanyx_library::layout::Dir::TTB, \
    "The direction along which the children are stacked.")                                    \
  F(E, SETTABLE, spacing, "spacing", std::optional<::lanyx_library::layout::Spacing>,         \
    std::nullopt, "The gap between two adjacent content children.")                           \
  F(E, VARIADIC, children, "children", std::vector<::lanyx_library::layout::StackChild>, _,   \
    "The children to stack, spacing or content.")
struct StackElem {
  LANYX_ELEMENT_PAYLOAD(StackElem, LANYX_STACK_ELEM_FIELDS)
};

}  // namespace lanyx_library::layout

namespace lanyx_library::foundations {
LANYX_DECLARE_CAST(layout::StackChild);
// Element debug forms name this overload set.
inline std::string debug_text(const std::vector<layout::StackChild>& c) {
  return layout::debug_text(c);
}
}  // namespace lanyx_library::foundations
