// The context a call runs in: where in the document it is evaluated.
//
// stand-in: the context of the content model (the location and the style
// chain, with their tracked queries) replaces this type; until then a context
// knows nothing, and the tracked handle that calls pass on records nothing.
#pragma once

namespace lanyx_library::foundations {

class Context {
 public:
  // The record of one tracked query (the stand-in asks none).
  struct Call {};
};

}  // namespace lanyx_library::foundations
