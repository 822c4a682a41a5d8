// A laid-out paged document, as the compile pipeline hands it on.
//
// stand-in: flow and page layout's `PagedDocument` replaces this; the
// pipeline needs only the pages and the introspector built over them, which
// the next layout attempt and the convergence analysis read.
#pragma once

#include <memory>
#include <vector>

#include "lanyx_library/introspection/introspector.hpp"
#include "lanyx_library/introspection/paged.hpp"

namespace lanyx {

struct PagedDocument {
  std::vector<lanyx_library::introspection::PagedPage> pages;
  // Shared: later attempts and the convergence analysis read it.
  std::shared_ptr<const lanyx_library::introspection::Introspector> introspector;
};

}  // namespace lanyx
