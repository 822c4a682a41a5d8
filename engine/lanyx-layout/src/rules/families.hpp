// The families of paged rules, each registered from its own file (see
// `lanyx_layout/rules.hpp` for how to add one).
#pragma once

#include "lanyx_library/foundations/recipe.hpp"

namespace lanyx_layout::rules {

using lanyx_library::foundations::NativeRuleMap;

// Layouts reached through wrapper blocks, and rules that only restyle or
// rebuild their element: pad, stack, layout, repeat, align, hide, divider and
// the PDF markers.
void register_forwarding(NativeRuleMap& map);
// Links, link markers and direct links.
void register_links(NativeRuleMap& map);
// Headings.
void register_headings(NativeRuleMap& map);
// Quotes.
void register_quotes(NativeRuleMap& map);
// Outlines and their entries.
void register_outlines(NativeRuleMap& map);
// Rectangles, squares, circles, ellipses, lines, polygons and curves
// (shapes/shapes.cpp).
void register_shapes(NativeRuleMap& map);
// Bullet lists, numbered lists and term lists.
void register_lists(NativeRuleMap& map);
// Grids, tables, their cells and titles (grid/grid.cpp).
void register_grids(NativeRuleMap& map);
// Images (beside their layouter in src/image.cpp).
void register_images(NativeRuleMap& map);
// Move, rotate, scale, skew and columns.
void register_transforms(NativeRuleMap& map);
// Figures, captions, footnotes, footnote entries and references.
void register_figures(NativeRuleMap& map);
// Strong, emphasis, small capitals, scripts and the decorations.
void register_text_styles(NativeRuleMap& map);
// Raw text and its lines.
void register_raw(NativeRuleMap& map);
// Bibliographies, citation groups and the parts of rendered entries.
void register_bibliography(NativeRuleMap& map);
// Block and inline equations (equation.cpp).
void register_equations(NativeRuleMap& map);

}  // namespace lanyx_layout::rules
