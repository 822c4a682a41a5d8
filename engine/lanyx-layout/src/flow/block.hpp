// Block layout: one block into one frame, or over several regions.
#pragma once

#include "collect.hpp"
#include "lanyx_library/layout/container.hpp"

namespace lanyx_layout::flow {

// A block's body, laid out as `layout_fragment` does but outside its cache:
// the block's own layout is cached on everything the body's would be, and is
// found first wherever the body's entry would be, so an entry per body would
// only cost its keeping.
// A sketch lays out only what the pool's pass can leave in the caches (see
// `MultiChild::layout_memoized`).
diag::SourceResult<Fragment> layout_block_body(Engine& engine, const Content& content, Locator locator,
                                               const StyleChain& styles, const Regions& regions,
                                               bool sketch = false);

}  // namespace lanyx_layout::flow

namespace lanyx_layout::flow::block {

diag::SourceResult<Frame> layout_single_block(const Content& elem, Engine& engine, Locator locator,
                                              const StyleChain& styles, Region region);
diag::SourceResult<Fragment> layout_multi_block(const Content& elem, Engine& engine,
                                                Locator locator, const StyleChain& styles,
                                                const Regions& regions, bool sketch = false);
// A placed element's body in a region of `base` that expands on neither axis.
diag::SourceResult<Frame> layout_placed_body(const Content& elem, Engine& engine, Locator locator,
                                             const StyleChain& styles, Size base);

// The region an unbreakable block's body is laid out in: fixed sizes
// measured against `base`, the inset taken off.
Region unbreakable_pod(const fnd::Smart<fnd::Rel>& width,
                       const lanyx_library::layout::Sizing& height,
                       const lay::Sides<Rel<Abs>>& inset, const StyleChain& styles, Size base);

}  // namespace lanyx_layout::flow::block
