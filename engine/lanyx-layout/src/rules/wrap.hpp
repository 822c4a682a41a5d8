// Building the wrapper blocks of layout-bound paged rules.
//
// A wrapper is a `block` whose body is a native callback holding a new
// reference to the element; the flow calls it with the element's regions.
// Only `breakable` is set (false for single-region wrappers), so `block` set
// rules fill in everything else. The wrapper's span stays detached.
#pragma once

#include "lanyx_library/layout/container.hpp"

namespace lanyx_layout::rules {

using SingleFn = decltype(lanyx_library::layout::BlockSingleCallback::f);
using MultiFn = decltype(lanyx_library::layout::BlockMultiCallback::f);

// A block laid out by `f` into one region; never split across regions.
lanyx_library::foundations::Content single_wrapper(const lanyx_library::foundations::Content& elem,
                                                   SingleFn f);
// The same block before it is packed, for rules that set sizes on it.
lanyx_library::layout::BlockElem single_block(const lanyx_library::foundations::Content& elem,
                                              SingleFn f);
// A block laid out by `f` across regions; breakable unless a set rule says no.
lanyx_library::foundations::Content multi_wrapper(const lanyx_library::foundations::Content& elem,
                                                  MultiFn f);

}  // namespace lanyx_layout::rules
