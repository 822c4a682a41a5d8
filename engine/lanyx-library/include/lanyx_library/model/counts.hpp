// Whole-number field values of the model's elements: a count that may be
// zero (enumeration numbers, a heading's offset) and one that may not
// (levels and depths). Scripts give and read them as integers; the casts
// refuse negative numbers with "number must be at least zero" and, for
// positive counts, zero with "number must be positive".
#pragma once

#include <cstdint>
#include <string>

#include "lanyx_library/foundations/cast.hpp"

namespace lanyx_library::model {

struct Unsigned {
  uint64_t v = 0;
  friend bool operator==(const Unsigned&, const Unsigned&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_u64(v);
  }
};
struct Positive {
  uint64_t v = 1;
  friend bool operator==(const Positive&, const Positive&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_u64(v);
  }
};

// Integers beyond the script's range saturate.
foundations::Value into_value(Unsigned n);
foundations::Value into_value(Positive n);
std::string debug_text(Unsigned n);
std::string debug_text(Positive n);

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {
LANYX_DECLARE_CAST(model::Unsigned);
LANYX_DECLARE_CAST(model::Positive);
}  // namespace lanyx_library::foundations
