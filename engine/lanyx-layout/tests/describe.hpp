// Laid-out pages as text, for golden tables: every page's size, then every
// item with its position (relative to its parent, in points rounded to
// 0.01 pt), its kind and size; groups nest by indentation.
#pragma once

#include <string>

#include "lanyx_layout/document.hpp"

namespace lanyx_layout::testing {

// "100x45.5": a size in points.
std::string size_text(lanyx_library::layout::Size size);
std::string describe(const lanyx_library::layout::Frame& frame, int indent = 1);
std::string describe(const document::PagedDocument& doc);

}  // namespace lanyx_layout::testing
