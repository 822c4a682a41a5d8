// Block layout: one block into one frame, or over several regions.
#pragma once

#include "collect.hpp"

namespace lanyx_layout::flow::block {

diag::SourceResult<Frame> layout_single_block(const Content& elem, Engine& engine, Locator locator,
                                              const StyleChain& styles, Region region);
diag::SourceResult<Fragment> layout_multi_block(const Content& elem, Engine& engine,
                                                Locator locator, const StyleChain& styles,
                                                const Regions& regions);
// A placed element's body in a region of `base` that expands on neither axis.
diag::SourceResult<Frame> layout_placed_body(const Content& elem, Engine& engine, Locator locator,
                                             const StyleChain& styles, Size base);

}  // namespace lanyx_layout::flow::block
