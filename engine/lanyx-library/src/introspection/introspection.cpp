// The introspection module's definitions.
#include "lanyx_library/introspection/introspection.hpp"

#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/introspection/locate.hpp"
#include "lanyx_library/introspection/query.hpp"

namespace lanyx_library::introspection {

using namespace foundations;

// Registers the location, counter and state types, the metadata element and the here, query and
// locate functions in the global scope, with the category set first and cleared last so that later
// definitions do not fall under it.
void define(Scope& global) {
  global.set_category(DefinitionCategory::Introspection);
  global.define(&types::kLocation);
  global.define(&types::kCounter);
  global.define(&types::kState);
  global.define("metadata", Value::func(Func::element(&MetadataElem::VTABLE)));
  global.define(&kHereFunc);
  global.define(&kQueryFunc);
  global.define(&kLocateFunc);
  global.clear_category();
}

}  // namespace lanyx_library::introspection
