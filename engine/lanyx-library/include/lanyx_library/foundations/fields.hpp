// Member access on values (`value.name`).
//
// The order of resolution: symbol modifiers, version components, content
// fields, dictionary entries, named arguments, the scopes of functions, types
// and modules, then the small fixed table of fields of lengths, relative
// lengths, strokes and alignments. The accessed value never changes; a
// failure is a message for the caller to place at the access; deprecation
// warnings go to the given sink, and only on success.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace lanyx_library::foundations {

diag::StrResult<Value> value_field(const Value& v, std::string_view name, const WarnSink& warn);

namespace fields {
diag::StrResult<Value> field(const Value& v, std::string_view name, const WarnSink& warn);
std::string missing_field(Type ty, std::string_view name);
std::string no_fields(Type ty);
}  // namespace fields

}  // namespace lanyx_library::foundations
