// Image layout: the decoded image sized into its region and fitted by
// cover, contain or stretch, centred and clipped where it overflows.
#pragma once

#include "lanyx_layout/flow.hpp"

namespace lanyx_layout::image {

namespace diag = lanyx_library::diag;

// Decoding errors are returned unchanged; a region that expands along an
// infinite axis is refused.
diag::SourceResult<flow::Frame> layout_image(const flow::Content& elem, flow::Engine& engine,
                                             flow::Locator& locator, const flow::StyleChain& styles,
                                             flow::Region region);

// The paged show rule: a block as wide and high as the image element asks,
// whose body is the image laid out by `layout_image`.
diag::SourceResult<flow::Content> image_rule(const flow::Content& elem, flow::Engine& engine,
                                             const flow::StyleChain& styles);

}  // namespace lanyx_layout::image
