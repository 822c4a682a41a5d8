// The document structure model's bindings in the global scope.
#pragma once

#include "lanyx_library/foundations/scope.hpp"

namespace lanyx_library {
class Features;
}

namespace lanyx_library::model {

// Binds the model's elements and the `numbering` function under the model
// category, in their documented order; `asset` only with the asset feature.
// The scope's category is cleared afterwards.
void define(foundations::Scope& global, const Features& features);

}  // namespace lanyx_library::model
