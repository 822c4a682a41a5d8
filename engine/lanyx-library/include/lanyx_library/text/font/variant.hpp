// Font variants and OpenType tags: which face of a family is wanted (style,
// weight, stretch) and the four-byte tags that name features and axes.
//
// Plain copyable values without resources; any thread may use them. Weights
// made through `FontWeight::from_number` lie in 100..900, stretches made
// through `FontStretch::from_ratio` in 500..2000 per mille. The script casts
// of these types live in text/casts.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace lanyx_library::text {

enum class FontStyle : uint8_t { Normal, Italic, Oblique };

struct FontWeight {
  uint16_t value = 400;
  static constexpr FontWeight from_number(uint16_t n) { return {n < 100 ? uint16_t(100) : n > 900 ? uint16_t(900) : n}; }
  friend constexpr bool operator==(FontWeight, FontWeight) = default;
  friend constexpr auto operator<=>(FontWeight, FontWeight) = default;
};

struct FontStretch {
  uint16_t value = 1000;  // per mille of the normal width
  static FontStretch from_ratio(double ratio);
  double to_ratio() const { return value / 1000.0; }
  friend constexpr bool operator==(FontStretch, FontStretch) = default;
};

struct FontVariant {
  FontStyle style = FontStyle::Normal;
  FontWeight weight;
  FontStretch stretch;
  friend constexpr bool operator==(FontVariant, FontVariant) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_u8(uint8_t(style));
    h.write_u16(weight.value);
    h.write_u16(stretch.value);
  }
};

// Four printable ASCII bytes in tag order, padded with trailing spaces.
struct Tag {
  std::array<uint8_t, 4> bytes{' ', ' ', ' ', ' '};
  static constexpr Tag of(std::string_view s) {
    Tag t;
    for (size_t i = 0; i < 4 && i < s.size(); ++i) t.bytes[i] = uint8_t(s[i]);
    return t;
  }
  constexpr uint32_t number() const {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  }
  std::string_view text() const { return {reinterpret_cast<const char*>(bytes.data()), 4}; }
  friend constexpr bool operator==(Tag, Tag) = default;
  friend constexpr auto operator<=>(Tag a, Tag b) { return a.number() <=> b.number(); }
};

// The value requested for a variation axis, in the axis's user-space units.
using AxisValue = float;

std::string_view style_name(FontStyle s);
// The script name of one of the nine named weights, or empty.
std::string_view weight_name(FontWeight w);

}  // namespace lanyx_library::text
