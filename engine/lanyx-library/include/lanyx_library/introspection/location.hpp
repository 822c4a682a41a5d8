// `Location`: the stable identity of a located element.
//
// A location is one 128-bit number and nothing else. Realization derives it by
// hashing the element's path from the document root (see locator.hpp), so the
// same element laid out in the same place gets the same number in every
// layout attempt, on every thread. Locations are compared and hashed as plain
// numbers; inside other structures they hash as their 16 bytes.
//
// This header stays light: content boxes hold a location.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lanyx_utils/hash.hpp"

namespace lanyx_library::foundations {
class Value;
}

namespace lanyx_library::introspection {

using lanyx_utils::u128;

struct Location {
  u128 hash = 0;

  // The location derived from this one for the n-th extra identity of the
  // same element (footnote entries and the like): the stable hash of the 16
  // bytes followed by n.
  Location variant(uint64_t n) const;

  // "Location(<low 16 bits>)"; the detailed form shows all 128 bits.
  std::string debug(bool detailed = false) const;

  friend bool operator==(const Location&, const Location&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_u128(hash);
  }
};

// A location as a script value (a boxed object of type `location`), and back.
foundations::Value location_value(Location loc);
std::optional<Location> location_of(const foundations::Value& v);

}  // namespace lanyx_library::introspection
