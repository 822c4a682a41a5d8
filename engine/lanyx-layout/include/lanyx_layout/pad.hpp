// Padding layout: the body laid out inside the padded area of every region.
#pragma once

#include "lanyx_layout/flow.hpp"

namespace lanyx_layout::pad {

namespace diag = lanyx_library::diag;

// Fails when the relative padding of an axis takes 100% or more of it.
diag::SourceResult<flow::Fragment> layout_pad(const flow::Content& elem, flow::Engine& engine,
                                              flow::Locator locator, const flow::StyleChain& styles,
                                              const flow::Regions& regions);

}  // namespace lanyx_layout::pad
