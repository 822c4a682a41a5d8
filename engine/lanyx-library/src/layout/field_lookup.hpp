// Field lookup by name for elements with parameter-only entries: an entry
// with no flag at all (a shorthand or an argument the element does not
// keep) is documented in the field table but has no field identity.
#pragma once

#include <optional>
#include <string_view>

#include "lanyx_library/foundations/element.hpp"

namespace lanyx_library::layout {

inline std::optional<uint8_t> stored_field_id(const foundations::ContentVtable& self,
                                              std::string_view name) {
  for (size_t i = 0; i < self.fields.size(); ++i) {
    const foundations::FieldVtable& f = self.fields[i];
    bool parameter_only =
        !f.positional && !f.variadic && !f.required && !f.settable && !f.synthesized;
    if (!parameter_only && f.name == name) return uint8_t(i);
  }
  return std::nullopt;
}

}  // namespace lanyx_library::layout
