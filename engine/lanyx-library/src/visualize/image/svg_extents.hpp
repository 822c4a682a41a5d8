// The fill extents the SVG renderer asks cairo for, answered without
// tessellating long paths (svg_extents.cpp).
#pragma once

#include <cairo.h>

#include <array>
#include <optional>

namespace lanyx_library::visualize::svg {

// The fill extents of the current path of `cr` in user space, as cairo's
// own would give them, when the path's shape proves them to be the extents
// of its points: a path of straight segments each of whose four extreme
// points is a corner of its fill. Nothing when that is not shown (curves, a
// subpath that encloses nothing at an extreme, points beyond cairo's range),
// and then only cairo's tessellation answers.
std::optional<std::array<double, 4>> fill_extents_of_points(cairo_t* cr);

// cairo's own fill extents, by tessellating the fill.
void tessellated_fill_extents(cairo_t* cr, double* x1, double* y1, double* x2, double* y2);

// Whether the renderer's calls for fill extents reach the answer above (the
// platform lets a program answer a shared library's calls).
bool fill_extents_answered();

}  // namespace lanyx_library::visualize::svg
