// The location as a script value: its cast and conversion. Kept apart from
// location.hpp, which content boxes include and which must stay light.
#pragma once

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/introspection/location.hpp"

namespace lanyx_library::foundations {

template <>
struct Cast<introspection::Location> {
  static CastInfo input();
  static bool castable(const Value& v) { return introspection::location_of(v).has_value(); }
  static diag::HintedResult<introspection::Location> from_value(Value v);
};

}  // namespace lanyx_library::foundations

namespace lanyx_library::introspection {
inline foundations::Value into_value(Location loc) { return location_value(loc); }
}  // namespace lanyx_library::introspection
