// `Derived<S, D>`: a value as the script gave it (`source`) kept together
// with what was made from it (`derived`), such as a style file and the style
// parsed from it. Reading it back gives the source; equality and hashing
// cover both parts, in that order.
#pragma once

#include <string>

#include "lanyx_utils/hash.hpp"

namespace lanyx_library::foundations {

template <class S, class D>
struct Derived {
  S source;
  D derived;

  friend bool operator==(const Derived&, const Derived&) = default;
  template <class H>
  void hash_into(H& h) const {
    lanyx_utils::hash::feed(h, source);
    lanyx_utils::hash::feed(h, derived);
  }
};

// The struct form, from the two parts' debug texts.
inline std::string debug_derived(const std::string& source, const std::string& derived) {
  return "Derived { source: " + source + ", derived: " + derived + " }";
}

}  // namespace lanyx_library::foundations
