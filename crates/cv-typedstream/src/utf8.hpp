// UTF-8 checks shared by the decoder and the interpretation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cv_typedstream::detail {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  std::size_t n = s.size(), i = 0;
  while (i < n) {
    std::uint8_t b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (n - i < len) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k)
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    i += len;
  }
  return true;
}

// The length in UTF-16 code units of valid UTF-8: characters at or above
// U+10000 (four-byte sequences) count two.
inline std::uint64_t utf16_length(std::string_view s) {
  std::uint64_t units = 0;
  for (unsigned char b : s) {
    if ((b & 0xC0) != 0x80) units += 1;  // a leading byte starts a character
    if (b >= 0xF0) units += 1;
  }
  return units;
}

}  // namespace cv_typedstream::detail
