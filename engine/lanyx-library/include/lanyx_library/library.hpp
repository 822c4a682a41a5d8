// The standard library as name lookup sees it.
//
// stand-in: the library of the compiler core (built by its library builder,
// with the native rule map) replaces this; lookup needs only the global module,
// the math module and the `std` binding, whose value is the global module.
#pragma once

#include "lanyx_library/foundations/module.hpp"
#include "lanyx_library/foundations/scope.hpp"

namespace lanyx_library {

struct Library {
  foundations::Module global;
  foundations::Module math;
  foundations::Binding std;
};

}  // namespace lanyx_library
