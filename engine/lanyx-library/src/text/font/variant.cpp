// Names and conversions of font variants.
#include "lanyx_library/text/font/variant.hpp"

#include <algorithm>
#include <cmath>

namespace lanyx_library::text {

FontStretch FontStretch::from_ratio(double ratio) {
  // NaN needs its own case: std::clamp would hand it back unchanged, and converting NaN to an
  // integer is undefined.
  double r = std::isnan(ratio) ? 0.5 : std::clamp(ratio, 0.5, 2.0);
  // Stored in thousandths with the fraction cut off, so 0.8755 becomes 875; the clamp keeps the
  // value within 500 to 2000.
  return {uint16_t(r * 1000.0)};
}

std::string_view style_name(FontStyle s) {
  switch (s) {
    case FontStyle::Normal: return "normal";
    case FontStyle::Italic: return "italic";
    case FontStyle::Oblique: return "oblique";
  }
  return "normal";
}

// Matches exact hundreds only: 350 gives an empty view.
std::string_view weight_name(FontWeight w) {
  switch (w.value) {
    case 100: return "thin";
    case 200: return "extralight";
    case 300: return "light";
    case 400: return "regular";
    case 500: return "medium";
    case 600: return "semibold";
    case 700: return "bold";
    case 800: return "extrabold";
    case 900: return "black";
    default: return {};
  }
}

}  // namespace lanyx_library::text
