// Transform layout: `move`, `rotate`, `scale` and `skew`.
//
// Moving shifts the body's contents inside an unchanged frame. The other
// three transform the body about its origin point; by default the frame keeps
// the untransformed size, so the result may overflow it. With `reflow` the
// body is laid out in room adapted to the transform and the frame takes the
// bounding box of the transformed contents, so neighbours make room. Each
// pass of a body uses the same locator. Any thread; nothing is kept.
#pragma once

#include <utility>

#include "lanyx_layout/flow.hpp"
#include "lanyx_library/layout/transform.hpp"

namespace lanyx_layout::transforms {

namespace diag = lanyx_library::diag;

diag::SourceResult<flow::Frame> layout_move(const flow::Content& elem, flow::Engine& engine,
                                            flow::Locator& locator, const flow::StyleChain& styles,
                                            flow::Region region);
diag::SourceResult<flow::Frame> layout_rotate(const flow::Content& elem, flow::Engine& engine,
                                              flow::Locator& locator,
                                              const flow::StyleChain& styles, flow::Region region);
diag::SourceResult<flow::Frame> layout_scale(const flow::Content& elem, flow::Engine& engine,
                                             flow::Locator& locator, const flow::StyleChain& styles,
                                             flow::Region region);
diag::SourceResult<flow::Frame> layout_skew(const flow::Content& elem, flow::Engine& engine,
                                            flow::Locator& locator, const flow::StyleChain& styles,
                                            flow::Region region);

// The offset that moves the bounding box of the rectangle (0,0)-(size) under
// `t` to the origin, and the box's size.
std::pair<lanyx_library::layout::Point, lanyx_library::layout::Size> compute_bounding_box(
    const lanyx_library::layout::Transform& t, lanyx_library::layout::Size size);

}  // namespace lanyx_layout::transforms
