// The introspection module: what it defines in the library's global scope,
// and the constructors and scopes of its types for the type registry.
#pragma once

#include "lanyx_library/foundations/scope.hpp"

namespace lanyx_library::foundations {
struct NativeFuncData;
}

namespace lanyx_library::introspection {

// Binds location, counter, state, metadata, here, query and locate, in this
// order, in the introspection category.
void define(foundations::Scope& global);

const foundations::NativeFuncData* counter_constructor();
void counter_scope(foundations::Scope& scope);
const foundations::NativeFuncData* state_constructor();
void state_scope(foundations::Scope& scope);
void location_scope(foundations::Scope& scope);

}  // namespace lanyx_library::introspection
