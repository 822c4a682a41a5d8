// A test-only element with one field of every kind, so the element machinery
// is tried before any real element exists.
#pragma once

#include "lanyx_library/foundations/element_decl.hpp"

namespace lanyx_library::foundations::testing {

// A folding number: the inner value is added to the outer one.
struct Sum {
  int64_t n = 0;
  friend bool operator==(const Sum&, const Sum&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_i64(n);
  }
};
inline Sum fold(const Sum& inner, const Sum& outer) { return Sum{inner.n + outer.n}; }
inline Value into_value(const Sum& s) { return Value::integer(s.n); }
std::string debug_text(const Sum& s);

#define LANYX_PROBE_FIELDS(F, E)                                                    \
  F(E, REQUIRED, body, "body", Content, _, "The body.")                              \
  F(E, POSITIONAL_SETTABLE, level, "level", int64_t, 1, "The level.")              \
  F(E, SETTABLE, note, "note", Str, Str("plain"), "A note.")                        \
  F(E, SETTABLE_FOLDED, total, "total", Sum, Sum{100}, "A folding total.")          \
  F(E, PROPERTY, size, "size", int64_t, 11, "A style-only size.")                   \
  F(E, SYNTHESIZED, count, "count", int64_t, _, "Filled in during realization.")   \
  F(E, EXTERNAL, shorthand, "shorthand", int64_t, 0, "Sets the level when given.")

struct ProbeElem {
  LANYX_ELEMENT_PAYLOAD(ProbeElem, LANYX_PROBE_FIELDS)
};

// A second element, locatable and without fields.
#define LANYX_MARK_FIELDS(F, E)
struct MarkElem {
  LANYX_ELEMENT_PAYLOAD(MarkElem, LANYX_MARK_FIELDS)
};

// Locatable but excluded from queries.
struct HiddenElem {
  LANYX_ELEMENT_PAYLOAD(HiddenElem, LANYX_MARK_FIELDS)
};

}  // namespace lanyx_library::foundations::testing

namespace lanyx_library::foundations {
template <>
struct Cast<testing::Sum> {
  static CastInfo input() { return Cast<int64_t>::input(); }
  static bool castable(const Value& v) { return v.is(Kind::Int); }
  static diag::HintedResult<testing::Sum> from_value(Value v) {
    auto n = Cast<int64_t>::from_value(std::move(v));
    if (!n) return std::move(n).error();
    return testing::Sum{*n};
  }
};
}  // namespace lanyx_library::foundations
