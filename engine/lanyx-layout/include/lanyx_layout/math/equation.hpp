// The paged entries into math layout: a block equation becomes one frame per
// region it occupies, with its number beside every non-empty part; an inline
// equation becomes paragraph items with break opportunities after relations
// and binary operators.
//
// Both select the math font (warning when it has no MATH table), put the
// font's script scale-down in front of the styles, resolve the body and lay
// it out with a fresh context. Errors of resolution, layout, the counter and
// the number's layout come back unchanged.
#pragma once

#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/regions.hpp"

namespace lanyx_layout::math {

// A block equation across the regions: rows that do not fit move on when
// the equation is breakable.
lanyx_library::diag::SourceResult<lanyx_library::layout::Fragment> layout_equation_block(
    const lanyx_library::foundations::Content& elem, lanyx_library::Engine& engine,
    lanyx_library::introspection::Locator& locator, const lanyx_library::foundations::StyleChain& styles,
    lanyx_library::layout::Regions regions);

// An inline equation as frames and spacing; each frame's ascent and descent
// may give up to 0.7 of the leading to the neighbouring lines, never going
// below the text's edges.
lanyx_library::diag::SourceResult<std::vector<lanyx_library::layout::InlineItem>> layout_equation_inline(
    const lanyx_library::foundations::Content& elem, lanyx_library::Engine& engine,
    lanyx_library::introspection::Locator& locator, const lanyx_library::foundations::StyleChain& styles,
    lanyx_library::layout::Axes<lanyx_library::layout::Abs> region);

}  // namespace lanyx_layout::math
