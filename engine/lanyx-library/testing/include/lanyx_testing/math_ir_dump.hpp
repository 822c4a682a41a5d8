// The math item tree as text, for tests: one line per item with its kind,
// class, math size, crampedness, automatic spacing (in eighteenths of an em
// where it is a whole number of them), limits, flags and stretch requests;
// children indented under their parent with the slot they fill.
#pragma once

#include <string>

#include "lanyx_library/math/ir/item.hpp"

namespace lanyx_testing {

std::string dump(const lanyx_library::math::ir::MathItem& item);

}  // namespace lanyx_testing
