// The vocabulary of the flow's memoised layouts: their tracked inputs and the
// locator link each one makes.
#pragma once

#include "lanyx_library/engine.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/world.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_layout::flow {

using lanyx_library::LazyLibrary;
using lanyx_library::Route;
using lanyx_library::TrackedIntrospector;
using lanyx_library::TrackedRoute;
using lanyx_library::TrackedSink;
using lanyx_library::TrackedTraced;
using lanyx_library::TrackedWorld;
using lanyx_library::introspection::LocatorLink;
using lanyx_library::introspection::TrackedLocator;

}  // namespace lanyx_layout::flow
