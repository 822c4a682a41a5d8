// Repeat layout: copies of a body across the available width, as dot
// leaders in an outline.
#pragma once

#include "lanyx_layout/flow.hpp"

namespace lanyx_layout::repeat {

namespace diag = lanyx_library::diag;

// Fails with "repeat with no size restrictions" in a region of infinite
// width.
diag::SourceResult<flow::Frame> layout_repeat(const flow::Content& elem, flow::Engine& engine,
                                              flow::Locator& locator,
                                              const flow::StyleChain& styles, flow::Region region);

}  // namespace lanyx_layout::repeat
