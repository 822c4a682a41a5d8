// `Location`: the stable identity realization gives a located element, on its
// own so that content boxes can hold one without the layout types.
//
// stand-in: only the 128-bit identity, its hash and its script value; the
// introspection library (locations and the locator) replaces this header.
#pragma once

#include <cstdint>
#include <optional>

#include "lanyx_utils/hash.hpp"

namespace lanyx_library::foundations {
class Value;
}

namespace lanyx_library::introspection {

struct Location {
  lanyx_utils::u128 hash = 0;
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
