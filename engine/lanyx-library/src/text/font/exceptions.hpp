// Overrides for faces whose tables misdescribe them, keyed by PostScript name.
#pragma once

#include <optional>
#include <string_view>

#include "lanyx_library/text/font/variant.hpp"

namespace lanyx_library::text {

struct FontException {
  std::optional<std::string_view> family;
  std::optional<FontWeight> weight;
  std::optional<FontStretch> stretch;
  std::optional<FontStyle> style;
};

// The row for an exact PostScript name, or null.
const FontException* find_exception(std::string_view postscript_name);
size_t exception_count();

}  // namespace lanyx_library::text
