// The HTML target's show rules: how every standard element with an HTML form
// becomes HTML elements (or other standard elements with rules of their own).
//
// Conventions every rule keeps: a block-level result is its HTML element
// wrapped in a `block` whose only set field is the body (the HTML element
// carries the shown element's span, the block a detached one); an inline
// result is the bare element. CSS goes into the element's internal
// declarations, never a "style" attribute, and attributes are appended in a
// fixed order. ARIA roles travel as the `role` style property of `HtmlElem`.
//
// `register_rules` adds the HTML rules, in the order of the table in
// `src/rules/rules.cpp`, and the paged rule of the frame element (its body,
// unchanged). The routines table calls it once, after the paged rules; the
// map is read-only afterwards and the rules keep no state. (`register` itself
// is a reserved word.)
#pragma once

#include <optional>
#include <string>

#include "lanyx_library/foundations/recipe.hpp"
#include "lanyx_library/layout/grid_cells.hpp"

namespace lanyx_html::rules {

void register_rules(lanyx_library::foundations::NativeRuleMap& map);

// A resolved table grid as a block-wrapped `table`: leading headers in
// `thead` (`th` cells), the footer in `tfoot`, later headers as `th` rows of
// the body, which is a `tbody` only beside a `thead` or `tfoot`. Every table
// part carries `span`.
lanyx_library::foundations::Content show_cellgrid(const lanyx_library::layout::grid::CellGrid& grid,
                                                  lanyx_syntax::Span span,
                                                  const lanyx_library::foundations::StyleChain& styles);

// The "width" or "height" of an `img` for a natural image size: the nearest
// whole number (halves away from zero) held to the signed 64-bit range, or
// none for a size that is not finite, which no browser could read.
std::optional<std::string> image_size_attr(double size);

}  // namespace lanyx_html::rules
